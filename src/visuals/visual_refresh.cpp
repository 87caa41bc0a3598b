/*
 * Under one mutex, each refresh takes either the still picture or the live frames of the chosen
 * device. It computes their spectrum once and hands the same time, frames, spectrum and transport
 * to every window. Each feed callback may be empty: no frames, two channels, or position 0 are
 * used instead.
 */
#include "visuals/visual_refresh.h"

#include "visuals/spectrum_rules.h"
#include "visuals/visual_window.h"

#include <algorithm>
#include <cstring>

VisualRefresh::VisualRefresh(VisualFeed feed, FourierWindow fftWindow)
    : feed_(std::move(feed))
    , frames_(new float[2 * visualFrames]())
    , spectrum_(fftWindow)
    , stillFrames_(new float[2 * visualFrames]())
    , stillSpectrum_(new float[2 * spectrumBins]())
{
}

void VisualRefresh::addWindow(VisualWindow* window)
{
    std::lock_guard held(lock_);
    windows_.push_back(window);
}

void VisualRefresh::removeWindow(VisualWindow* window)
{
    std::lock_guard held(lock_);
    std::erase(windows_, window);
}

void VisualRefresh::setFftWindow(FourierWindow type)
{
    std::lock_guard held(lock_);
    spectrum_.setWindow(type);
}

void VisualRefresh::showStill(const float* frames, int channels, double time)
{
    std::lock_guard held(lock_);
    float* still = stillFrames_.get();
    // Frames are interleaved left and right, so a mono sound copies each left value into its right
    // slot.
    std::memcpy(still, frames, 2 * visualFrames * sizeof(float));
    if (channels == 1)
        for (int i = 0; i < visualFrames; ++i)
            still[2 * i + 1] = still[2 * i];
    // Two decibel values a bin, left and right: half as many as the frames'.
    std::memcpy(stillSpectrum_.get(), spectrum_.compute(still, channels), 2 * spectrumBins * sizeof(float));
    stillTime_ = time;
    still_ = true;
    // Makes the next refresh report transport 3.
    stillShown_ = false;
}

void VisualRefresh::clearStill()
{
    std::lock_guard held(lock_);
    still_ = false;
    // The next refresh goes back to the live feed.
    stillTime_ = -1;
}

void VisualRefresh::refresh()
{
    std::lock_guard held(lock_);
    const DeviceStates devices = feed_.devices ? feed_.devices() : DeviceStates {};
    int transport = visualTransport(devices);
    const float* frames = nullptr;
    const float* spectrum = nullptr;
    double time = 0;
    if (still_) {
        frames = stillFrames_.get();
        spectrum = stillSpectrum_.get();
        time = stillTime_;
        // First refresh of a still gives 3, every later one gives 1.
        transport = stillShown_ ? 1 : 3;
        stillShown_ = true;
    } else {
        const VisualSource source = chooseSource(devices);
        if (feed_.copyFrames && feed_.copyFrames(source, frames_.get())) {
            // During a countdown the frames were copied but are not passed on; the windows get the
            // waiting seconds as time and null frames.
            if (std::optional<double> waiting = feed_.countdown ? feed_.countdown() : std::nullopt) {
                time = *waiting;
            } else {
                frames = frames_.get();
                spectrum = spectrum_.compute(frames, feed_.channels ? feed_.channels(source) : 2);
                time = feed_.position ? feed_.position(source) : 0;
            }
        }
    }
    // When no frames came, the windows are still rendered, with null frames and spectrum and time
    // 0.
    for (VisualWindow* window : windows_)
        window->render(time, frames, spectrum, transport);
}
