#pragma once

#include "dsp/fourier.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Each refresh: which device the visuals follow, what transport they see,
// and the spectrum of the frames, computed once for every window.

constexpr int visualFrames = 2048;

struct DeviceStates {
    bool captureRunning = false;
    bool captureMonitorOnly = false; // running for the meters, not recording
    bool outputRunning = false;
    bool outputPaused = false;
    bool capturePaused = false;
};

enum class VisualSource { Output, Capture };

// The capture device while it records, or while it only monitors and
// nothing plays; else the output device.
VisualSource chooseSource(const DeviceStates& devices);
// 0 when the chosen device is not running, 1 when it is paused, else 2.
int32_t visualTransport(const DeviceStates& devices);

// While a timed recording waits: the seconds to its start, never below 0
// nor above 359999 (99:59:59); none when nothing waits.
std::optional<double> countdownSeconds(std::time_t now, std::optional<std::time_t> start);

// The 1024-bin decibel spectra of 2048 stereo frames: the left channel at
// even indices, the right (or the left again for a mono sound) at odd ones,
// floored at -100 dB. Buffers are allocated once.
class SpectrumFrame {
public:
    explicit SpectrumFrame(FourierWindow window = FourierWindow::Kaiser);

    void setWindow(FourierWindow window) { fourier_.setWindow(window); }
    const float* compute(const float* frames, int channels);
    const float* spectrum() const { return spectrum_.get(); }

private:
    Fourier fourier_;
    std::unique_ptr<float[]> spectrum_;
};

// A visual's full name, "name <module>", split at its last "<": the name
// without the one blank before it, and the module; no "<", no module.
struct VisualName {
    std::string name;
    std::string module;
};
VisualName splitVisualName(std::string_view fullName);
std::string fullVisualName(std::string_view name, std::string_view module);

// Frame rates the refresh offers, and its timer period in milliseconds.
constexpr int minimumFrameRate = 20;
constexpr int maximumFrameRate = 200;
constexpr int defaultFrameRate = 60;
int clampFrameRate(int frameRate);
int framePeriodMilliseconds(int frameRate);
