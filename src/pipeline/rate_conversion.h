#pragma once

#include "pipeline/channel_transforms.h"

#include <array>
#include <cstdint>
#include <memory>

// Sample-rate conversion: a linear interpolator stepping through the input
// at the ratio of the rates, a fourth-order Butterworth low-pass removing what
// the lower rate cannot carry, and the resampler that orders the two.
//
// A rate converter changes the number of frames, so it converts every
// channel: a channel left as the caller's buffer held it would not belong to
// the stream at all.

// The frames a conversion of `frames` from one rate to another gives:
// frames × to / from truncated, in integers, so that a whole ratio comes out
// exact (600 s of 44100 Hz are 28,800,000 frames at 48000 Hz, where a double
// product truncates to one fewer).
int64_t convertedLength(int64_t frames, int32_t fromRate, int32_t toRate);

class TransformRate : public TransformLeftRight {
public:
    // A to rate of 0 takes the source's rate at link; a target length of −1
    // lets the stream run to its end.
    // With a target length the last input frame is held for the frames
    // that fall after it (stepping past the last frame would otherwise end
    // the stream up to a step short of the length); without one the stream
    // ends at the last frame.
    TransformRate(int32_t fromRate, int32_t toRate, int64_t targetLength = -1);

    // Takes effect at the next output frame; the playback engine changes
    // speed this way.
    void setRates(int32_t fromRate, int32_t toRate);
    // For a caller that has moved the source itself: the input position is
    // now x seconds; the buffered frames stay.
    void setTime(double seconds);

    bool link(Ofx::Transform* from) override;
    void reset() override;
    double position() override;
    int32_t read(float* buffer, int32_t count) override;

    int32_t fromRate() const { return fromRate_; }
    int32_t toRate() const { return toRate_; }
    int64_t consumed() const { return consumed_; }

protected:
    // A derived transform that replaces the stepping rule overrides advance
    // and passes customStepping = true, so that read calls it for each output
    // frame; otherwise read steps inline without a virtual call.
    TransformRate(int32_t fromRate, int32_t toRate, int64_t targetLength, bool customStepping);

    // The step after each output frame: whole frames plus the remainder
    // carried in units of 1/to of an input frame.
    virtual void advance() { step(); }
    void step()
    {
        fraction_ += stepRemainder_;
        int32_t move = wholeStep_;
        if (fraction_ >= toRate_) {
            fraction_ -= toRate_;
            ++move;
        }
        moveBy(move);
    }
    void moveBy(int32_t frames)
    {
        available_ -= frames;
        current_ += frames;
        consumed_ += frames;
    }

    // For a derived transform with a read loop of its own: the buffered
    // input frames, and the refill that read calls when fewer than two are
    // left (0, or −n when the source failed).
    float* inputFrames() const { return input_.get(); }
    int32_t refill();

    int32_t fromRate_;
    int32_t toRate_;
    int32_t wholeStep_ = 0;
    int32_t stepRemainder_ = 0;
    float inverseTo_ = 0;
    int32_t fraction_ = 0;
    int64_t current_ = 0; // index of the current input frame in input_
    int32_t available_ = 0;

private:
    template <int Channels> int32_t interpolate(float* buffer, int32_t count);

    static constexpr int32_t bufferFrames = 8192 + 1;

    std::unique_ptr<float[]> input_;
    int64_t consumed_ = 0;
    double time0_ = 0;
    double time1_ = 0;
    int64_t targetLength_;
    int64_t produced_ = 0;
    bool customStepping_;
};

// Numerator b0 … b4 and denominator 1, a1 … a4 of the low-pass for a
// conversion between two rates: cutoff at min/max (limited to 0.98) of the
// Nyquist frequency of the rate it runs at.
struct RateFilterDesign {
    std::array<double, 5> b;
    std::array<double, 5> a;
    double ratio;
};
RateFilterDesign designRateFilter(int32_t fromRate, int32_t toRate);

class TransformRateFilter : public TransformLeftRight {
public:
    TransformRateFilter(int32_t fromRate, int32_t toRate);

    // Takes effect at the next link or reset, which design the filter anew.
    void setRates(int32_t fromRate, int32_t toRate);
    bool link(Ofx::Transform* from) override;
    void reset() override;
    int32_t read(float* buffer, int32_t count) override;

    const RateFilterDesign& design() const { return design_; }

private:
    void designAndClear();
    template <int Channels> void filter(float* out, int32_t frames);

    static constexpr int32_t history = 4;
    static constexpr int32_t bufferFrames = 8192 + history + 1;

    int32_t fromRate_;
    int32_t toRate_;
    RateFilterDesign design_ {};
    double outputs_[2][history] = {}; // y[t−1] … y[t−4] per channel
    std::unique_ptr<float[]> input_;
    int32_t window_ = 0; // oldest frame of the current window
    int32_t available_ = 0;
    bool started_ = false;
};

// Converts from one rate to another: filter then interpolator when going
// down, interpolator then filter when going up, the source untouched at
// equal rates.
class TransformResample : public virtual Ofx::Transform {
public:
    // A to rate below 1 takes the source's rate at link.
    TransformResample(int32_t fromRate, int32_t toRate, int64_t targetLength = -1);

    bool link(Ofx::Transform* from) override;
    int32_t channels() override { return last()->channels(); }
    int32_t channelMask() override { return last()->channelMask(); }
    int32_t rate() override { return last()->rate(); }
    // Rewinds the whole chain: the last stage resets what lies upstream.
    void reset() override { last()->reset(); }
    double position() override { return last()->position(); }
    double startTime() override { return last()->startTime(); }
    double endTime() override { return last()->endTime(); }
    int32_t read(float* buffer, int32_t count) override { return last()->read(buffer, count); }

    TransformRate& interpolator() { return rate_; }
    TransformRateFilter& lowPass() { return filter_; }

private:
    Ofx::Transform* last() { return last_ ? last_ : static_cast<Ofx::Transform*>(&rate_); }

    int32_t fromRate_;
    int32_t toRate_;
    TransformRate rate_;
    TransformRateFilter filter_;
    Ofx::Transform* last_ = nullptr;
};

// Rates in hundredths of a hertz, so that a speed factor has a resolution of
// 0.01 Hz: from = rate × speed × 100, to = rate × 100. The reported rate is
// the hundredfold one.
class TransformResamplePrecision : public TransformResample {
public:
    TransformResamplePrecision(int32_t rate, double speed, int64_t targetLength = -1);
    // Hundredfold even when the speed is 1 and the source passes through.
    int32_t rate() override { return reportedRate_; }

private:
    int32_t reportedRate_;
};
