#include "effects/fade.h"

#include "effects/builtin_effects.h"

#include <algorithm>
#include <cmath>

// The record as stored: two doubles and a byte, packed (17 bytes).
static_assert(sizeof(double) * 2 + 1 == 17);

constexpr double quietestLevelDb = -160.0;

FadeEffect::FadeEffect() : FadeEffect(BuiltinEffect::fadeIn.name, BuiltinEffect::fadeIn.flags, {0.0, 1.0, 0}) {}

FadeEffect::FadeEffect(const char* name, int flags, Settings defaults) : OVEffectStereo(name, flags), settings_(defaults)
{
}

FadeOutEffect::FadeOutEffect() : FadeEffect(BuiltinEffect::fadeOut.name, BuiltinEffect::fadeOut.flags, {1.0, 0.0, 0})
{
}

bool FadeEffect::link(Ofx::Transform* from)
{
    if (!OVEffectStereo::link(from) || !from)
        return false;
    length_ = static_cast<int64_t>((from->endTime() - from->startTime()) * sampleRate + 0.5);
    if (length_ == 0)
        length_ = 1;
    return true;
}

void FadeEffect::reset()
{
    frame_ = 0;
    OVEffectStereo::reset();
}

bool FadeEffect::seek(double seconds)
{
    if (!source || !source->seek(seconds))
        return false;
    frame_ = static_cast<int64_t>((seconds - source->startTime()) * sampleRate + 0.5);
    return true;
}

float FadeEffect::gainAt(int64_t frame) const
{
    double level = settings_.from + static_cast<double>(frame) * (settings_.to - settings_.from) / length_;
    return static_cast<float>(settings_.logarithmic ? std::pow(10.0, level * 0.05) : level);
}

int32_t FadeEffect::read(float* buffer, int32_t count)
{
    int32_t got = source->read(buffer, count);
    int channels = channelCount;
    for (int32_t i = 0; i < got; ++i, ++frame_) {
        float gain = gainAt(frame_);
        if (processLeft_)
            buffer[i * channels] *= gain;
        if (processRight_)
            buffer[i * channels + 1] *= gain;
    }
    return got;
}

bool FadeEffect::WriteConfig(Obase::ConfigWrite& stream)
{
    if (!stream.writeData(&settings_.from, 8) || !stream.writeData(&settings_.to, 8)
        || !stream.writeData(&settings_.logarithmic, 1))
        throw Obase::ConfigException();
    return true;
}

// The whole record is read before anything is applied: the range of both
// levels depends on the curve byte at its end.
bool FadeEffect::ReadConfig(Obase::ConfigRead& stream)
{
    Settings read{};
    if (!stream.readData(&read.from, 8) || !stream.readData(&read.to, 8) || !stream.readData(&read.logarithmic, 1))
        throw Obase::ConfigException();
    if (!std::isfinite(read.from) || !std::isfinite(read.to))
        return false;
    read.logarithmic = read.logarithmic != 0;
    // The page's level box: -160 to 0 dB, or the gains 0 to 1.
    double lowest = read.logarithmic ? quietestLevelDb : 0.0;
    double highest = read.logarithmic ? 0.0 : 1.0;
    read.from = std::clamp(read.from, lowest, highest);
    read.to = std::clamp(read.to, lowest, highest);
    settings_ = read;
    return true;
}
