/*
 * Implements the control window's transport panel. Tool buttons take the host's named actions,
 * faders feed volume, balance and speed to DeviceTransport, and context menus edit the play and
 * record options in settings_ and push them with devices_.apply. A 100 ms timer drives tick, which
 * polls the joystick, keeps the record monitor and timed start going, refreshes the still visual
 * at the edit cursor, reports lost devices and state changes, and rewrites the status text. apply
 * replaces the whole settings copy, and current adds the live volume and balance. Until setVisuals
 * places a panel, the visual steps of apply and tick are skipped.
 */
#include "app/control_window.h"

#include "app/device_transport.h"
#include "base/time_text.h"
#include "devices/device.h"
#include "document/sound_document.h"
#include "visuals/visual_panel.h"

#include "ui_control_window.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>

#include <algorithm>
#include <ctime>
#include <vector>

namespace {

// The play buttons' range modes, in their menus' order.
const char* const rangeModeCaptions[]
    = { "Все", "Выделенное", "Невыделенное", "Видимое", "Видимое до конца", "Окончание", "Начало/цикл/конец" };

// Any mode other than Paused, Fast and Rewind reads as "Play".
const char* modeWord(int32_t mode)
{
    switch (mode) {
    case Device::Paused:
        return "Pause";
    case Device::Fast:
        return "Fast";
    case Device::Rewind:
        return "Rewind";
    default:
        return "Play";
    }
}

} // namespace

ControlWindow::ControlWindow(DeviceTransport& devices, Host host, QWidget* parent)
    : QWidget(parent)
    , ui_(std::make_unique<Ui::ControlWindow>())
    , devices_(devices)
    , host_(std::move(host))
{
    ui_->setupUi(this);
    bindButtons();
    buildMenus();
    for (QSlider* fader : { ui_->VolumeBar, ui_->BalanceBar, ui_->SpeedBar })
        fader->setFocusPolicy(Qt::WheelFocus); // the wheel over a fader focuses it
    connect(ui_->VolumeBar, &QSlider::valueChanged, this, [this](int value) { devices_.setVolume(value); });
    connect(ui_->BalanceBar, &QSlider::valueChanged, this, [this](int value) { devices_.setBalance(value); });
    connect(ui_->SpeedBar, &QSlider::valueChanged, this, [this](int value) {
        // The slider works in hundredths: 150 gives a speed of 1.5 and the label "1.50".
        devices_.setSpeed(value / 100.0);
        ui_->SpeedLabel->setText(QString::asprintf("%1.2f", value / 100.0));
    });
    connect(&timer_, &QTimer::timeout, this, &ControlWindow::tick);
    timer_.start(100);
}

ControlWindow::~ControlWindow() = default;

void ControlWindow::bindButtons()
{
    const std::pair<QToolButton*, const char*> buttons[]
        = { { ui_->PlayGreen, "PlayActionGreen" }, { ui_->PlayYellow, "PlayActionYellow" },
              { ui_->Rewind, "RewindAction" }, { ui_->Fast, "FastAction" }, { ui_->Pause, "PauseAction" },
              { ui_->Stop, "StopAction" }, { ui_->Record, "RecordAction" }, { ui_->PauseRecord, "PauseRecordAction" },
              { ui_->StopRecord, "StopRecordAction" }, { ui_->Setup, "OptionControlProperties" } };
    // A button whose command the host does not provide is left without an action.
    for (auto [button, command] : buttons)
        if (QAction* action = host_.action(command))
            button->setDefaultAction(action);
}

void ControlWindow::buildMenus()
{
    // n is 0 for green and 1 for yellow, the same index that playButtonMenu takes.
    for (int n = 0; n < 2; ++n) {
        QToolButton* button = n == 0 ? ui_->PlayGreen : ui_->PlayYellow;
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(button, &QWidget::customContextMenuRequested, this, [this, n, button] { playButtonMenu(n, button); });
    }
    ui_->Record->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui_->Record, &QWidget::customContextMenuRequested, this, [this] { recordButtonMenu(); });
    // The presets are in hundredths, so 25 is 0.25 and 500 is 5.00. Setting the bar goes through
    // its valueChanged handler, so the speed and label follow.
    connect(ui_->SpeedBar, &QWidget::customContextMenuRequested, this, [this] {
        QMenu menu;
        for (int tag : { 25, 50, 100, 200, 300, 400, 500 })
            connect(menu.addAction(QString::asprintf("%1.2f", tag / 100.0)), &QAction::triggered, this,
                [this, tag] { ui_->SpeedBar->setValue(tag); });
        menu.exec(QCursor::pos());
    });
    connect(ui_->BalanceBar, &QWidget::customContextMenuRequested, this, [this] {
        QMenu menu;
        for (int value : { -100, 0, 100 })
            connect(menu.addAction(QString::number(value)), &QAction::triggered, this,
                [this, value] { ui_->BalanceBar->setValue(value); });
        menu.exec(QCursor::pos());
    });
}

void ControlWindow::playButtonMenu(int button, QAbstractButton* under)
{
    // The reference points into settings_. The menu and its actions are local, so the handlers
    // cannot outlive this call.
    ControlSettings::Button& chosen = button == 0 ? settings_.green : settings_.yellow;
    QMenu menu;
    for (int mode = 0; mode < 7; ++mode) {
        QAction* item = menu.addAction(QString::fromUtf8(rangeModeCaptions[mode]));
        item->setCheckable(true);
        item->setChecked(chosen.rangeMode == mode);
        connect(item, &QAction::triggered, this, [this, &chosen, mode] {
            chosen.rangeMode = mode;
            // Each change re-applies the whole settings copy to the devices.
            devices_.apply(settings_);
        });
    }
    menu.addSeparator();
    QAction* loop = menu.addAction(QStringLiteral("Цикл"));
    loop->setCheckable(true);
    loop->setChecked(chosen.loop);
    connect(loop, &QAction::triggered, this, [this, &chosen](bool on) {
        chosen.loop = on;
        devices_.apply(settings_);
    });
    // The menu opens just below the button's bottom-left corner.
    menu.exec(under->mapToGlobal(QPoint(0, under->height())));
}

void ControlWindow::recordButtonMenu()
{
    QMenu menu;
    // option refers to a member of settings_, and the action writes to it directly before
    // re-applying.
    auto toggle = [&](const char* caption, bool& option) {
        QAction* item = menu.addAction(QString::fromUtf8(caption));
        item->setCheckable(true);
        item->setChecked(option);
        connect(item, &QAction::triggered, this, [this, &option](bool on) {
            option = on;
            devices_.apply(settings_);
        });
    };
    toggle("Монитор", settings_.recordMonitor);
    toggle("Таймер", settings_.recordTimer);
    toggle("Запуск по уровню", settings_.recordLevel);
    menu.addSeparator();
    // Indices 0..2 are the same recordMode values that the properties dialog maps to its three
    // radio buttons.
    const char* modes[] = { "Ограниченная", "Циклическая", "Неограниченная" };
    for (int mode = 0; mode < 3; ++mode) {
        QAction* item = menu.addAction(QString::fromUtf8(modes[mode]));
        item->setCheckable(true);
        item->setChecked(settings_.recordMode == mode);
        connect(item, &QAction::triggered, this, [this, mode] {
            settings_.recordMode = mode;
            devices_.apply(settings_);
        });
    }
    menu.exec(ui_->Record->mapToGlobal(QPoint(0, ui_->Record->height())));
}

void ControlWindow::apply(const ControlSettings& settings)
{
    // settings_ is replaced first, so setControlLayout and the later steps read the new values.
    settings_ = settings;
    devices_.apply(settings_);
    // Setting the sliders fires their handlers when the value changes, which also passes volume
    // and balance to the devices.
    ui_->VolumeBar->setValue(settings_.volume);
    ui_->BalanceBar->setValue(settings_.balance);
    setControlLayout(settings_.layout);
    if (visuals_) {
        visuals_->thread().setFrameRate(settings_.visualFrameRate);
        visuals_->refresh().setFftWindow(fftWindow());
    }
    // Any open joystick is dropped, then reopened only if the new settings ask for it.
    joystick_.reset();
    if (settings_.joystick)
        startJoystick();
}

ControlSettings ControlWindow::current() const
{
    ControlSettings s = settings_;
    s.volume = ui_->VolumeBar->value();
    s.balance = ui_->BalanceBar->value();
    return s;
}

FourierWindow ControlWindow::fftWindow() const
{
    // A number that names no known window falls back to Kaiser.
    return fourierWindowNumbered(settings_.visualFftWindow).value_or(FourierWindow::Kaiser);
}

void ControlWindow::setLayoutKind(int layout)
{
    setControlLayout(static_cast<ControlLayout>(layout));
}

void ControlWindow::setControlLayout(ControlLayout layout)
{
    settings_.layout = layout;
    // Horizontal puts the visuals beside the panel; the others below it.
    auto* outer = static_cast<QBoxLayout*>(this->layout());
    outer->setDirection(layout == ControlLayout::Horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // Only the square layout gets a minimum width, and the other layouts reset it to 0.
    setMinimumWidth(layout == ControlLayout::Square ? 217 : 0);
}

void ControlWindow::setVisuals(VisualPanel* visuals)
{
    visuals_ = visuals;
    // The panel goes into a margin-free layout on the Visuals placeholder, then takes the current
    // frame rate and transform window.
    auto* place = new QVBoxLayout(ui_->Visuals);
    place->setContentsMargins(0, 0, 0, 0);
    place->addWidget(visuals);
    visuals_->thread().setFrameRate(settings_.visualFrameRate);
    visuals_->refresh().setFftWindow(fftWindow());
}

void ControlWindow::startJoystick()
{
    auto joystick = std::make_unique<Joystick>(joystickPath_);
    // A failed open leaves joystick_ empty and turns the option off, so current() reports it off.
    if (!joystick->open()) {
        settings_.joystick = false;
        if (tell)
            tell(QString::fromUtf8(Joystick::notDetectedMessage));
        return;
    }
    joystick_ = std::move(joystick);
}

void ControlWindow::steer()
{
    // A failed poll drops the joystick and clears the option, so later ticks skip steering.
    if (!joystick_->poll()) {
        joystick_.reset(); // lost, and not found again
        settings_.joystick = false;
        return;
    }
    TransportState state { devices_.outputRunning(), devices_.outputMode(), devices_.recorder().recording() };
    using Action = JoystickSteering::Action;
    // steering_ turns the stick position and transport state into actions. Resume and Pause both
    // trigger the pause command, and Normal and Play both trigger the green play command.
    for (Action action : steering_.tick(joystick_->position(), state)) {
        const char* command = nullptr;
        switch (action) {
        case Action::Resume:
        case Action::Pause:
            command = "PauseAction";
            break;
        case Action::Rewind:
            command = "RewindAction";
            break;
        case Action::Fast:
            command = "FastAction";
            break;
        case Action::Normal:
        case Action::Play:
            command = "PlayActionGreen";
            break;
        case Action::Stop:
            command = "StopAction";
            break;
        case Action::StartRecording:
            command = "RecordAction";
            break;
        case Action::StopRecording:
            command = "StopRecordAction";
            break;
        }
        if (QAction* item = host_.action(command))
            item->trigger();
    }
}

void ControlWindow::followRecording()
{
    RecordControl& recorder = devices_.recorder();
    SoundDocument* active = host_.activeDocument();
    // The monitor follows the active window: a change stops it, and the
    // next tick starts it for the new one.
    if (recorder.monitoring() && active != monitoredFor_)
        recorder.stopMonitor();
    // The monitor starts only when the option is on and nothing is recording or already
    // monitoring. It uses 44100 when no document is active. A failed start turns the option off,
    // so it is not retried every tick.
    if (settings_.recordMonitor && !recorder.recording() && !recorder.monitoring()) {
        monitoredFor_ = active;
        if (!recorder.startMonitor(active ? active->rate() : 44100))
            settings_.recordMonitor = false;
    }
    // A timed start is driven by wall-clock seconds.
    if (recorder.pendingStart())
        recorder.tick(std::time(nullptr));
}

void ControlWindow::showStillAtCursor()
{
    if (!visuals_)
        return;
    SoundDocument* active = host_.activeDocument();
    // The devices' own sound takes over while they run.
    if (!active || devices_.outputRunning() || devices_.recorder().recording()) {
        // clearStill is called only when a still was shown, not on every idle tick.
        if (stillOf_)
            visuals_->refresh().clearStill();
        stillOf_ = nullptr;
        stillFrame_ = -1;
        return;
    }
    const int64_t frame = active->selectionStart;
    // The same document and cursor as the last tick means nothing is re-read.
    if (active == stillOf_ && frame == stillFrame_)
        return;
    stillOf_ = active;
    stillFrame_ = frame;
    // 2048 frames centred on the cursor; before the start and past the end
    // is silence.
    constexpr int count = 2048;
    const int channels = active->channels();
    std::vector<float> read(static_cast<size_t>(count) * channels, 0.0f);
    // For example, with the cursor at 100, from is -924 and first is 0. The reads land 924 frames
    // into the buffer, and the frames before that stay silent.
    const int64_t from = frame - count / 2;
    const int64_t first = std::max<int64_t>(from, 0);
    const int64_t last = std::min<int64_t>(from + count, active->length());
    if (last > first) {
        VirtualSound::Reader reader(*active);
        for (int64_t at = first; at < last;) {
            // The reader may return fewer frames than asked, so the loop continues from where it
            // stopped. A count of 0 or less ends it, leaving the rest silent.
            const int32_t got = reader.read(read.data() + (at - from) * channels, at, static_cast<int32_t>(last - at));
            if (got <= 0)
                break;
            at += got;
        }
    }
    // The still is at most two channels: a mono sound fills only the first slot of each pair, and
    // channels past the second are dropped.
    std::vector<float> stereo(static_cast<size_t>(count) * 2, 0.0f);
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < std::min(channels, 2); ++c)
            stereo[2 * i + c] = read[static_cast<size_t>(i) * channels + c];
    // The position is in seconds, so frame 88200 at 44100 Hz gives 2.0.
    visuals_->refresh().showStill(stereo.data(), std::min(channels, 2), static_cast<double>(frame) / active->rate());
}

void ControlWindow::tick()
{
    if (joystick_)
        steer();
    followRecording();
    showStillAtCursor();
    const bool playing = devices_.outputRunning();
    const bool recording = devices_.recorder().recording();
    SoundDocument* active = host_.activeDocument();
    // The host is told only when playing, recording or the active document changes, not on every
    // tick.
    if (playing != wasPlaying_ || recording != wasRecording_ || active != lastActive_) {
        // Playback that ended because the sound server went away says so.
        if (wasPlaying_ && !playing && devices_.outputDevice().outputLost() && tell)
            tell(QString::fromUtf8(OutputDevice::outputLostMessage));
        if (wasRecording_ && !recording && devices_.captureDevice().captureLost() && tell)
            tell(QString::fromUtf8(CaptureDevice::captureLostMessage));
        wasPlaying_ = playing;
        wasRecording_ = recording;
        lastActive_ = active;
        if (host_.changed)
            host_.changed();
    }
    ui_->StatusBox->setText(statusText());
}

QString ControlWindow::statusText()
{
    RecordControl& recorder = devices_.recorder();
    if (recorder.recording()) {
        SoundDocument* document = recorder.recordingDocument();
        const int64_t cursor = recorder.recordCursor();
        // With no document or a negative cursor, the time is empty and the status is just the word
        // and a space.
        const std::string time = document && cursor >= 0 ? framesTimeText(cursor, document->rate()) : std::string();
        return QStringLiteral("%1 %2").arg(recorder.paused() ? "Pause" : "Record", QString::fromStdString(time));
    }
    if (!devices_.outputRunning())
        return QStringLiteral("Stop");
    std::string time;
    if (SoundDocument* document = devices_.playingDocument()) {
        const int64_t cursor = devices_.playCursor(*document);
        if (cursor >= 0)
            time = framesTimeText(cursor, document->rate());
    }
    // While playing, the status is the output mode's word followed by the playing document's
    // cursor time.
    return QStringLiteral("%1 %2").arg(modeWord(devices_.outputMode()), QString::fromStdString(time));
}
