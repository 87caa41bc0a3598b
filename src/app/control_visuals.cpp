/*
 * Builds the control window's VisualPanel from callbacks that read the transport's devices and the
 * main window's active sound each time they are called. The feed's callbacks return device states,
 * recent frames, positions, channel counts and the record countdown, resolving the device per call
 * through deviceOf. The status callback reports the active sound's rate and channels and the play
 * and record states. If OpenGL was requested but the first visual window cannot use it, the
 * start-up options are flagged and the user is warned. The panel then gets the engine's visual
 * modules, restores from the engine store, and saves back when the application is about to quit.
 */
#include "app/control_visuals.h"

#include "app/device_transport.h"
#include "app/main_window.h"
#include "app/sound_child.h"
#include "controls/messages.h"
#include "engine/engine_context.h"
#include "visuals/visual_panel.h"

#include <QCoreApplication>

#include <ctime>

namespace {

// The Capture source reads the capture device, and any other source reads the output device.
Device& deviceOf(DeviceTransport& devices, VisualSource source)
{
    if (source == VisualSource::Capture)
        return devices.captureDevice();
    return devices.outputDevice();
}

} // namespace

VisualPanel* makeControlVisuals(
    MainWindow& window, DeviceTransport& devices, bool withOpenGl, EngineContext& engine, QWidget* parent)
{
    VisualFeed feed;
    // Every callback captures the transport by reference, so the transport must outlive the panel.
    feed.devices = [&devices] {
        DeviceStates states;
        Device& output = devices.outputDevice();
        Device& capture = devices.captureDevice();
        states.outputRunning = output.state() == Device::Running;
        states.outputPaused = output.mode() == Device::Paused;
        states.captureRunning = capture.state() == Device::Running;
        states.capturePaused = capture.mode() == Device::Paused;
        // Monitor-only means capture is running while the recorder is not recording.
        states.captureMonitorOnly = states.captureRunning && !devices.recorder().recording();
        return states;
    };
    feed.copyFrames
        = [&devices](VisualSource source, float* buffer) { return deviceOf(devices, source).copyRecentFrames(buffer); };
    feed.position = [&devices](VisualSource source) { return deviceOf(devices, source).positionSeconds(); };
    feed.channels = [&devices](VisualSource source) { return deviceOf(devices, source).channelCount(); };
    feed.countdown = [&devices] { return countdownSeconds(std::time(nullptr), devices.recorder().pendingStart()); };
    auto status = [&window, &devices] {
        TransportStatus now;
        if (SoundChild* sound = window.activeSound()) {
            now.rate = sound->document().rate();
            now.channels = sound->document().channels();
        }
        Device& output = devices.outputDevice();
        // The output mode is read only while the output runs. A stopped output leaves playState at
        // its default.
        if (output.state() == Device::Running) {
            const int mode = output.mode();
            now.playState = mode == Device::Paused ? PlayState::Paused
                : mode == Device::Rewind           ? PlayState::Rewinding
                : mode == Device::Fast             ? PlayState::FastForwarding
                                                   : PlayState::Playing;
        }
        if (devices.recorder().recording())
            now.recordState = devices.recorder().paused() ? RecordingState::Paused : RecordingState::Recording;
        return now;
    };
    // The stored frame rate and transform window come with the control
    // window's settings.
    auto* panel = new VisualPanel(std::move(feed), std::move(status), defaultFrameRate, withOpenGl, nullptr, parent);
    // Only the first visual window is probed for OpenGL.
    if (withOpenGl && !panel->window(0).openGlAvailable()) {
        // Saved with the start-up options: the next start goes without.
        window.options().startupOptions |= DisableOpenGL;
        messageBoxesFor(&window).warning(&window,
            QStringLiteral("An OpenGL compatible bitmap could not be created for rendering visuals.  All OpenGL "
                           "visuals will be disabled for this session.  Ostrevan will disable the use of OpenGL the "
                           "next session."));
    }
    panel->setModules(&engine.plugins().visuals);
    ConfigStore& settings = engine.settings();
    panel->restore(settings);
    // With the panel as context, the connection drops if the panel is destroyed first. The store
    // is captured by reference, so the engine must still exist at quit.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, panel, [panel, &settings] { panel->save(settings); });
    return panel;
}
