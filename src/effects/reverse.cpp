/*
 * Plays its source backwards by walking a frame cursor from the source's end towards its start.
 * Each read seeks the source to the start of the next block down, reads it forwards and swaps its
 * frames end for end. link and reset put the cursor at the end frame. seek and position mirror
 * times about the source's middle, so time t outside maps to start + end - t inside.
 */
#include "effects/reverse.h"

#include "pipeline/transform_buffer.h"

#include <algorithm>

constexpr EffectDescriptor reverseDescriptor { "Реверс", Ofx::NotInChains | Ofx::FollowsShape | Ofx::ShiftsTime, 1240,
    {}, []() -> Ofx::Effect* { return new ReverseEffect; } };

ReverseEffect::ReverseEffect()
    : ChannelEffect(reverseDescriptor)
{
}

bool ReverseEffect::link(Ofx::Transform* from)
{
    if (!ChannelEffect::link(from) || !from)
        return false;
    double end = from->endTime();
    if (!from->seek(end - 1.0 / sampleRate))
        return false;
    readPosition_ = frameAt(end);
    return true;
}

void ReverseEffect::reset()
{
    ChannelEffect::reset();
    readPosition_ = frameAt(source ? source->endTime() : 0.0);
}

double ReverseEffect::position()
{
    return source->startTime() + source->endTime() - static_cast<double>(readPosition_) / sampleRate;
}

int32_t ReverseEffect::read(float* buffer, int32_t count)
{
    int64_t start = frameAt(source->startTime());
    // Takes count frames, or only the frames left above the start frame: with the cursor at 100
    // and start 0, a read of 256 gives 100.
    int64_t wanted = readPosition_ - count < start ? readPosition_ - start : count;
    if (wanted < 1)
        return 0;
    readPosition_ -= wanted;
    if (!source->seek(static_cast<double>(readPosition_) / sampleRate))
        return -5;
    int32_t got = readFully(*source, buffer, static_cast<int32_t>(wanted));
    if (got <= 0)
        return got;
    // Whole frames change places: the command keeps an unselected channel
    // by taking it from the document again after the effect.
    int channels = channelCount;
    for (int32_t front = 0, back = got - 1; front < back; ++front, --back)
        std::swap_ranges(buffer + front * channels, buffer + (front + 1) * channels, buffer + back * channels);
    return got;
}

bool ReverseEffect::seek(double seconds)
{
    double mirrored = source->startTime() + source->endTime() - seconds;
    if (!source->seek(mirrored))
        return false;
    readPosition_ = frameAt(mirrored);
    return true;
}
