#pragma once

#include "devices/audio_backend.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// A sound card in memory whose clock the test steps: advancing it moves the
// play cursor of the open output (keeping what passed it as "heard") and
// writes a signal into the open capture buffer. Switches make the driver
// emulated, lose the output buffer, stall the cursor or refuse devices.
class FakeBackend : public AudioBackend {
public:
    FakeBackend();
    ~FakeBackend() override;

    std::vector<BackendDevice> outputDevices() override;
    std::vector<BackendDevice> captureDevices() override;
    std::string defaultDevice(bool capture) override;
    OutputCaps outputCaps(const std::string& id) override;
    CaptureCaps captureCaps(const std::string& id) override;
    bool probe(const std::string& id, bool capture) override;
    // While refusing: the device as named, refused "by the test".
    OpenFailure lastOpenFailure() override;
    std::unique_ptr<OutputBuffer> openOutput(
        const std::string& id, const DeviceFormat& format, uint32_t bufferBytes, double aheadSeconds) override;
    std::unique_ptr<CaptureBuffer> openCapture(
        const std::string& id, const DeviceFormat& format, uint32_t bufferBytes) override;

    // Steps the clock by frames of the open stream's rate.
    void advance(int64_t frames);

    // Switches.
    void setDevices(std::vector<BackendDevice> outputs, std::vector<BackendDevice> captures, std::string defaultId);
    void setEmulated(bool emulated);
    void setRefuseOpen(bool refuse);
    void setStalled(bool stalled);
    // The output buffer reports itself lost until restored; restoring fails
    // while restorable is false.
    void loseBuffer(bool restorable);
    void setCaptureSignal(std::function<float(int64_t frame, int32_t channel)> signal);

    // What the output played so far, in the device's format, and as floats.
    std::vector<uint8_t> heard();
    std::vector<float> heardFloats();
    DeviceFormat outputFormat();
    bool outputOpen();
    bool outputPlaying();
    int64_t capturedFrames();

    struct State;

private:
    std::shared_ptr<State> state_;
};
