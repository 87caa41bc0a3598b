// The main window's side of the play and record control window.
#include "app/control_properties_dialog.h"
#include "app/control_visuals.h"
#include "app/control_window.h"
#include "app/device_transport.h"
#include "app/main_window.h"
#include "app/sound_child.h"
#include "config/control_settings.h"
#include "devices/device.h"
#include "engine/plugin_managers.h"
#include "visuals/visual_panel.h"

#include <QApplication>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QStatusBar>
#include <QScreen>

namespace {

// The visuals the quick menu may offer: what any of the windows offers, by
// full name, in module order.
QStringList offeredVisualNames(const VisualPanel& visuals)
{
    // Collects the names offered by windows 0 to 3, keeping each name once in first-seen order.
    // For example, "A, B" from window 0 and "B, C" from window 1 give "A, B, C".
    QStringList names;
    for (int window = 0; window < 4; ++window)
        for (const std::string& name : visuals.offeredVisuals(window))
            if (!names.contains(QString::fromStdString(name)))
                names << QString::fromStdString(name);
    return names;
}

} // namespace

// Must run once the devices exist, because it builds the control window over them and binds its
// commands. The Host callbacks let the control window look up actions, reach the active document
// (null when no sound is active), and ask for an idle pass after it changes something.
void MainWindow::setDevices(DeviceTransport* devices)
{
    devices_ = devices;
    ControlWindow::Host host;
    host.action = [this](const char* command) { return action(command); };
    host.activeDocument = [this]() -> SoundDocument* {
        SoundChild* sound = activeSound();
        return sound ? &sound->document() : nullptr;
    };
    host.changed = [this] { idle(); };
    // The dock is made first, because the control window is created as its child.
    controlDock_ = new QDockWidget(QStringLiteral("Панель управления"), this);
    controlDock_->setObjectName(QStringLiteral("ControlDock"));
    control_ = new ControlWindow(*devices, std::move(host), controlDock_);
    control_->setObjectName(QStringLiteral("ControlWindow"));
    control_->tell = [this](const QString& message) {
        dialogs_->message(UserDialogs::Warning, message, Oap::AnswerOk, Oap::AnswerOk);
    };
    control_->setVisuals(makeControlVisuals(*this, *devices, !(options_.startupOptions & DisableOpenGL),
        context_.engine, control_));
    controlDock_->setWidget(control_);
    addDockWidget(Qt::BottomDockWidgetArea, controlDock_);
    // Visibility is set before the visibilityChanged connection exists, so the explicit
    // handOverVisuals call that follows is what lends the visuals when the window starts hidden.
    controlDock_->setVisible(options_.controlVisible);
    handOverVisuals();
    connect(controlDock_, &QDockWidget::visibilityChanged, this, [this](bool shown) {
        action("ToolControl")->setChecked(shown);
        handOverVisuals();
    });
    // Saved settings are applied before placement. placeControlWindow floats the dock only when a
    // stored location is usable.
    const ControlSettings settings = loadControlSettings(settingsStore());
    control_->apply(settings);
    placeControlWindow(settings);

    carry("PlayActionYellow", this, &MainWindow::playSecond);
    carry("RewindAction", this, &MainWindow::rewindActive);
    carry("FastAction", this, &MainWindow::fastActive);
    carry("PauseAction", this, &MainWindow::pausePlayback);
    carry("OptionControlProperties", this, &MainWindow::optionControlProperties);
    carry("ToolControl", this, &MainWindow::toolControl);
    carry("WindowToggle", this, &MainWindow::windowToggle);
    carry("EditMarkerDropStart", this, &MainWindow::editMarkerDropStart);
    carry("EditMarkerDropFinish", this, &MainWindow::editMarkerDropFinish);
    // Layout codes passed to setLayoutKind: 0 square, 1 horizontal, 2 vertical. Each command also
    // shows the dock, so choosing a layout reveals a hidden window.
    const std::pair<const char*, int> layouts[]
        = { { "WindowSquareControls", 0 }, { "WindowHorizontalControls", 1 }, { "WindowVerticalControls", 2 } };
    for (auto [command, layout] : layouts)
        carry(command, this, [this, layout = layout] {
            controlDock_->show();
            control_->setLayoutKind(layout);
        });
    // Refreshes enabled states now that the new commands are carried.
    idle();
}

// Returns false only when no devices are set. With an active sound, it plays that sound's document
// over its current view. With no active sound, only Normal mode acts, and only while output runs:
// it restarts the playing document from 0 with end -1. Otherwise nothing is played, but idle still
// runs and the result is true.
bool MainWindow::playMode(int32_t mode, bool secondButton)
{
    if (!devices_)
        return false;
    if (SoundChild* sound = activeSound())
        devices_->playSound(sound->document(), mode, secondButton, sound->viewStart(), sound->viewEnd());
    else if (mode == Device::Normal && devices_->outputRunning())
        devices_->playSound(*devices_->playingDocument(), mode, secondButton, 0, -1);
    idle();
    return true;
}

void MainWindow::playSecond()
{
    playMode(Device::Normal, true);
}

// Rewind and fast forward go through the same path as play, with the second-button flag set.
void MainWindow::rewindActive()
{
    playMode(Device::Rewind, true);
}

void MainWindow::fastActive()
{
    playMode(Device::Fast, true);
}

// Without devices only the idle refresh happens.
void MainWindow::pausePlayback()
{
    if (devices_)
        devices_->togglePause();
    idle();
}

void MainWindow::optionControlProperties()
{
    if (!control_)
        return;
    // A modal dialog started from the current settings. Cancelling leaves both the window and the
    // stored settings unchanged.
    ControlPropertiesDialog form(control_->current(), *devices_, offeredVisualNames(*control_->visuals()), this);
    if (form.exec() != QDialog::Accepted)
        return;
    const ControlSettings settings = form.settings();
    // The settings are applied before writeControlSettings reads them back through current(), so
    // the accepted values are what gets stored.
    control_->apply(settings);
    writeControlSettings();
}

void MainWindow::toolControl()
{
    if (controlDock_)
        controlDock_->setVisible(!controlDock_->isVisible());
    // Also reached through visibilityChanged. The second call does nothing, because
    // handOverVisuals checks the lent state before it acts.
    handOverVisuals();
}

void MainWindow::handOverVisuals()
{
    VisualPanel* panel = control_ ? control_->visuals() : nullptr;
    if (!panel)
        return;
    // While the control window is hidden its status and level windows show
    // at the right of the status bar; they go back when it shows again.
    if (controlDock_->isHidden() && !panel->lent()) {
        // The status-bar holder is made once, 260 pixels wide with a tight row, and is reused for
        // every later hiding.
        if (!lentVisuals_) {
            lentVisuals_ = new QWidget(statusBar());
            lentVisuals_->setObjectName(QStringLiteral("LentVisuals"));
            lentVisuals_->setFixedWidth(260);
            auto* row = new QHBoxLayout(lentVisuals_);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(2);
            statusBar()->addPermanentWidget(lentVisuals_);
        }
        // The static_cast relies on the holder's layout being the QHBoxLayout created above.
        panel->lend(*static_cast<QBoxLayout*>(lentVisuals_->layout()));
        lentVisuals_->show();
    } else if (!controlDock_->isHidden() && panel->lent()) {
        panel->takeBack();
        lentVisuals_->hide();
    }
}

void MainWindow::windowToggle()
{
    if (!controlDock_)
        return;
    // Between the control window and the active sound.
    if (control_->isAncestorOf(QApplication::focusWidget())) {
        if (SoundChild* sound = activeSound())
            sound->setFocus();
        return;
    }
    controlDock_->show();
    control_->setFocus();
}

// Prefers the transport's play cursor for the active document. It falls back to the record cursor
// only when that same document is being recorded into, and gives -1 otherwise.
int64_t MainWindow::cursorOfActive()
{
    SoundChild* sound = activeSound();
    if (!sound)
        return -1;
    const int64_t played = context_.transport().playCursor(sound->document());
    if (played >= 0)
        return played;
    if (devices_ && devices_->recordingDocument() == &sound->document())
        return devices_->recordCursor();
    return -1;
}

void MainWindow::editMarkerDropStart()
{
    const int64_t at = cursorOfActive();
    if (SoundChild* sound = activeSound(); sound && at >= 0)
        sound->setSelection(at, std::max(at, sound->document().selectionEnd));
    idle();
}

void MainWindow::editMarkerDropFinish()
{
    const int64_t at = cursorOfActive();
    if (SoundChild* sound = activeSound(); sound && at >= 0)
        sound->setSelection(std::min(at, sound->document().selectionStart), at);
    idle();
}

void MainWindow::placeControlWindow(const ControlSettings& settings)
{
    if (!settings.location || !screen())
        return;
    const QRect desktop = screen()->availableGeometry();
    const ConfigRect& r = *settings.location;
    // Qt's right() and bottom() are inclusive, so 1 is added to each: a screen 1920 pixels wide
    // starting at 0 gives an exclusive right edge of 1920. A stored rectangle that usableLocation
    // rejects leaves the dock docked.
    if (!usableLocation(r, { desktop.left(), desktop.top(), desktop.right() + 1, desktop.bottom() + 1 }))
        return;
    controlDock_->setFloating(true);
    controlDock_->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void MainWindow::writeControlSettings()
{
    ControlSettings settings = control_->current();
    // A location is stored only while the dock floats. A docked window clears it, so the next
    // start docks it too.
    if (controlDock_->isFloating()) {
        const QRect frame = controlDock_->geometry();
        settings.location = ConfigRect { frame.left(), frame.top(), frame.right() + 1, frame.bottom() + 1 };
    } else
        settings.location.reset();
    saveControlSettings(settingsStore(), settings);
}
