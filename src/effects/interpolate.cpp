/*
 * link records the selection's length in frames and its first and last frames: it seeks to the
 * start, reads one frame, seeks one frame before the end, reads another, and seeks back to the
 * start. read then overwrites each processed channel with a straight line from the first value.
 * Example: length 4, first 0, last 1 gives 0, 0.25, 0.5 and 0.75, so the last value itself is
 * never written.
 */
#include "effects/interpolate.h"

#include "pipeline/transform_buffer.h"

constexpr EffectDescriptor interpolateDescriptor { "Интерполяция", Ofx::NotInChains, 1110, {},
    []() -> Ofx::Effect* { return new InterpolateEffect; } };

InterpolateEffect::InterpolateEffect()
    : ChannelEffect(interpolateDescriptor)
{
}

bool InterpolateEffect::link(Ofx::Transform* from)
{
    if (!ChannelEffect::link(from) || !from || channelCount < 1 || channelCount > 2)
        return false;
    const double start = from->startTime(), end = from->endTime();
    length_ = static_cast<int64_t>((end - start) * sampleRate + 0.5);
    if (length_ == 0)
        length_ = 1;
    float frame[2] {};
    if (!from->seek(start) || readFully(*from, frame, 1) != 1)
        return false;
    // In mono the second slot holds 0 and is never used.
    first_ = { frame[0], channelCount > 1 ? frame[1] : 0.0f };
    if (!from->seek(end - 1.0 / sampleRate) || readFully(*from, frame, 1) != 1)
        return false;
    last_ = { frame[0], channelCount > 1 ? frame[1] : 0.0f };
    frame_ = 0;
    return from->seek(start);
}

void InterpolateEffect::reset()
{
    frame_ = 0;
    ChannelEffect::reset();
}

bool InterpolateEffect::seek(double seconds)
{
    if (!source || !source->seek(seconds))
        return false;
    frame_ = static_cast<int64_t>((seconds - source->startTime()) * sampleRate + 0.5);
    return true;
}

int32_t InterpolateEffect::read(float* buffer, int32_t count)
{
    int32_t got = source->read(buffer, count);
    if (got <= 0)
        return got;
    const int channels = channelCount;
    const double length = static_cast<double>(length_);
    for (int c = 0; c < channels; ++c) {
        if (!(c == 0 ? processLeft_ : processRight_))
            continue;
        const double first = first_[c];
        const double span = static_cast<double>(last_[c]) - first;
        for (int32_t i = 0; i < got; ++i)
            buffer[static_cast<int64_t>(i) * channels + c]
                = static_cast<float>(first + static_cast<double>(frame_ + i) * span / length);
    }
    frame_ += got;
    return got;
}
