#include "dsp/true_peak_limiter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double lookAheadSeconds = 0.0015;
constexpr double releaseSeconds = 0.08;

} // namespace

TruePeakLimiter::TruePeakLimiter(int channels, int32_t rate, double ceiling)
    : channels_(channels)
    , ceiling_(static_cast<float>(ceiling))
    , lookAhead_(std::max(1, static_cast<int32_t>(std::lround(lookAheadSeconds * rate))))
    , halfWindow_(lookAhead_)
    , release_(1 - std::exp(-1.0 / (releaseSeconds * rate)))
{
    // Values at n + p/4 from frames n-5 … n+6: a Hann-windowed sinc, scaled
    // to pass a constant unchanged.
    for (int phase = 1; phase <= 3; ++phase) {
        double sum = 0;
        std::array<double, taps> h {};
        for (int tap = 0; tap < taps; ++tap) {
            double t = phase / 4.0 - (tap - (reach - 1));
            double sinc = std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
            h[tap] = sinc * (0.5 + 0.5 * std::cos(std::numbers::pi * t / (reach + 0.5)));
            sum += h[tap];
        }
        for (int tap = 0; tap < taps; ++tap)
            interpolation_[phase - 1][tap] = static_cast<float>(h[tap] / sum);
    }
    reset();
}

void TruePeakLimiter::reset()
{
    base_ = written_ = next_ = produced_ = 0;
    input_.clear();
    finished_ = false;
    queueFrames_.clear();
    queueGains_.clear();
    queueHead_ = 0;
    // Smoothed minima are taken from L frames before the first frame, so
    // the first frames' averages see the look-ahead's minimum too.
    releasedBase_ = -lookAhead_;
    released_.clear();
    lastReleased_ = 1;
    windowSum_ = 0;
    output_.clear();
    outputRead_ = 0;
    deepestGain_ = 1;
}

float TruePeakLimiter::sample(int64_t frame, int channel) const
{
    if (frame < base_ || frame >= written_)
        return 0;
    return input_[static_cast<size_t>((frame - base_) * channels_ + channel)];
}

float TruePeakLimiter::neededGain(int64_t frame) const
{
    float peak = 0;
    for (int c = 0; c < channels_; ++c) {
        std::array<float, taps> around;
        for (int tap = 0; tap < taps; ++tap)
            around[tap] = sample(frame + tap - (reach - 1), c);
        peak = std::max(peak, std::fabs(around[reach - 1]));
        for (const auto& phase : interpolation_) {
            float value = 0;
            for (int tap = 0; tap < taps; ++tap)
                value += phase[tap] * around[tap];
            peak = std::max(peak, std::fabs(value));
        }
    }
    return peak > ceiling_ ? ceiling_ / peak : 1.0f;
}

void TruePeakLimiter::write(const float* frames, int32_t count)
{
    input_.insert(input_.end(), frames, frames + static_cast<int64_t>(count) * channels_);
    written_ += count;
    advance();
}

void TruePeakLimiter::finish()
{
    finished_ = true;
    advance();
}

void TruePeakLimiter::advance()
{
    // A frame's needed gain waits for the frames its estimate reaches; at
    // the end, frames past the input (silence) carry the stages through.
    int64_t last = finished_ ? written_ + lookAhead_ + halfWindow_ : written_ - reach;
    for (; next_ < last; ++next_)
        step(next_);
    dropConsumed();
}

void TruePeakLimiter::step(int64_t frame)
{
    // The minimum of the needed gains over frame-2L … frame, centred on frame-L.
    float needed = neededGain(frame);
    while (queueFrames_.size() > queueHead_ && queueGains_.back() >= needed) {
        queueFrames_.pop_back();
        queueGains_.pop_back();
    }
    queueFrames_.push_back(frame);
    queueGains_.push_back(needed);
    while (queueFrames_[queueHead_] < frame - 2 * lookAhead_)
        ++queueHead_;
    int64_t centre = frame - lookAhead_;
    float minimum = queueGains_[queueHead_];
    // Recovers slowly after a peak, never above the minimum.
    // In double: near 1 a float step of the recovery rounds away and the
    // gain would stay a little under 1 for ever.
    double released = std::min<double>(minimum, lastReleased_ + (1 - lastReleased_) * release_);
    lastReleased_ = released;
    released_.push_back(static_cast<float>(released));
    windowSum_ += released;
    // The average of the smoothed minima over gained-W … gained+W.
    int64_t gained = centre - halfWindow_;
    if (gained < 0)
        return;
    float gain = static_cast<float>(windowSum_ / (2 * halfWindow_ + 1));
    windowSum_ -= released_[static_cast<size_t>(gained - halfWindow_ - releasedBase_)];
    if (gained >= written_)
        return;
    deepestGain_ = std::min(deepestGain_, gain);
    for (int c = 0; c < channels_; ++c)
        output_.push_back(sample(gained, c) * gain);
    ++produced_;
}

void TruePeakLimiter::dropConsumed()
{
    // Keep what the estimate and the average still reach back to.
    int64_t keepFrom = std::max<int64_t>(0, produced_ - reach - 1);
    if (keepFrom - base_ > 16384) {
        input_.erase(input_.begin(), input_.begin() + (keepFrom - base_) * channels_);
        base_ = keepFrom;
    }
    int64_t keepReleased = produced_ - halfWindow_ - 1;
    if (keepReleased - releasedBase_ > 16384) {
        released_.erase(released_.begin(), released_.begin() + (keepReleased - releasedBase_));
        releasedBase_ = keepReleased;
    }
    if (queueHead_ > 4096) {
        queueFrames_.erase(queueFrames_.begin(), queueFrames_.begin() + static_cast<std::ptrdiff_t>(queueHead_));
        queueGains_.erase(queueGains_.begin(), queueGains_.begin() + static_cast<std::ptrdiff_t>(queueHead_));
        queueHead_ = 0;
    }
}

int32_t TruePeakLimiter::read(float* frames, int32_t count)
{
    size_t available = (output_.size() - outputRead_) / static_cast<size_t>(channels_);
    int32_t taken = static_cast<int32_t>(std::min<size_t>(available, static_cast<size_t>(count)));
    std::copy_n(output_.begin() + static_cast<std::ptrdiff_t>(outputRead_), taken * channels_, frames);
    outputRead_ += static_cast<size_t>(taken) * channels_;
    if (outputRead_ == output_.size()) {
        output_.clear();
        outputRead_ = 0;
    }
    return taken;
}
