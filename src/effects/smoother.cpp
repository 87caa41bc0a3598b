/*
 * Smooths the selected channels with a running mean over the last length samples, scaled by the
 * volume. Each channel keeps a ring of recent input and a running sum, so an output sample costs
 * one subtraction and one addition. read smooths what the source gives, under the lock.
 * setSettings rebuilds the sums from the ring so a new length starts from the right window, and
 * reset empties rings, sums and index.
 */
#include "effects/smoother.h"

#include "effects/settings_block.h"

#include <algorithm>
#include <cmath>

namespace {

using Settings = SmootherEffect::Settings;

constexpr SettingsField smootherFields[] = {
    numberField<&Settings::length>("length", SmootherEffect::shortest, SmootherEffect::longest, "2", "samples"),
    numberField<&Settings::volume>(
        "volume", SmootherEffect::quietestGain, SmootherEffect::loudestGain, "1", "gain"),
};

} // namespace

constexpr EffectDescriptor smootherDescriptor { "Сглаживание", Ofx::HasSettings, 1260, smootherFields,
    []() -> Ofx::Effect* { return new SmootherEffect; } };

SmootherEffect::SmootherEffect()
    : ChannelEffect(smootherDescriptor)
{
}

void SmootherEffect::reset()
{
    {
        std::lock_guard hold(lock_);
        rings_ = {};
        sums_ = {};
        write_ = 0;
    }
    ChannelEffect::reset();
}

double SmootherEffect::position()
{
    const int32_t length = settings().length;
    // Moves the source position back by length samples' worth of seconds, never below 0; at 44100
    // frames a second and length 2 that is about 45 microseconds.
    return std::max(0.0, source->position() - static_cast<double>(length) / sampleRate);
}

template <int Channels> void SmootherEffect::smooth(float* buffer, int32_t frames, bool left, bool right)
{
    const int32_t n = std::clamp(settings_.length, 1, ringSize);
    const double gain = settings_.volume / n;
    for (int c = 0; c < Channels; ++c) {
        if (!(c == 0 ? left : right))
            continue;
        float* ring = rings_[c].data();
        double sum = sums_[c];
        int32_t p = write_;
        // The sample leaving the window sits n places behind the write index, wrapped: with write_
        // 1 and n 3 it is slot 98. With n equal to ringSize it is the slot about to be
        // overwritten, so it is read before ring[p] is written.
        int32_t oldest = (p - n + ringSize) % ringSize;
        for (int32_t i = 0; i < frames; ++i) {
            float& sample = buffer[static_cast<int64_t>(i) * Channels + c];
            sum = sum - ring[oldest] + sample;
            ring[p] = sample;
            sample = static_cast<float>(gain * sum);
            if (++p == ringSize)
                p = 0;
            if (++oldest == ringSize)
                oldest = 0;
        }
        sums_[c] = sum;
    }
    // One index serves both channels, so it advances once per call even for a skipped channel.
    write_ = static_cast<int32_t>((write_ + static_cast<int64_t>(frames)) % ringSize);
}

int32_t SmootherEffect::read(float* buffer, int32_t count)
{
    int32_t got = source->read(buffer, count);
    if (got <= 0)
        return got;
    std::lock_guard hold(lock_);
    if (channelCount == 1)
        smooth<1>(buffer, got, processLeft_, false);
    else
        smooth<2>(buffer, got, processLeft_, processRight_);
    return got;
}

SmootherEffect::Settings SmootherEffect::settings() const
{
    std::lock_guard hold(lock_);
    return settings_;
}

void SmootherEffect::recomputeSums()
{
    // A new length changes which sample leaves next, so each sum is rebuilt from the n slots just
    // before write_: length 5 with write_ 3 sums slots 2, 1, 0, 99 and 98.
    const int32_t n = std::clamp(settings_.length, 1, ringSize);
    for (int c = 0; c < 2; ++c) {
        double sum = 0;
        for (int32_t i = 1; i <= n; ++i)
            sum += rings_[c][(write_ - i + ringSize) % ringSize];
        sums_[c] = sum;
    }
}

void SmootherEffect::setSettings(const Settings& settings)
{
    std::lock_guard hold(lock_);
    settings_ = settings;
    recomputeSums();
}

bool SmootherEffect::WriteConfig(Obase::ConfigWrite& stream)
{
    writeSettings(smootherDescriptor, settings(), stream);
    return true;
}

// Each field is taken as it is read, held to the page's range.
bool SmootherEffect::ReadConfig(Obase::ConfigRead& stream)
{
    Settings read = settings();
    return readOrRaise(readSettingsByField(smootherDescriptor.settings, stream, &read, [&](int) {
        setSettings(read);
        return true;
    }));
}
