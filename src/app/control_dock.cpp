// The play and record control window docked in the main window: its
// settings, its place, its visuals lent to the status bar while it is
// hidden, and the commands that show and arrange it.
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
#include <QScreen>
#include <QStatusBar>

namespace {

// The visuals the quick menu may offer: what any of the windows offers, by
// full name, in module order.
QStringList offeredVisualNames(const VisualPanel& visuals)
{
    // Merges what windows 0 to 3 offer into one list without repeats, in the order first seen.
    QStringList names;
    for (int window = 0; window < 4; ++window)
        for (const std::string& name : visuals.offeredVisuals(window))
            if (!names.contains(QString::fromStdString(name)))
                names << QString::fromStdString(name);
    return names;
}

} // namespace

// Builds the control window over the given devices, with Host callbacks for action lookup, the
// active document (null without one), and an idle refresh. It then docks the window, restores its
// settings and place, and binds its commands.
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
    controlDock_ = new QDockWidget(QStringLiteral("Панель управления"), this);
    controlDock_->setObjectName(QStringLiteral("ControlDock"));
    control_ = new ControlWindow(*devices, std::move(host), controlDock_);
    control_->setObjectName(QStringLiteral("ControlWindow"));
    control_->tell = [this](const QString& message) {
        dialogs_->message(UserDialogs::Warning, message, Oap::AnswerOk, Oap::AnswerOk);
    };
    control_->setVisuals(
        makeControlVisuals(*this, *devices, !(options_.startupOptions & DisableOpenGL), context_.engine, control_));
    controlDock_->setWidget(control_);
    addDockWidget(Qt::BottomDockWidgetArea, controlDock_);
    // Because the visibilityChanged connection is made only after this line, the next call is what
    // lends the visuals to the status bar when the window starts hidden.
    controlDock_->setVisible(options_.controlVisible);
    handOverVisuals();
    connect(controlDock_, &QDockWidget::visibilityChanged, this, [this](bool shown) {
        action("ToolControl")->setChecked(shown);
        handOverVisuals();
    });
    // Settings are applied first; placement floats the dock only for a stored location that
    // usableLocation accepts.
    const ControlSettings settings = loadControlSettings(settingsStore());
    control_->apply(settings);
    placeControlWindow(settings);

    // Binds the transport's device commands through transport_ in one call, and the remaining rows
    // through lambdas.
    carryAll(transport_, TransportCommands::deviceCommands());
    carry("OptionControlProperties", [this] { optionControlProperties(); });
    carry("ToolControl", [this] { toolControl(); });
    carry("WindowToggle", [this] { windowToggle(); });
    // Codes 0, 1 and 2 select the square, horizontal and vertical layouts, and each of these
    // commands shows the dock first.
    const std::pair<const char*, int> layouts[]
        = { { "WindowSquareControls", 0 }, { "WindowHorizontalControls", 1 }, { "WindowVerticalControls", 2 } };
    for (auto [command, layout] : layouts)
        carry(command, [this, layout = layout] {
            controlDock_->show();
            control_->setLayoutKind(layout);
        });
    // An idle pass recomputes enabled states with the new bindings in place.
    idle();
}

void MainWindow::optionControlProperties()
{
    if (!control_)
        return;
    // Modal. A rejected dialog changes neither the control window nor the stored settings.
    ControlPropertiesDialog form(control_->current(), *devices_, offeredVisualNames(*control_->visuals()), this);
    if (form.exec() != QDialog::Accepted)
        return;
    const ControlSettings settings = form.settings();
    control_->apply(settings);
    // Runs after apply, because it saves what current() now returns, together with the dock's
    // floating geometry.
    writeControlSettings();
}

void MainWindow::toolControl()
{
    if (controlDock_)
        controlDock_->setVisible(!controlDock_->isVisible());
    // Also triggered by visibilityChanged. The lent-state check makes the repeated call a no-op.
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
        // The holder widget is created once on first hide and then shown or hidden as the dock's
        // visibility changes.
        if (!lentVisuals_) {
            lentVisuals_ = new QWidget(statusBar());
            lentVisuals_->setObjectName(QStringLiteral("LentVisuals"));
            lentVisuals_->setFixedWidth(260);
            auto* row = new QHBoxLayout(lentVisuals_);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(2);
            statusBar()->addPermanentWidget(lentVisuals_);
        }
        // Assumes the holder's layout is the QHBoxLayout built above.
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

void MainWindow::placeControlWindow(const ControlSettings& settings)
{
    if (!settings.location || !screen())
        return;
    const QRect desktop = screen()->availableGeometry();
    const ConfigRect& r = *settings.location;
    // The available screen area is turned into exclusive right and bottom edges by adding 1, to
    // match ConfigRect. A rejected location keeps the dock docked.
    if (!usableLocation(r, { desktop.left(), desktop.top(), desktop.right() + 1, desktop.bottom() + 1 }))
        return;
    controlDock_->setFloating(true);
    controlDock_->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void MainWindow::writeControlSettings()
{
    ControlSettings settings = control_->current();
    // Only a floating dock records its frame. Docking clears the location, so the next start does
    // not float it.
    if (controlDock_->isFloating()) {
        const QRect frame = controlDock_->geometry();
        settings.location = ConfigRect { frame.left(), frame.top(), frame.right() + 1, frame.bottom() + 1 };
    } else
        settings.location.reset();
    saveControlSettings(settingsStore(), settings);
}
