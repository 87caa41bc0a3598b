/*
 * Per-refresh decisions shared by the visuals: the device to follow and its transport, the
 * countdown to a timed recording, one spectrum for every window, name parsing, and the timer
 * period.
 */
#include "visuals/refresh_rules.h"

#include <algorithm>
#include <cmath>

VisualSource chooseSource(const DeviceStates& devices)
{
    // Monitoring alone yields to playback: with capture only monitoring and output running, the
    // output is followed.
    if (devices.captureRunning && (!devices.captureMonitorOnly || !devices.outputRunning))
        return VisualSource::Capture;
    return VisualSource::Output;
}

int32_t visualTransport(const DeviceStates& devices)
{
    const bool capture = chooseSource(devices) == VisualSource::Capture;
    // Transport comes from the same device chooseSource picks, so a paused output beside a
    // running, unpaused recording reads 2.
    if (!(capture ? devices.captureRunning : devices.outputRunning))
        return 0;
    return (capture ? devices.capturePaused : devices.outputPaused) ? 1 : 2;
}

std::optional<double> countdownSeconds(std::time_t now, std::optional<std::time_t> start)
{
    if (!start)
        return std::nullopt;
    constexpr double longest = 359999;
    // A start already past gives 0; one more than 359999 s away gives 359999.
    return std::clamp(static_cast<double>(*start - now), 0.0, longest);
}

SpectrumFrame::SpectrumFrame(FourierWindow window)
    : spectrum_(new float[visualFrames]())
{
    fourier_.setSize(11);
    fourier_.setWindow(window);
}

const float* SpectrumFrame::compute(const float* frames, int channels)
{
    constexpr int bins = visualFrames / 2;
    const float* left = fourier_.magnitudes(frames, 2, 100);
    float* out = spectrum_.get();
    for (int k = 0; k < bins; ++k)
        out[2 * k] = left[k];
    if (channels == 2) {
        // frames + 1 is the right channel's first sample in the interleaved pairs.
        const float* right = fourier_.magnitudes(frames + 1, 2, 100);
        for (int k = 0; k < bins; ++k)
            out[2 * k + 1] = right[k];
    } else {
        for (int k = 0; k < bins; ++k)
            out[2 * k + 1] = out[2 * k];
    }
    return out;
}

VisualName splitVisualName(std::string_view fullName)
{
    const size_t open = fullName.rfind('<');
    if (open == std::string_view::npos)
        return { std::string(fullName), {} };
    std::string_view name = fullName.substr(0, open);
    if (!name.empty() && name.back() == ' ')
        name.remove_suffix(1);
    std::string_view module = fullName.substr(open + 1);
    // Drops the last character, the closing '>' of a well-formed name: "Bars <core>" gives "Bars"
    // and "core".
    if (!module.empty())
        module.remove_suffix(1);
    return { std::string(name), std::string(module) };
}

std::string fullVisualName(std::string_view name, std::string_view module)
{
    std::string full(name);
    full += " <";
    full += module;
    full += '>';
    return full;
}

int clampFrameRate(int frameRate)
{
    return std::clamp(frameRate, minimumFrameRate, maximumFrameRate);
}

int framePeriodMilliseconds(int frameRate)
{
    // 60 gives 16.67, rounded to 17 ms; 0 is first raised to 20 and gives 50 ms.
    return static_cast<int>(std::lround(1000.0 / clampFrameRate(frameRate)));
}
