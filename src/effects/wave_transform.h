#pragma once

#include "pipeline/channel_transforms.h"

#include <atomic>
#include <cstdint>

// A waveform generator: f(frequency × t) into every selected channel, t
// advancing by 1 / rate per frame. It has no end.
class TransformWave : public TransformLeftRight {
public:
    // Wave functions of a phase in cycles.
    enum Function : int32_t {
        Sine, // sin 2πx, −1 to 1
        Triangle, // 1 − 2|1 − fmod(2x, 2)|, −1 to 1, −1 at 0
        Square, // fmod(floor(2x), 2): 0 in the first half of a period, 1 in the second
        UnipolarSine, // (sin 2πx + 1) / 2
        UnipolarTriangle, // |1 − fmod(2x, 2)|, 1 at 0
    };

    explicit TransformWave(double frequency = 0, Function function = Sine)
        : frequency_(frequency)
        , function_(function)
    {
    }

    // The source, when there is one, only gives the rate and channels.
    bool link(Ofx::Transform* from) override;
    void reset() override { time_ = 0; }
    double position() override { return time_; }
    double startTime() override { return 0; }
    double endTime() override { return -1; }
    int32_t read(float* buffer, int32_t count) override;

    // Takes effect from the next frame; a page sets them while a preview
    // reads the wave on another thread, so both are read once per block.
    void setFrequency(double frequency) { frequency_.store(frequency, std::memory_order_relaxed); }
    void setFunction(Function function) { function_.store(function, std::memory_order_relaxed); }
    double frequency() const { return frequency_.load(std::memory_order_relaxed); }
    Function function() const { return function_.load(std::memory_order_relaxed); }
    // Rate and channels of a wave made without a source.
    void setFormat(int32_t rate, int32_t channelMask, int32_t channels);

    static double value(Function function, double phase);

private:
    std::atomic<double> frequency_;
    std::atomic<Function> function_;
    double time_ = 0;
};
