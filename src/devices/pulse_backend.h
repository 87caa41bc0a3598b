#pragma once

#include "devices/audio_backend.h"

#include <chrono>
#include <memory>
#include <mutex>

struct PulseConnection;

// Sound through the sound server's own protocol (libpulse, which PulseAudio
// and PipeWire both serve), on a threaded main loop (pulse_connection). A
// stream starts as soon as a few milliseconds are queued instead of when the
// server's buffer is full; its play cursor comes from the stream's timing
// information, its underruns from the server's notices (pulse_output), and a
// server that goes away makes the buffer "lost"; the next device opened
// dials the server again, so one that restarts (updates, a new log-in) is
// found without restarting the program.
class PulseBackend : public AudioBackend {
public:
    // A backend connected to the server, or none when there is no server.
    // Over a server that does not answer, every device fails, saying so.
    static std::unique_ptr<PulseBackend> connect();
    ~PulseBackend() override;

    std::vector<BackendDevice> outputDevices() override;
    std::vector<BackendDevice> captureDevices() override;
    std::string defaultDevice(bool capture) override;
    OutputCaps outputCaps(const std::string& id) override;
    CaptureCaps captureCaps(const std::string& id) override;
    bool probe(const std::string& id, bool capture) override;
    OpenFailure lastOpenFailure() override;
    std::unique_ptr<OutputBuffer> openOutput(
        const std::string& id, const DeviceFormat& format, uint32_t bufferBytes, double aheadSeconds) override;
    std::unique_ptr<CaptureBuffer> openCapture(
        const std::string& id, const DeviceFormat& format, uint32_t bufferBytes) override;

private:
    explicit PulseBackend(std::shared_ptr<PulseConnection> connection);
    // The connection to use now: a gone or silent one is replaced by a new
    // one when the server answers again. Dialled at most once per
    // redialPause, so that a server still away does not make every call wait.
    // Never called with a loop locked.
    std::shared_ptr<PulseConnection> liveConnection();

    static constexpr std::chrono::milliseconds redialPause { 1000 };
    // How long a redial waits for the server: one that is still frozen must
    // not hold up the call that dialled it as long as a first connection may.
    static constexpr double redialPatience = 0.25; // seconds
    std::mutex connectionLock_;
    std::shared_ptr<PulseConnection> connection_;
    std::chrono::steady_clock::time_point lastDialled_ {};
};
