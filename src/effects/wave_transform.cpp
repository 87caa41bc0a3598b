/*
 * Generates periodic waveforms. value maps a phase in cycles to one of five shapes. read writes
 * f(frequency × t) into the left and right slots of each frame; t advances by 1 / sampleRate per
 * frame and is carried across calls in time_. link takes the rate and channels from a source when
 * there is one and restarts time, and setFormat supplies them when there is none.
 */
#include "effects/wave_transform.h"

#include <cmath>
#include <numbers>

double TransformWave::value(Function function, double x)
{
    switch (function) {
    case Sine:
        return std::sin(2 * std::numbers::pi * x);
    case Triangle:
        // With x = 0, fmod gives 0 and the result is 1 − 2 = −1; with x = 0.25, 1 − 2 × 0.5 = 0;
        // with x = 0.5, 1 − 0 = 1.
        return 1 - 2 * std::abs(1 - std::fmod(2 * x, 2.0));
    case Square:
        // With x = 0.25, floor(0.5) = 0 gives 0; with x = 0.75, floor(1.5) = 1 gives 1.
        return std::fmod(std::floor(2 * x), 2.0);
    case UnipolarSine:
        return (std::sin(2 * std::numbers::pi * x) + 1) / 2;
    case UnipolarTriangle:
        return std::abs(1 - std::fmod(2 * x, 2.0));
    }
    // Reached only for a number outside the enumeration, which gives silence.
    return 0;
}

bool TransformWave::link(Ofx::Transform* from)
{
    if (from)
        TransformLeftRight::link(from);
    time_ = 0;
    // Without a source, success depends on setFormat having given a rate.
    return sampleRate > 0;
}

void TransformWave::setFormat(int32_t rate, int32_t channelMask, int32_t channels)
{
    sampleRate = rate;
    setChannels(channelMask, channels);
}

namespace {

template <typename Wave>
double fill(float* buffer, int32_t count, int channels, bool left, bool right, double t, double step, double frequency,
    Wave wave)
{
    for (int32_t i = 0; i < count; ++i) {
        const auto v = static_cast<float>(wave(frequency * t));
        // The 64-bit offset keeps i × channels from overflowing on long blocks.
        float* frame = buffer + static_cast<int64_t>(i) * channels;
        if (left)
            frame[0] = v;
        if (right)
            frame[1] = v;
        t += step;
    }
    return t;
}

} // namespace

int32_t TransformWave::read(float* buffer, int32_t count)
{
    // An empty request returns 0 without advancing time.
    if (count < 1)
        return 0;
    const double step = 1.0 / sampleRate;
    const double frequency = this->frequency();
    const int channels = channelCount;
    const bool left = left_;
    // A mono buffer only ever gets frame[0]; slots of channels that are not selected are left
    // untouched.
    const bool right = channels > 1 && right_;
    // One loop per function, chosen once per block.
    switch (function()) {
    case Sine:
        time_ = fill(
            buffer, count, channels, left, right, time_, step, frequency, [](double x) { return value(Sine, x); });
        break;
    case Triangle:
        time_ = fill(
            buffer, count, channels, left, right, time_, step, frequency, [](double x) { return value(Triangle, x); });
        break;
    case Square:
        time_ = fill(
            buffer, count, channels, left, right, time_, step, frequency, [](double x) { return value(Square, x); });
        break;
    case UnipolarSine:
        time_ = fill(buffer, count, channels, left, right, time_, step, frequency,
            [](double x) { return value(UnipolarSine, x); });
        break;
    case UnipolarTriangle:
        time_ = fill(buffer, count, channels, left, right, time_, step, frequency,
            [](double x) { return value(UnipolarTriangle, x); });
        break;
    }
    return count;
}
