/*
 * FadeEffect serves both fade in and fade out; the two descriptors differ only in name and default
 * ends, and each constructs its own class. link turns the source's span into a frame count. read
 * works out, for each frame, a level on the straight line from `from` to `to` over that count,
 * converts it to a gain, and multiplies the processed channels by it. seek and reset move frame_
 * so the curve stays tied to the frame's place in the selection. Settings pass through
 * LockedSettings, so read works on a copy taken once per call.
 */
#include "effects/fade.h"

#include "effects/settings_block.h"

#include <algorithm>
#include <cmath>

namespace {

using Settings = FadeEffect::Settings;

// The levels are gains 0 to 1, or -160 to 0 dB while logarithmic (field 2).
constexpr double quietestLevelDb = -160.0;
constexpr int logarithmicField = 2;
constexpr SettingsField fadeInFields[] = {
    switchedField<&Settings::from>("from", 0, 1, "0", logarithmicField, quietestLevelDb, 0, "gain or dB"),
    switchedField<&Settings::to>("to", 0, 1, "1", logarithmicField, quietestLevelDb, 0, "gain or dB"),
    switchField<&Settings::logarithmic>("logarithmic", "0"),
};
// These are the fade-in fields with the default ends swapped; they match the defaults that
// FadeOutEffect's constructor passes.
constexpr SettingsField fadeOutFields[] = {
    switchedField<&Settings::from>("from", 0, 1, "1", logarithmicField, quietestLevelDb, 0, "gain or dB"),
    switchedField<&Settings::to>("to", 0, 1, "0", logarithmicField, quietestLevelDb, 0, "gain or dB"),
    switchField<&Settings::logarithmic>("logarithmic", "0"),
};

} // namespace

constexpr EffectDescriptor fadeInDescriptor { "Нарастание", Ofx::HasSettings | Ofx::FollowsShape, 1080,
    fadeInFields, []() -> Ofx::Effect* { return new FadeEffect; } };
constexpr EffectDescriptor fadeOutDescriptor { "Затухание", Ofx::HasSettings | Ofx::FollowsShape, 1090,
    fadeOutFields, []() -> Ofx::Effect* { return new FadeOutEffect; } };

FadeEffect::FadeEffect()
    : FadeEffect(fadeInDescriptor, { 0.0, 1.0, 0 })
{
}

FadeEffect::FadeEffect(const EffectDescriptor& descriptor, Settings defaults)
    : ChannelEffect(descriptor)
    , settings_(defaults)
{
}

FadeOutEffect::FadeOutEffect()
    : FadeEffect(fadeOutDescriptor, { 1.0, 0.0, 0 })
{
}

bool FadeEffect::link(Ofx::Transform* from)
{
    if (!ChannelEffect::link(from) || !from)
        return false;
    // The span is rounded to the nearest frame. A span that rounds to zero becomes 1, so read
    // never divides by zero.
    length_ = static_cast<int64_t>((from->endTime() - from->startTime()) * sampleRate + 0.5);
    if (length_ == 0)
        length_ = 1;
    return true;
}

void FadeEffect::reset()
{
    frame_ = 0;
    ChannelEffect::reset();
}

bool FadeEffect::seek(double seconds)
{
    if (!source || !source->seek(seconds))
        return false;
    // The frame index is measured from the source's start, so a later read resumes the curve where
    // that time falls in the selection.
    frame_ = static_cast<int64_t>((seconds - source->startTime()) * sampleRate + 0.5);
    return true;
}

int32_t FadeEffect::read(float* buffer, int32_t count)
{
    int32_t got = source->read(buffer, count);
    // An end of data or an error count passes through untouched, and frame_ stays where it is.
    if (got <= 0)
        return got;
    const Settings settings = this->settings();
    const double span = settings.to - settings.from;
    const double length = static_cast<double>(length_);
    const int channels = channelCount;
    // The gains of a run of frames first, then plain loops over the samples,
    // so that neither the gains nor the products wait on each other.
    constexpr int32_t run = 1024;
    double levels[run];
    float gains[run];
    for (int32_t done = 0; done < got; done += run) {
        const int32_t frames = std::min(run, got - done);
        const double first = static_cast<double>(frame_ + done);
        for (int32_t i = 0; i < frames; ++i)
            levels[i] = settings.from + (first + i) * span / length;
        if (settings.logarithmic)
            for (int32_t i = 0; i < frames; ++i)
                gains[i] = static_cast<float>(std::pow(10.0, levels[i] * 0.05));
        else
            for (int32_t i = 0; i < frames; ++i)
                gains[i] = static_cast<float>(levels[i]);
        float* samples = buffer + static_cast<int64_t>(done) * channels;
        if (channels == 2 && processLeft_ && processRight_) {
            for (int32_t i = 0; i < frames; ++i) {
                samples[2 * i] *= gains[i];
                samples[2 * i + 1] *= gains[i];
            }
            continue;
        }
        if (processLeft_)
            for (int32_t i = 0; i < frames; ++i)
                samples[i * channels] *= gains[i];
        if (processRight_)
            for (int32_t i = 0; i < frames; ++i)
                samples[i * channels + 1] *= gains[i];
    }
    // frame_ advances by the frames actually read, so the next call continues the curve.
    frame_ += got;
    return got;
}

bool FadeEffect::WriteConfig(Obase::ConfigWrite& stream)
{
    writeSettings(*descriptor(), settings(), stream);
    return true;
}

// The whole record is read before anything is applied: the range of both
// levels depends on the curve byte at its end.
bool FadeEffect::ReadConfig(Obase::ConfigRead& stream)
{
    // The page's level box: -160 to 0 dB, or the gains 0 to 1.
    Settings read {};
    // Settings are applied only after a successful read; on failure the current ones stay.
    if (!readHeldSettings(*descriptor(), stream, read, ShortBlock::Raised))
        return false;
    setSettings(read);
    return true;
}
