/*
 * Builds the editor's main window from one command table. buildActions makes a disabled QAction
 * per table entry and binds each to a handler through carry; buildMenus and buildToolBars then
 * place those same actions. Sound windows are MDI subwindows. An idle pass runs whenever the event
 * loop is about to block: its first run handles recovery, the preset warning and the command line,
 * and every run journals the sounds, snapshots the active sound into state_, serves pending new,
 * play, record and close requests, then enables actions from that snapshot. Options, recent files
 * and the window location are read in the constructor and written back on close.
 */
#include "app/main_window.h"
#include "app/plugin_effect_menus.h"
#include "app/plugin_menu.h"

#include "app/factory_presets.h"
#include "app/format_choice_dialogs.h"
#include "app/mpeg_options_page.h"
#include "effects/pages/effect_page.h"

#include "app/command_icons.h"
#include "app/control_window.h"
#include "app/device_transport.h"
#include "app/dialogs.h"
#include "app/option_pages.h"
#include "app/recovery.h"
#include "app/spectral_view_dialog.h"
#include "document/journal_writer.h"
#include "app/progress_dialog.h"
#include "app/single_instance.h"
#include "app/sound_child.h"
#include "app/tool_bar_layout.h"
#include "base/errors.h"
#include "config/settings_key.h"
#include "soundwindow/transport.h"
#include "soundwindow/wave_options.h"
#include "visuals/visual_panel.h"

#include <QAbstractEventDispatcher>
#include <QDockWidget>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QSplashScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// Shown by the first idle pass when checkPresets found no presets and installing the factory ones
// failed.
constexpr const char* presetsMissingMessage
    = "Settings and presets could not be found.\n\nIf Ostrevan was installed by a different user, please run the "
      "installation program to install the settings for this user.";

struct MenuEntry {
    const char* category;
    const char* caption;
};
// Menus appear on the menu bar in this order. A category not listed here gets no top-level menu,
// which is why the "Wheel" commands appear only in the Options submenu.
const MenuEntry menus[] = {
    { "File", "&Файл" },
    { "Edit", "&Правка" },
    { "View", "&Вид" },
    { "Effect", "&Эффекты" },
    { "Tool", "&Сервис" },
    { "Options", "П&араметры" },
    { "Window", "&Окно" },
    { "Help", "&Справка" },
};

} // namespace

// Options and waveform settings are read before any widget is built, because buildActions checks
// ToolControl from options_, and the status bars must exist before the layout places statusTop_.
MainWindow::MainWindow(EditorContext& context, const CommandLine& commandLine, QWidget* parent)
    : QMainWindow(parent)
    , commandLine_(commandLine)
    , realDialogs_(std::make_unique<QtUserDialogs>(this, &context.documents))
    , dialogs_(realDialogs_.get())
    , asker_(dialogs_)
    , context_(context)
    , boxes_(dialogs_)
    , mdi_(new QMdiArea(this))
    , files_(*this)
    , edits_(*this, files_)
    , views_(*this)
    , transport_(*this, files_)
    , tools_(*this, files_)
    , optionCommands_(*this, files_)
    , windows_(*mdi_)
{
    // The sound windows' questions go through the same dialogs.
    installMessageBoxes(*this, &boxes_);
    // Journals are kept only when a workspace exists; otherwise journal_ stays null and every
    // journal step below is skipped.
    if (!context_.workspaceFolder.empty())
        journal_ = std::make_unique<JournalWriter>(context_.workspaceFolder);
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Ostrevan"));
    // The play cursors follow the sound heard, ten times a second.
    auto* cursorTimer = new QTimer(this);
    connect(cursorTimer, &QTimer::timeout, this, &MainWindow::movePlayCursors);
    cursorTimer->start(100);
    // Only the stages this program goes through are shown.
    std::unique_ptr<QSplashScreen> splash;
    // The splash is a plain filled pixmap, skipped with the no-splash switch, in which case stage
    // does nothing.
    if (!(commandLine.switches & SwitchNoSplash)) {
        QPixmap picture(360, 140);
        picture.fill(QColor(0x1d, 0x35, 0x57));
        splash = std::make_unique<QSplashScreen>(picture);
        splash->show();
    }
    auto stage = [&splash](const char* text) {
        if (splash) {
            splash->showMessage(QString::fromLatin1(text), Qt::AlignBottom | Qt::AlignLeft, Qt::white);
            // Paints the message at once while keeping clicks and keys away from the half-built
            // window.
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    };
    stage("Loading settings");
    // The install switch writes the factory presets into the store before anything is read from
    // it.
    if (commandLine.switches & SwitchInstall)
        installPresets();
    {
        SettingsKey key(settingsStore(), optionsKey);
        options_ = readOptions(key);
    }
    // The storage kind that applyEngineOptions derives from the options is handed to the file
    // commands.
    files_.setStorageKind(applyEngineOptions(options_, context_.engine, context_.documents, context_.workspaceFolder));
    applyWaveOptions(options_, context_.waveOptions);
    context_.waveOptions.colours = readColours(settingsStore());
    context_.waveOptions.spectrogram = readSpectrogramSettings(settingsStore());
    readStatusSettings();
    {
        SettingsKey key(settingsStore(), recentFilesKey);
        recent_.read(key);
    }
    // A fresh start stores what it chose, so the settings show the defaults.
    writeSettings();

    // The built-in file types' configure asks its question here.
    context_.engine.plugins().audio.builtin().setConfigureAsker(&asker_);
    // Each progress request from the documents gets a new WindowProgress parented to this window;
    // the destructor clears this factory.
    context_.documents.progressFactory = [this] { return new WindowProgress(this, context_.documents); };

    auto* centre = new QWidget(this);
    auto* layout = new QVBoxLayout(centre);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildStatusBars();
    layout->addWidget(statusTop_);
    // The MDI area takes all the stretch below the top status bar.
    layout->addWidget(mdi_, 1);
    setCentralWidget(centre);
    mdi_->setObjectName(QStringLiteral("ClientArea"));

    stage("Creating tool bars");
    buildActions();
    buildMenus();
    buildToolBars();
    rebuildRecentMenu();
    // Runs after the menus exist; any warning about missing presets waits for the first idle pass,
    // when the window is showing.
    checkPresets();
    stage("Done");
    setAcceptDrops(true);
    resize(900, 600);
    if (options_.mainWindowMode == MainWindowPlacement::Maximised)
        setWindowState(Qt::WindowMaximized);
    else if (options_.mainWindowMode == MainWindowPlacement::AtStoredLocation) {
        // Without a primary screen, a 1024 by 768 desktop is assumed.
        QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableVirtualGeometry()
                                                        : QRect(0, 0, 1024, 768);
        // ConfigRect keeps right and bottom one past the edge while QRect's edges are inclusive,
        // so one is added: a 1920-wide screen at 0 has right() 1919 and gives 1920.
        ConfigRect desktop { screen.left(), screen.top(), screen.right() + 1, screen.bottom() + 1 };
        // When placeMainWindow returns nothing, the 900 by 600 size set above stays.
        if (auto placed = placeMainWindow(options_.mainWindowLocation, desktop))
            setGeometry(placed->left, placed->top, placed->right - placed->left, placed->bottom - placed->top);
    }

    // The idle pass runs whenever the event loop has nothing left to do.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &MainWindow::idle);
    // Switching sound windows runs the idle pass at once, so commands follow the newly active
    // sound.
    connect(mdi_, &QMdiArea::subWindowActivated, this, [this] { idle(); });
}

MainWindow::~MainWindow()
{
    // Lent windows go home before the status bar (which holds them) goes,
    // while the panel's visual thread still renders into them.
    if (controlDock_)
        disconnect(controlDock_, nullptr, this, nullptr);
    if (VisualPanel* panel = control_ ? control_->visuals() : nullptr)
        panel->takeBack();
    // Clears the callbacks that the documents and the built-in file types hold into this window,
    // so none reach it after destruction.
    context_.documents.progressFactory = nullptr;
    context_.engine.plugins().audio.builtin().setConfigureAsker(nullptr);
    // The dispatcher keeps running after the window, so the idle connection is cut here.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        disconnect(dispatcher, nullptr, this, nullptr);
}

// Turns an exception thrown by a command into an error box; one carrying Oerr::Cancelled ends
// silently.
void MainWindow::showThrown(const std::exception& error)
{
    auto* code = dynamic_cast<const Oerr::Exception*>(&error);
    if (code && code->code() == Oerr::Cancelled)
        return;
    dialogs().message(UserDialogs::Error, QString::fromUtf8(error.what()), Oap::AnswerOk, Oap::AnswerOk);
}

// commandIndex gives the table position, which is also the index into actions_; an unknown name
// gives null.
QAction* MainWindow::action(const char* name) const
{
    int index = commandIndex(name);
    return index < 0 ? nullptr : actions_[index];
}

// True once carry has bound a handler to the command.
bool MainWindow::carries(const char* command) const
{
    int index = commandIndex(command);
    return index >= 0 && carried_[index];
}

// Binds one handler to a command's action. The logic_error makes a duplicate or unknown name fail
// while the window is being built, instead of showing up later as a double run.
void MainWindow::carry(const char* command, std::function<void()> slot)
{
    int index = commandIndex(command);
    // Two owners of one command would both run on each trigger.
    if (index < 0 || carried_[index])
        throw std::logic_error(std::string("command carried twice or unknown: ") + command);
    connect(actions_[index], &QAction::triggered, this, [this, slot = std::move(slot)] {
        // What a plug-in throws ends the command with its text; the editor
        // goes on.
        try {
            slot();
        } catch (const std::exception& error) {
            showThrown(error);
        }
    });
    carried_[index] = true;
}

// Action i belongs to table entry i, so one commandIndex result indexes actions_, carried_ and the
// table alike. Every action starts disabled until the idle pass enables it.
void MainWindow::buildActions()
{
    const std::vector<Command>& table = commandTable();
    actions_.resize(table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        const Command& command = table[i];
        auto* item = new QAction(QString::fromUtf8(command.caption), this);
        item->setObjectName(QString::fromLatin1(command.name));
        // An empty shortcut string means the command has no shortcut.
        if (*command.shortcut)
            item->setShortcut(QKeySequence(QString::fromLatin1(command.shortcut)));
        // The tool caption is used when it is non-empty; otherwise the full caption is used.
        item->setIconText(QString::fromUtf8(*command.toolCaption ? command.toolCaption : command.caption));
        item->setProperty("category", QString::fromLatin1(command.category));
        // Effect commands keep their effect's location as a property; the loop after the carryAll
        // calls binds them to runEffectCommand.
        if (command.effectLocation)
            item->setProperty("EffectLocation", QString::fromUtf8(command.effectLocation));
        else
            // The tool bar shows the short caption; StatusBottom names the command in full.
            item->setStatusTip(QString::fromUtf8(command.caption).remove(QStringLiteral("...")));
        item->setEnabled(false);
        // A command that opens a dialog takes the mouse away before the
        // menu or button can take its hint back: the hint goes first.
        connect(item, &QAction::triggered, statusBar(), &QStatusBar::clearMessage);
        actions_[i] = item;
    }
    // Each command object binds the names it lists. Every table entry with an effect location is
    // then bound as well, so such an entry in an object's list makes carry throw.
    carried_.assign(table.size(), false);
    carryAll(files_, FileCommands::commands());
    carryAll(edits_, EditCommands::commands());
    carryAll(views_, ViewCommands::commands());
    carryAll(transport_, TransportCommands::commands());
    carryAll(tools_, ToolCommands::commands());
    carryAll(optionCommands_, OptionCommands::commands());
    carryAll(windows_, WindowCommands::commands());
    for (const Command& command : table)
        if (const char* location = command.effectLocation)
            carry(command.name, [this, location] { edits_.runEffectCommand(QString::fromUtf8(location)); });
    carry("OptionToolBar", [this] { optionToolBar(); });
    optionCommands_.showWheelMode();
    // These two are checkable so they can show whether the control window is visible and whether
    // the active view is spectral; the idle pass keeps ViewSpectral in step.
    action("ToolControl")->setCheckable(true);
    action("ViewSpectral")->setCheckable(true);
    action("ToolControl")->setChecked(options_.controlVisible);
}

// Each menu collects its category's commands in table order. "EditChannel" becomes a submenu, and
// commands whose names start with it go into that submenu instead.
void MainWindow::buildMenus()
{
    const std::vector<Command>& table = commandTable();
    for (const MenuEntry& entry : menus) {
        QMenu* menu = menuBar()->addMenu(QString::fromUtf8(entry.caption));
        menu->setObjectName(QStringLiteral("Menu") + QString::fromLatin1(entry.category));
        QMenu* channel = nullptr;
        for (size_t i = 0; i < table.size(); ++i) {
            if (std::strcmp(table[i].category, entry.category) != 0)
                continue;
            std::string_view name = table[i].name;
            if (name == "EditChannel") {
                channel = menu->addMenu(actions_[i]->text());
                channel->setObjectName(QStringLiteral("MenuEditChannel"));
                continue;
            }
            // Only commands that come after EditChannel in the table land in the submenu; one
            // placed earlier stays in the main menu.
            if (channel && name.starts_with("EditChannel")) {
                channel->addAction(actions_[i]);
                continue;
            }
            // startsGroup adds a separator before the command in the main menu only, never in the
            // channel submenu.
            if (table[i].startsGroup)
                menu->addSeparator();
            menu->addAction(actions_[i]);
        }
        // Remembered so rebuildRecentMenu can append the recent-file entries to it.
        if (std::strcmp(entry.category, "File") == 0)
            fileMenu_ = menu;
        // Plug-in effects follow the built-in ones in the Effect menu; the returned items are kept
        // so the idle pass can enable them.
        if (std::strcmp(entry.category, "Effect") == 0)
            pluginEffects_ = addPluginEffectMenus(
                *menu, context_.engine.plugins(), [this](const QString& location) { runEffectCommand(location); });
        if (std::strcmp(entry.category, "Options") == 0) {
            QMenu* wheel = menu->addMenu(QStringLiteral("Колесо мыши"));
            for (size_t i = 0; i < table.size(); ++i)
                if (std::strcmp(table[i].category, "Wheel") == 0)
                    wheel->addAction(actions_[i]);
            // Errors raised while filling the plug-in menu are shown as error boxes.
            QMenu* plugins = menu->addMenu(QStringLiteral("&Плагины"));
            plugins->setObjectName(QStringLiteral("MenuOptionsPlugins"));
            fillPluginMenu(*plugins, context_.engine.plugins(), this, [this](const QString& text) {
                dialogs().message(UserDialogs::Error, text, Oap::AnswerOk, Oap::AnswerOk);
            });
        }
    }
    // Separates the File commands from the recent entries appended after them; this relies on the
    // menus table containing "File".
    fileMenu_->addSeparator();
}

void MainWindow::buildToolBars()
{
    toolBar_ = addToolBar(QStringLiteral("Команды"));
    toolBar_->setObjectName(QStringLiteral("ToolBarMain"));
    // Pictures with the captions as tips; a command without one shows its caption.
    toolBar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Every action gets its icon, including those not on the tool bar, so menus can show them too.
    for (size_t i = 0; i < actions_.size(); ++i)
        actions_[i]->setIcon(commandIcon(commandTable()[i].name, *style()));
    // The stored layout decides which actions appear on the tool bar, and in what order.
    setToolBarLayout(readToolBarLayout(settingsStore()));
}

// Deletes the previous recent entries, then appends one per non-empty slot. The mnemonic is the
// slot number modulo 10, so slot index 9 shows as "&0", while the object name keeps the index.
void MainWindow::rebuildRecentMenu()
{
    for (QAction* item : recentActions_) {
        fileMenu_->removeAction(item);
        delete item;
    }
    recentActions_.clear();
    const auto& names = recent_.names();
    for (int i = 0; i < RecentFiles::slotCount; ++i) {
        if (names[i].empty())
            continue;
        QString name = QString::fromStdString(names[i]);
        auto* item = new QAction(QStringLiteral("&%1 %2").arg((i + 1) % 10).arg(name), this);
        item->setObjectName(QStringLiteral("Recent%1").arg(i));
        // The name is captured by value, so the entry opens the same file even after the list
        // changes.
        connect(item, &QAction::triggered, this, [this, name] { files_.openFiles({ name }); });
        fileMenu_->addAction(item);
        recentActions_.push_back(item);
    }
}

SoundChild* MainWindow::activeSound() const
{
    QMdiSubWindow* window = mdi_->activeSubWindow();
    if (!window) {
        // Without focus (offscreen, another program in front) the last one
        // activated still counts.
        QList<QMdiSubWindow*> windows = mdi_->subWindowList(QMdiArea::ActivationHistoryOrder);
        window = windows.isEmpty() ? nullptr : windows.last();
    }
    // Null when there is no subwindow at all or its widget is not a SoundChild.
    return window ? qobject_cast<SoundChild*>(window->widget()) : nullptr;
}

// Lists the sounds in creation order, skipping subwindows that hold no sound.
std::vector<SoundChild*> MainWindow::sounds() const
{
    std::vector<SoundChild*> list;
    for (QMdiSubWindow* window : mdi_->subWindowList(QMdiArea::CreationOrder))
        if (auto* sound = qobject_cast<SoundChild*>(window->widget()))
            list.push_back(sound);
    return list;
}

// Reached from aboutToBlock and from window switches. inIdle_ turns nested calls into no-ops, and
// Leave resets it on every way out, including a thrown exception.
void MainWindow::idle()
{
    // Work the idle pass starts (opening the command line's files) pumps
    // events of its own; the nested passes have nothing to add.
    if (inIdle_)
        return;
    inIdle_ = true;
    struct Leave {
        bool& flag;
        ~Leave() { flag = false; }
    } leave { inIdle_ };
    // The first pass handles recovery, the preset warning and the command line in that order, so
    // recovered sounds open before the named files.
    if (!commandLineDone_) {
        commandLineDone_ = true;
        offerRecovery();
        warnMissingPresets();
        processCommandLine();
    }
    // Each pass hands every open sound to the journal writer.
    journalSounds();
    refreshState();
    // Each pending request is cleared before it runs, so it runs once. After a new sound opens,
    // the state is refreshed again so commands match the new window.
    if (pending_ & PendingNew) {
        pending_ &= ~PendingNew;
        files_.newSound(2, 44100, 0);
        refreshState();
    }
    if (pending_ & PendingPlay) {
        pending_ &= ~PendingPlay;
        if (SoundChild* sound = activeSound()) {
            SoundDocument& document = sound->document();
            // Plays the active sound's selection. With close also requested, a timer then waits
            // for playback to end before closing.
            context_.transport().play(document, document.selectionStart, document.selectionEnd, Transport::PlayCommand::First);
            if (pending_ & PendingClose)
                closeAfterPlaying(document);
        }
    }
    if (pending_ & PendingRecord) {
        pending_ &= ~PendingRecord;
        transport_.recordActive();
        if (pending_ & PendingClose)
            closeAfterRecording();
    }
    // A recording request holds "close" back, which otherwise closes once
    // nothing is left to play.
    if (pending_ & PendingClose && !(pending_ & PendingRecord) && !closeTimer_) {
        pending_ = 0;
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
    // enabledCommands works from the snapshot and carried_, and asks the edit commands whether
    // each effect is available. States are written only when they change.
    std::vector<bool> enabled
        = enabledCommands(state_, carried_, [this](const char* location) { return edits_.effectAvailable(location); });
    for (size_t i = 0; i < actions_.size(); ++i)
        if (actions_[i]->isEnabled() != enabled[i])
            actions_[i]->setEnabled(enabled[i]);
    // A plug-in effect needs its module available and its flags allowed by the current state.
    for (const PluginEffectItem& item : pluginEffects_) {
        const bool allowed = item.available && effectFlagsAllow(state_, item.flags);
        if (item.action->isEnabled() != allowed)
            item.action->setEnabled(allowed);
    }
    // Undo and redo name the step they would take.
    SoundChild* sound = activeSound();
    const bool spectral = sound && sound->waveBox->spectral();
    if (action("ViewSpectral")->isChecked() != spectral)
        action("ViewSpectral")->setChecked(spectral);
    // A disabled command, or any command with no sound open, shows its table caption; otherwise it
    // shows the caption naming the step.
    auto nameStep = [&](const char* command, const std::string& named) {
        int index = commandIndex(command);
        QString text = QString::fromUtf8(enabled[index] && sound ? named.c_str() : commandTable()[index].caption);
        if (actions_[index]->text() != text)
            actions_[index]->setText(text);
    };
    nameStep("EditUndo", sound ? undoCaption(sound->document().undoName()) : std::string());
    nameStep("EditRedo", sound ? redoCaption(sound->document().redoName()) : std::string());
    refreshStatus();
}

// Snapshots what enabling depends on into state_. With no active sound, the CommandState defaults
// stay, except for playing, recording, clipboard length and window count.
void MainWindow::refreshState()
{
    CommandState s;
    SoundChild* sound = activeSound();
    if (sound) {
        SoundDocument& d = sound->document();
        s.soundActive = true;
        s.channels = d.channels();
        s.rate = d.rate();
        s.length = d.length();
        s.selectionStart = d.selectionStart;
        s.selectionEnd = d.selectionEnd;
        s.viewStart = sound->viewStart();
        s.viewEnd = sound->viewEnd();
        s.amplitudeLow = sound->amplitudeLow();
        s.amplitudeHigh = sound->amplitudeHigh();
        s.modified = d.modified;
        s.canUndo = d.canUndo();
        s.canRedo = d.canRedo();
        s.cueCount = d.cues.count;
        s.framesPerPixel = sound->framesPerPixel();
        s.previousView = sound->previousViewExists();
        s.rangeStored = sound->rangeStored();
        // A position exists while the sound plays (the cursor is at 0 or beyond) or records.
        s.positionExists = context_.transport().playCursor(d) >= 0 || context_.transport().isRecording(d);
        s.playing = context_.transport().playCursor(d) >= 0;
    }
    // With devices set, playing follows the output device rather than the active sound's cursor,
    // even when no sound is active.
    if (devices_)
        s.playing = devices_->outputRunning();
    s.recording = context_.transport().recordingDocument() != nullptr;
    s.clipboardLength = context_.documents.clipboard().length();
    s.windowCount = static_cast<int>(mdi_->subWindowList().size());
    state_ = s;
    cachedSound_ = sound;
}

void MainWindow::processCommandLine()
{
    QStringList files;
    for (const std::string& argument : commandLine_.arguments) {
        // A folder or anything else that exists is tried too, so the user
        // hears why it did not open; missing names are left out as before.
        QFileInfo info(QString::fromStdString(argument));
        // A missing name is left out here, but a folder is kept so that opening it reports an
        // error.
        if (info.exists())
            files << info.absoluteFilePath();
    }
    openFiles(files);
    // Switch requests are taken only after the files are opened, so play and record act on the
    // sound active at that point.
    pending_ = pendingRequests(commandLine_.switches);
}

void MainWindow::showError(int code)
{
    // Zero and Cancelled are not shown.
    if (code == 0 || code == Oerr::Cancelled)
        return;
    dialogs_->error(QString::fromUtf8(Oerr::message(code)));
}

void MainWindow::tileIfWanted()
{
    // Any other arrangement leaves the windows where they are.
    if (options_.soundWindowMode == SoundWindowArrangement::Tile)
        mdi_->tileSubWindows();
    else if (options_.soundWindowMode == SoundWindowArrangement::Cascade)
        mdi_->cascadeSubWindows();
}

// The document passes into a new SoundChild. Both the child and its subwindow delete themselves on
// close, and every addition rearranges the windows.
SoundChild* MainWindow::addSound(std::unique_ptr<SoundDocument> document)
{
    document->asker = &asker_;
    auto* sound = new SoundChild(context_, std::move(document));
    sound->setAttribute(Qt::WA_DeleteOnClose);
    // The window's own save question saves through the main window.
    sound->save = [this](SoundWindow& view) {
        if (auto* window = qobject_cast<QMdiSubWindow*>(view.parentWidget()))
            mdi_->setActiveSubWindow(window);
        files_.fileSave();
        return !view.document().modified;
    };
    connect(sound, &SoundChild::closing, this, [this, sound] { soundClosing(*sound); });
    QMdiSubWindow* window = mdi_->addSubWindow(sound);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    mdi_->setActiveSubWindow(window);
    tileIfWanted();
    return sound;
}

bool MainWindow::closeSound(SoundChild& sound)
{
    // The SoundChild's parent widget is the QMdiSubWindow that addSound created.
    return closeSound(qobject_cast<QMdiSubWindow*>(sound.parentWidget()));
}

bool MainWindow::closeSound(QMdiSubWindow* window)
{
    // The window asks its own save question.
    if (!window->close())
        return false;
    // The remaining windows are rearranged only after a close that went through.
    tileIfWanted();
    return true;
}

// Nothing is recovered without a workspace. Untitled recovered sounds are named by the file
// commands, and failures are listed in one error box, one per line.
void MainWindow::offerRecovery()
{
    if (context_.workspaceFolder.empty())
        return;
    RecoveryResult recovered = recoverAbandonedWork(context_.workspaceFolder, context_.documents, *dialogs_);
    for (std::unique_ptr<SoundDocument>& document : recovered.documents) {
        bool untitled = document->fileName.empty();
        SoundChild* sound = addSound(std::move(document));
        if (untitled)
            files_.nameUntitled(*sound);
    }
    if (!recovered.failures.isEmpty())
        dialogs_->error(QStringLiteral("These sounds could not be recovered:\n") + recovered.failures.join(QLatin1Char('\n')));
}

void MainWindow::waitForJournals() const
{
    // Blocks until the journal writer has written what it was handed; does nothing without a
    // workspace.
    if (journal_)
        journal_->waitUntilWritten();
}

void MainWindow::journalSounds()
{
    if (!journal_)
        return;
    for (SoundChild* sound : sounds())
        journal_->update(sound->document());
}

// An opened file leaves the recent list. It returns when its window closes, or through fileLeft.
void MainWindow::fileOpened(const std::string& name)
{
    recent_.remove(name);
    rebuildRecentMenu();
}

void MainWindow::fileLeft(const std::string& name)
{
    recent_.add(name);
    rebuildRecentMenu();
}

void MainWindow::soundClosing(SoundChild& sound)
{
    // The journal stops tracking the closing document.
    if (journal_)
        journal_->forget(sound.document());
    if (!sound.document().fileName.empty()) {
        recent_.add(sound.document().fileName);
        rebuildRecentMenu();
    }
    // A window closed by its own frame is still in the area until it goes.
    QTimer::singleShot(0, this, [this] { tileIfWanted(); });
}

// Runs on the 100 ms timer; a cursor is moved only when its frame changed.
void MainWindow::movePlayCursors()
{
    SoundDocument* recording = context_.transport().recordingDocument();
    for (SoundChild* sound : sounds()) {
        int64_t frame = context_.transport().playCursor(sound->document());
        if (frame != sound->waveBox->playCursor())
            sound->waveBox->setPlayCursor(frame);
        // The waveform grows while the recording does.
        if (&sound->document() == recording)
            sound->soundChanged(true);
    }
}

void MainWindow::closeAfterRecording()
{
    // Clears the close request and polls every 100 ms until nothing is recording, then closes.
    // While closeTimer_ is set, the idle pass does not close on its own.
    pending_ &= ~PendingClose;
    closeTimer_ = new QTimer(this);
    connect(closeTimer_, &QTimer::timeout, this, [this] {
        if (context_.transport().recordingDocument())
            return;
        closeTimer_->stop();
        close();
    });
    closeTimer_->start(100);
}

void MainWindow::closeAfterPlaying(SoundDocument& document)
{
    // The same wait, but it ends when this document stops playing.
    pending_ &= ~PendingClose;
    closeTimer_ = new QTimer(this);
    connect(closeTimer_, &QTimer::timeout, this, [this, &document] {
        if (context_.transport().isPlaying(document))
            return;
        closeTimer_->stop();
        close();
    });
    closeTimer_->start(100);
}

// Called both from the constructor and on close. Options, recent files, control settings (when the
// control window exists) and status settings each go to their own key.
void MainWindow::writeSettings()
{
    // A window never shown keeps the stored location for the next start.
    if (isVisible() && !isMaximized() && !isMinimized()) {
        QRect frame = geometry();
        options_.mainWindowLocation = { frame.left(), frame.top(), frame.right() + 1, frame.bottom() + 1 };
    }
    {
        SettingsKey key(settingsStore(), optionsKey);
        writeOptions(key, options_);
    }
    {
        SettingsKey key(settingsStore(), recentFilesKey);
        recent_.write(key);
    }
    if (control_)
        writeControlSettings();
    writeStatusSettings();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Sound windows close in creation order. The first refused save question cancels the whole
    // close; windows already closed stay closed.
    for (QMdiSubWindow* window : mdi_->subWindowList(QMdiArea::CreationOrder)) {
        if (!closeSound(window)) {
            event->ignore();
            return;
        }
    }
    // Settings are written only once every window has closed.
    writeSettings();
    event->accept();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Only drags carrying URLs are accepted; dropFiles then keeps the local files among them.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    event->acceptProposedAction();
    dropFiles(*event->mimeData());
}

void MainWindow::acceptHandOver(InstanceServer& server)
{
    // Files handed over by another instance open here, and the window comes to the front.
    connect(&server, &InstanceServer::filesReceived, this, [this](const QStringList& names) {
        openFiles(names);
        raise();
        activateWindow();
    });
}

void MainWindow::dropFiles(const QMimeData& data)
{
    QStringList paths;
    for (const QUrl& url : data.urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    openFiles(paths, true);
}

void MainWindow::installPresets()
{
    // presetsMissing_ is cleared only when the install succeeds, so a refused install still gets
    // its warning.
    if (installFactoryPresets(settingsStore(), QCoreApplication::applicationDirPath().toStdString()))
        presetsMissing_ = false;
}

// Nobody runs an installer for each user here, so a user without presets
// gets the factory ones; the warning is left for a store that refuses them.
void MainWindow::checkPresets()
{
    // A store that already has presets is left untouched.
    if (presetsInstalled(settingsStore()))
        return;
    presetsMissing_ = true;
    installPresets();
}

void MainWindow::warnMissingPresets()
{
    if (!presetsMissing_)
        return;
    // Cleared first, so the warning shows at most once.
    presetsMissing_ = false;
    dialogs_->message(UserDialogs::Warning, QString::fromLatin1(presetsMissingMessage), Oap::AnswerOk, Oap::AnswerOk);
}

void MainWindow::setToolBarLayout(const std::vector<std::string>& layout)
{
    // The cleaned list is what is kept, and what optionToolBar later stores; the separator marker
    // becomes a tool bar separator.
    toolBarLayout_ = cleanToolBarLayout(layout);
    toolBar_->clear();
    for (const std::string& name : toolBarLayout_) {
        if (name == toolBarSeparator)
            toolBar_->addSeparator();
        else
            toolBar_->addAction(action(name.c_str()));
    }
}

void MainWindow::optionToolBar()
{
    ToolBarDialog form(toolBarLayout_, this);
    if (form.exec() != QDialog::Accepted)
        return;
    // The new layout takes effect even when storing it fails; a store error is shown as an error
    // box.
    setToolBarLayout(form.layout());
    try {
        writeToolBarLayout(settingsStore(), toolBarLayout_);
    } catch (const ConfigStoreError& error) {
        showError(error.code());
    }
}
