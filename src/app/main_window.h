#pragma once

#include "app/command_line.h"
#include "app/commands.h"
#include "app/evaluator_dialog.h"
#include "app/options.h"
#include "app/plugin_effect_menus.h"
#include "app/rate_commands.h"
#include "app/recent_files.h"
#include "app/user_dialogs.h"
#include "base/referencer.h"
#include "effects/pages/effect_preview.h"
#include "soundwindow/editor_context.h"

#include <QAction>
#include <QMainWindow>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <exception>
#include <type_traits>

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
class SaveFormatList;
class SoundDocument;

// The editor's main window: the sound windows, the command set, the options
// and the ways files reach the editor.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // The context is the editor's: the windows it opens share it.
    explicit MainWindow(EditorContext& context, const CommandLine& commandLine = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Tests put scripted dialogs in place of the real ones.
    void setDialogs(UserDialogs* dialogs) { dialogs_ = dialogs; }
    UserDialogs& dialogs() { return *dialogs_; }

    Options& options() { return options_; }
    const RecentFiles& recentFiles() const { return recent_; }
    QAction* action(const char* name) const;
    SoundChild* activeSound() const;
    std::vector<SoundChild*> sounds() const;
    QMdiArea* area() const { return mdi_; }
    const CommandState& commandState() const { return state_; }

    // What the event loop runs each time it is about to wait: the command
    // line once, the cached state, pending requests and the enabling rules.
    void idle();

    // Opening and saving; false when the file did not open or save.
    bool openFile(const QString& path);
    void openFiles(const QStringList& paths, bool dropped = false);
    // Files handed over by another start of the editor open here.
    void acceptHandOver(InstanceServer& server);
    // What a drop of files does.
    void dropFiles(const QMimeData& data);
    bool saveDocument(SoundChild& sound, const QString& path, const std::string& typeName, bool selectionOnly);
    bool saveDocument(SoundChild& sound, const QString& path, Oap::Format& format, bool selectionOnly);
    // Adds a window for a document (the new, paste-new and open commands).
    SoundChild* addSound(std::unique_ptr<SoundDocument> document);

    // Offers back what a program that died left unsaved (once, at start).
    void offerRecovery();
    // Each sound's journal follows its last completed step.
    void journalSounds();
    // Returns once the journals are on disk.
    void waitForJournals() const;

    // Writes the options, the recent files and the status bar widths.
    void writeSettings();

    // An effect command: the effect at location over the active sound's
    // selection, with its settings dialog when it has settings.
    void runEffectCommand(const QString& location);
    // Shows a page of the program's help, or says that there is none.
    void openHelpPage(const char* page);
    // Where the help pages are: beside the program or with its data unless
    // set (tests point it at pages of their own).
    void setHelpFolder(const QString& folder) { helpFolder_ = folder; }
    // The player the effect dialogs preview through (not owned).
    void setEffectPreview(EffectPreview* preview) { effectPreview_ = preview; }
    // The devices everything plays and records through (not owned): the
    // control window docks beside the sounds, with its stored settings, and
    // the transport commands that need it come alive.
    void setDevices(DeviceTransport* devices);
    ControlWindow* controlWindow() const { return control_; }
    EffectDialogContext effectDialogContext() const
    {
        return { context_.engine.settings(), effectPreview_, options_.updateDefaultPreset };
    }
    // Whether the effect at location can be made (cached).
    bool effectAvailable(const char* location);

    // What StatusTop's length and selection panels count in.
    enum StatusUnits { StatusTime = 0, StatusFrames = 1 };

    // The tool bar's buttons: command names and separators.
    const std::vector<std::string>& toolBarLayout() const { return toolBarLayout_; }
    void setToolBarLayout(const std::vector<std::string>& layout);
    int statusUnits() const { return statusUnits_; }

    // A command this window carries out itself.
    using Handler = void (MainWindow::*)();
    static Handler handlerOf(const char* command);

    void fileNew();
    void fileOpen();
    void fileInformation();
    void fileClose();
    void fileSave();
    void fileSaveAs();
    void fileSaveSelection();
    void fileExit();
    void editUndo();
    void editRedo();
    void editCut();
    void editCopy();
    void editPaste();
    void editPasteAtBeginning();
    void editPasteAtFinish();
    void editPasteAtEnd();
    void editPasteNew();
    void editMix();
    void editOverwrite();
    void editReplace();
    void editDelete();
    void editTrim();
    void editMute();
    void editCrossfade();
    void editInsertSilence();
    void editSelectAll();
    void editChannel();
    void editChannelLeft();
    void editChannelRight();
    void editChannelBoth();
    void editMarkerSet();
    void editSelectView();
    void viewAll();
    void viewSelection();
    void viewSpecify();
    void viewPreset();
    void viewZoomIn();
    void viewZoomOut();
    void view1Second();
    void view10Seconds();
    void view1Minute();
    void view1Hour();
    void viewVerticalZoomAll();
    void viewVerticalZoomIn();
    void viewVerticalZoomOut();
    void viewBeginning();
    void viewEnd();
    void effectPlaybackRate();
    void effectResample();
    void toolEffectChainEditor();
    void toolMerger();
    void toolCdReader();
    void toolExpressionEvaluator();
    void toolCuePoints();
    void editCueSplitFile();
    // The format new sounds are saved in by default, when the option is on.
    Referencer<Oap::Format> defaultSaveFormatFor(int channels);
    void fileBatchProcessing();
    void optionStorage();
    void optionColour();
    void optionToolBar();
    void optionWindow();
    void optionFileFormats();
    void editCopyTo();
    void helpContents();
    void helpManual();
    void helpAbout();
    // The sound window's own commands: stored range, snapping, cues, views.
    void editMarkerSaveRange();
    void editMarkerRecallRange();
    void editMarkerSnap();
    void editCueDrop();
    void editCueJumpNext();
    void editCueJumpPrevious();
    void viewPrevious();
    void viewZoom10to1();
    void viewZoom1to1();
    void viewStart();
    void playActive();
    void stopActive();
    // The control window's transport: the second play button, rewind, fast
    // forward and pause; its properties, visibility and layouts; the
    // selection's ends dropped at the play or record cursor.
    void playSecond();
    void rewindActive();
    void fastActive();
    void pausePlayback();
    void optionControlProperties();
    void toolControl();
    void handOverVisuals();
    void windowToggle();
    void editMarkerDropStart();
    void editMarkerDropFinish();
    void viewFinish();
    // Records into the active sound (a new one when none is open), and
    // pauses or stops that recording.
    void recordActive();
    void pauseRecording();
    void stopRecording();
    // A recording was committed into document, or a cue added: its window
    // follows.
    void recordingArrived(SoundDocument& document);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Connects a command's action and marks the command as carried out here.
    template <typename Receiver, typename Slot> void carry(const char* command, Receiver* receiver, Slot slot)
    {
        int index = commandIndex(command);
        connect(actions_[index], &QAction::triggered, receiver, [this, receiver, slot] {
            // What a plug-in throws ends the command with its text; the
            // editor goes on.
            try {
                if constexpr (std::is_member_function_pointer_v<Slot>)
                    (receiver->*slot)();
                else
                    slot();
            } catch (const std::exception& error) {
                showThrown(error);
            }
        });
        carried_[index] = true;
    }
    void showThrown(const std::exception& error);
    void buildActions();
    // Plays the active sound in a transport mode through the control
    // window's devices; false without them.
    bool playMode(int32_t mode, bool secondButton);
    // The faders and, while the control window floats, its rectangle.
    void writeControlSettings();
    void placeControlWindow(const ControlSettings& settings);
    // The play cursor of the active sound, else its record cursor, or -1.
    int64_t cursorOfActive();
    void buildMenus();
    void buildToolBars();
    void buildStatusBars();
    void buildStatusMenu();
    // The widths of the channel and length panels, 0 to 8 steps, in StatusTop's pop-up.
    void addStatusWidthMenus();
    QString positionText(int64_t frames, int rate) const;
    void rebuildRecentMenu();
    void refreshState();
    void refreshStatus();
    void processCommandLine();
    // Runs an edit on the active sound and shows its failure.
    template <typename Edit> void edit(Edit&& operation);
    void showError(int code);
    void tileIfWanted();
    bool closeSound(QMdiSubWindow* window);
    // With the "close" switch: the editor ends when the sound has played.
    void closeAfterPlaying(SoundDocument& document);
    // With "close" and "record": the editor ends when the recording has.
    void closeAfterRecording();
    void movePlayCursors();
    void changeRate(const char* command, bool (*change)(SoundDocument&, int, const Teller&));
    void newSound(int channels, int rate, double seconds);
    // Shows span frames from the view's start (moved back at the end).
    void showSpan(int64_t span);
    template <typename Change> void view(Change&& change);
    // A window accepted its close: its file goes to the recent files.
    void soundClosing(SoundChild& sound);
    QString lastFolder() const;
    // The factory presets: with "install", and at a start that finds none
    // (the warning waits for the first idle pass, when the window is up).
    void installPresets();
    void checkPresets();
    void warnMissingPresets();
    // Sound windows draw anew after a change of options or colours.
    void redrawSounds();
    // The save dialog with type and attributes over the sound (or its
    // selection); false when cancelled.
    bool askSaveAs(SoundChild& sound, bool selectionOnly, QString& path, Referencer<Oap::Format>& format);
    // The open dialog's sound files, in the last folder; empty on cancel.
    QStringList chooseSoundFiles();
    // Names a sound that has no file "UntitledN", N counting up.
    void nameUntitled(SoundChild& sound);
    // The save dialog's name, type and format for a sound of channels in
    // the current format; false on cancel.
    bool askSaveTarget(
        const std::string& proposed, int channels, Oap::Format* current, QString& path, Referencer<Oap::Format>& format);
    // FileSave of a sound without a file: with "UseDefaultSave" only the name
    // is asked, else the whole save dialog.
    void saveNewSound(SoundChild& sound);
    // The types and formats of the save dialogs, built on first use (asking
    // every type for its formats enumerates the codecs, which is slow), after
    // the start-up options have said which formats are offered.
    SaveFormatList& saveFormats();
    ConfigStore& settingsStore() const { return context_.engine.settings(); }

    CommandLine commandLine_;
    bool commandLineDone_ = false;
    bool inIdle_ = false;
    int pending_ = 0;
    QTimer* closeTimer_ = nullptr;
    Options options_;
    int storageKind_ = 1;
    RecentFiles recent_;
    int statusChannelWidth_ = 0;
    int statusLengthWidth_ = 0;
    std::optional<QString> helpFolder_;
    int statusUnits_ = StatusTime;
    QMenu* statusMenu_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    std::vector<std::string> toolBarLayout_;
    bool presetsMissing_ = false;
    int untitledCount_ = 0;
    std::string lastFolder_;

    std::unique_ptr<QtUserDialogs> realDialogs_;
    UserDialogs* dialogs_;
    DialogAsker asker_;
    EditorContext& context_;
    std::unique_ptr<JournalWriter> journal_; // none without a workspace
    EvaluatorMemory evaluatorMemory_;
    EffectPreview* effectPreview_ = nullptr;
    DeviceTransport* devices_ = nullptr;
    ControlWindow* control_ = nullptr;
    QDockWidget* controlDock_ = nullptr;
    DialogBoxes boxes_;

    QMdiArea* mdi_;
    std::vector<QAction*> actions_;
    std::vector<bool> carried_; // per command: whether anything here carries it out
    std::map<std::string, bool> availableEffects_; // by effect location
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
};

// Reads the stored status bar width: 0 to 8 steps, anything else is 0.
int statusWidthStep(int stored);
