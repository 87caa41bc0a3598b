#pragma once

#include "app/command_host.h"
#include "app/command_line.h"
#include "app/commands.h"
#include "app/edit_commands.h"
#include "app/file_commands.h"
#include "app/option_commands.h"
#include "app/options.h"
#include "app/plugin_effect_menus.h"
#include "app/recent_files.h"
#include "app/tool_commands.h"
#include "app/transport_commands.h"
#include "app/user_dialogs.h"
#include "app/view_commands.h"
#include "app/window_commands.h"
#include "effects/pages/effect_preview.h"
#include "soundwindow/editor_context.h"

#include <QAction>
#include <QMainWindow>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ControlWindow;
struct ControlSettings;
class DeviceTransport;
class QDockWidget;
class QLabel;
class QTimer;
class QToolBar;
class SoundDocument;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QMimeData;
class QStatusBar;
class SoundChild;
class InstanceServer;
class JournalWriter;

// The editor's main window: the sound windows in the document area, the
// menus, tool bar and status bars, the enabling of the commands, the recent
// files, the journals and the ways files reach the editor. The commands are
// carried out by the command groups it owns, each over the window as their
// CommandHost.
class MainWindow : public QMainWindow, private CommandHost {
    Q_OBJECT
public:
    // The context is the editor's: the windows it opens share it.
    explicit MainWindow(EditorContext& context, const CommandLine& commandLine = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Tests put scripted dialogs in place of the real ones.
    void setDialogs(UserDialogs* dialogs) { dialogs_ = dialogs; }
    UserDialogs& dialogs() override { return *dialogs_; }

    Options& options() override { return options_; }
    const RecentFiles& recentFiles() const { return recent_; }
    QAction* action(const char* name) const override;
    // Whether a group (or the window) carries the command out.
    bool carries(const char* command) const;
    SoundChild* activeSound() const override;
    std::vector<SoundChild*> sounds() const override;
    QMdiArea* area() const { return mdi_; }
    const CommandState& commandState() const { return state_; }

    // What the event loop runs each time it is about to wait: the command
    // line once, the cached state, pending requests and the enabling rules.
    void idle() override;

    // Opening and saving (the file commands'); false when the file did not
    // open or save.
    bool openFile(const QString& path) { return files_.openFile(path); }
    void openFiles(const QStringList& paths, bool dropped = false) { files_.openFiles(paths, dropped); }
    // Files handed over by another start of the editor open here.
    void acceptHandOver(InstanceServer& server);
    // What a drop of files does.
    void dropFiles(const QMimeData& data);
    bool saveDocument(SoundChild& sound, const QString& path, const std::string& typeName, bool selectionOnly)
    {
        return files_.saveDocument(sound, path, typeName, selectionOnly);
    }
    bool saveDocument(SoundChild& sound, const QString& path, Oap::Format& format, bool selectionOnly)
    {
        return files_.saveDocument(sound, path, format, selectionOnly);
    }
    // Adds a window for a document (the new, paste-new and open commands).
    SoundChild* addSound(std::unique_ptr<SoundDocument> document) override;

    // Offers back what a program that died left unsaved (once, at start).
    void offerRecovery();
    // Each sound's journal follows its last completed step.
    void journalSounds();
    // Returns once the journals are on disk.
    void waitForJournals() const;

    // Writes the options, the recent files and the status bar widths.
    void writeSettings() override;

    // An effect command (the edit commands'): the effect at location over the
    // active sound's selection, with its settings dialog when it has settings.
    void runEffectCommand(const QString& location) { edits_.runEffectCommand(location); }
    // Shows a page of the program's help, or says that there is none.
    void openHelpPage(const char* page) { tools_.openHelpPage(page); }
    void setHelpFolder(const QString& folder) { tools_.setHelpFolder(folder); }
    // The player the effect dialogs preview through (not owned).
    void setEffectPreview(EffectPreview* preview) { effectPreview_ = preview; }
    // The devices everything plays and records through (not owned): the
    // control window docks beside the sounds, with its stored settings, and
    // the transport commands that need it come alive.
    void setDevices(DeviceTransport* devices);
    ControlWindow* controlWindow() const { return control_; }
    EffectDialogContext effectDialogContext() const override
    {
        return { context_.engine.settings(), effectPreview_, options_.updateDefaultPreset };
    }
    // A recording was committed into document, or a cue added: its window
    // follows.
    void recordingArrived(SoundDocument& document) { transport_.recordingArrived(document); }

    // What StatusTop's length and selection panels count in.
    enum StatusUnits { StatusTime = 0, StatusFrames = 1 };

    // The tool bar's buttons: command names and separators.
    const std::vector<std::string>& toolBarLayout() const { return toolBarLayout_; }
    void setToolBarLayout(const std::vector<std::string>& layout);
    StatusUnits statusUnits() const { return statusUnits_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The rest of what the command groups reach (CommandHost).
    bool closeSound(SoundChild& sound) override;
    void arrangeSounds() override { tileIfWanted(); }
    EditorContext& editor() override { return context_; }
    Oap::Asker& asker() override { return asker_; }
    DeviceTransport* devices() const override { return devices_; }
    QWidget& owner() override { return *this; }
    void showError(int code) override;
    void fileOpened(const std::string& name) override;
    void fileLeft(const std::string& name) override;

    // Connects a command's action to what carries it out; a command is
    // carried once, by one owner.
    void carry(const char* command, std::function<void()> slot);
    // Every command of a group's table.
    template <typename Group> void carryAll(Group& group, const std::vector<CommandEntry<Group>>& table)
    {
        for (const CommandEntry<Group>& entry : table)
            carry(entry.command, [&group, handler = entry.handler] { (group.*handler)(); });
    }
    void showThrown(const std::exception& error);
    void buildActions();
    // The window's own commands: its tool bar and the control window's dock.
    void optionToolBar();
    void optionControlProperties();
    void toolControl();
    void windowToggle();
    void handOverVisuals();
    // The faders and, while the control window floats, its rectangle.
    void writeControlSettings();
    void placeControlWindow(const ControlSettings& settings);
    void buildMenus();
    void buildToolBars();
    void buildStatusBars();
    void buildStatusMenu();
    // The widths of the channel and length panels, 0 to 8 steps, in StatusTop's pop-up.
    void addStatusWidthMenus();
    void readStatusSettings();
    void writeStatusSettings();
    QString positionText(int64_t frames, int rate) const;
    void rebuildRecentMenu();
    void refreshState();
    void refreshStatus();
    void processCommandLine();
    void tileIfWanted();
    bool closeSound(QMdiSubWindow* window);
    // With the "close" switch: the editor ends when the sound has played.
    void closeAfterPlaying(SoundDocument& document);
    // With "close" and "record": the editor ends when the recording has.
    void closeAfterRecording();
    void movePlayCursors();
    // A window accepted its close: its file goes to the recent files.
    void soundClosing(SoundChild& sound);
    // The factory presets: with "install", and at a start that finds none
    // (the warning waits for the first idle pass, when the window is up).
    void installPresets();
    void checkPresets();
    void warnMissingPresets();
    ConfigStore& settingsStore() const { return context_.engine.settings(); }

    CommandLine commandLine_;
    bool commandLineDone_ = false;
    bool inIdle_ = false;
    int pending_ = 0;
    QTimer* closeTimer_ = nullptr;
    Options options_;
    RecentFiles recent_;
    int statusChannelWidth_ = 0;
    int statusLengthWidth_ = 0;
    StatusUnits statusUnits_ = StatusTime;
    QMenu* statusMenu_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    std::vector<std::string> toolBarLayout_;
    bool presetsMissing_ = false;

    std::unique_ptr<QtUserDialogs> realDialogs_;
    UserDialogs* dialogs_;
    DialogAsker asker_;
    EditorContext& context_;
    std::unique_ptr<JournalWriter> journal_; // none without a workspace
    EffectPreview* effectPreview_ = nullptr;
    DeviceTransport* devices_ = nullptr;
    ControlWindow* control_ = nullptr;
    QDockWidget* controlDock_ = nullptr;
    DialogBoxes boxes_;

    QMdiArea* mdi_;
    std::vector<QAction*> actions_;
    std::vector<bool> carried_; // per command: whether anything here carries it out
    QMenu* fileMenu_ = nullptr;
    QWidget* lentVisuals_ = nullptr; // the control window's status and level windows while it is hidden
    std::vector<PluginEffectItem> pluginEffects_;
    std::vector<QAction*> recentActions_;
    QStatusBar* statusTop_ = nullptr;
    QLabel* channelPanel_ = nullptr;
    QLabel* lengthPanel_ = nullptr;
    QLabel* selectionPanel_ = nullptr;
    QLabel* modifiedPanel_ = nullptr;
    QLabel* zoomPanel_ = nullptr;
    QLabel* formatPanel_ = nullptr;
    CommandState state_;
    SoundChild* cachedSound_ = nullptr;

    // The command groups, over this window as their host.
    FileCommands files_;
    EditCommands edits_;
    ViewCommands views_;
    TransportCommands transport_;
    ToolCommands tools_;
    OptionCommands optionCommands_;
    WindowCommands windows_;
};

// Reads the stored status bar width: 0 to 8 steps, anything else is 0.
int statusWidthStep(int stored);
