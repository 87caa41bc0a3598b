#pragma once

#include "visuals/refresh_rules.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class VisualWindow;

// Where a refresh takes its sound from: the device states, and the recent
// frames and position of the chosen device. Called on the visual thread.
struct VisualFeed {
    std::function<DeviceStates()> devices;
    // 2048 stereo frames into buffer; false when the device gives none.
    std::function<bool(VisualSource, float* buffer)> copyFrames;
    std::function<double(VisualSource)> position;
    std::function<int(VisualSource)> channels;
    // Seconds until a timed recording starts, while one waits: the visuals
    // then show that time and no frames.
    std::function<std::optional<double>()> countdown;
};

// One refresh of every visual window: the frames of the chosen device (or
// the still picture), their spectrum computed once, and each window's
// render. The windows are added and removed on the interface thread.
class VisualRefresh {
public:
    explicit VisualRefresh(VisualFeed feed, FourierWindow fftWindow = FourierWindow::Kaiser);

    void addWindow(VisualWindow* window);
    void removeWindow(VisualWindow* window);
    void setFftWindow(FourierWindow type);

    // A still picture of 2048 frames of a sound that does not play: shown
    // with transport 3 once, then 1. channels 1 duplicates the left.
    void showStill(const float* frames, int channels, double time);
    void clearStill();

    // The visual thread's callback.
    void refresh();
    // The last refresh's spectrum (for tests).
    const float* spectrum() const { return spectrum_.spectrum(); }

private:
    std::mutex lock_; // the windows and the still picture
    VisualFeed feed_;
    std::vector<VisualWindow*> windows_;
    std::unique_ptr<float[]> frames_;
    SpectrumFrame spectrum_;
    bool still_ = false;
    bool stillShown_ = false;
    double stillTime_ = -1;
    std::unique_ptr<float[]> stillFrames_;
    std::unique_ptr<float[]> stillSpectrum_;
};
