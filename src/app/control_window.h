#pragma once

#include "config/control_settings.h"
#include "devices/joystick.h"
#include "devices/joystick_steering.h"
#include "dsp/fourier.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class DeviceTransport;
class QAction;
class QAbstractButton;
class SoundDocument;
class VisualPanel;
namespace Ui {
class ControlWindow;
}

// The play and record control window: the transport buttons over the main
// window's transport commands, the volume, balance and speed faders, the
// status, and a 100 ms timer that keeps buttons, monitoring, the timed
// start and the joystick in step with the devices.
class ControlWindow : public QWidget {
public:
    // What the control window asks of the main window.
    struct Host {
        std::function<QAction*(const char* command)> action;
        std::function<SoundDocument*()> activeDocument;
        // The buttons follow the commands' enabling: called when a device's
        // state or the active sound changed.
        std::function<void()> changed;
    };

    ControlWindow(DeviceTransport& devices, Host host, QWidget* parent = nullptr);
    ~ControlWindow() override;

    // Applies stored settings to the devices, faders and joystick.
    void apply(const ControlSettings& settings);
    const ControlSettings& settings() const { return settings_; }
    // The settings with the faders' and menus' current choices, as stored.
    ControlSettings current() const;

    // "Stop", "Play", "Fast", "Rewind", "Pause"; "Record" or "Pause" while
    // recording; followed by the time heard or recorded.
    QString statusText();
    // The timer's work, also for tests that step it.
    void tick();
    // The joystick's device; tests give a FIFO. Applies at the next apply().
    void setJoystickPath(std::string path) { joystickPath_ = std::move(path); }
    bool joystickOn() const { return joystick_ != nullptr; }
    void setControlLayout(ControlLayout layout);
    // The stored number of a layout, as the window commands give it.
    void setLayoutKind(int layout);
    // The four visual windows, placed below (or beside) the panel; their
    // frame rate and transform window follow the settings applied.
    void setVisuals(VisualPanel* visuals);
    VisualPanel* visuals() const { return visuals_; }

    // Shows a message to the user; the main window's box by default.
    std::function<void(const QString&)> tell;

private:
    void bindButtons();
    // The stored transform window of the spectrum visuals.
    FourierWindow fftWindow() const;
    void buildMenus();
    void playButtonMenu(int button, QAbstractButton* under);
    void recordButtonMenu();
    void startJoystick();
    void steer();
    void followRecording();
    // While nothing plays or records, the visuals show the active sound
    // around its cursor whenever the cursor moves.
    void showStillAtCursor();

    std::unique_ptr<Ui::ControlWindow> ui_;
    VisualPanel* visuals_ = nullptr;
    DeviceTransport& devices_;
    Host host_;
    ControlSettings settings_;
    QTimer timer_;
    std::string joystickPath_ = Joystick::defaultPath;
    std::unique_ptr<Joystick> joystick_;
    JoystickSteering steering_;
    // What the last tick saw, to tell changes.
    bool wasPlaying_ = false;
    bool wasRecording_ = false;
    SoundDocument* lastActive_ = nullptr;
    SoundDocument* monitoredFor_ = nullptr;
    // The still picture shown: of which sound (only compared) and where.
    const SoundDocument* stillOf_ = nullptr;
    int64_t stillFrame_ = -1;
};
