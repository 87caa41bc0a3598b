/*
 * Reads the chain's source and a second owned input in step and combines them frame by frame,
 * either replacing one channel, mixing at a volume, or crossfading with curve weights. Each read
 * pulls a block from the source first, then asks readFully for exactly as many frames from the
 * second input; a shorter second result marks where that input has ended. Link sets the channel
 * mask from the second input and calls updateLeftRight, which sets the left_ and right_ flags that
 * read consults. The crossfade keeps a frame counter across reads that only its own reset rewinds.
 */
#include "pipeline/second_input_transforms.h"

#include <algorithm>
#include <cmath>

void SecondInputTransform::reset()
{
    Transform::reset();
    // Both inputs are rewound so they start together again.
    if (second_)
        second_->reset();
}

int32_t TransformReplaceChannel::read(float* buffer, int32_t count)
{
    // The source is read straight into the output buffer, and the chosen channel is then
    // overwritten in place.
    int32_t got = source->read(buffer, count);
    if (got <= 0)
        return got;
    // block_ receives the second input's interleaved frames, with its own channel count.
    int32_t second = readFully(*second_, block_.data(), got);
    if (second < 0)
        return second;
    int channels = channelCount;
    // For example, mask 2 writes channel 1 (right), and masks 1 or 3 write channel 0 (left).
    int channel = mask == 2 ? 1 : 0;
    // A mono source has no channel 1, so the source frames pass through unchanged.
    if (channel >= channels)
        return got;
    int secondChannels = second_->channels();
    // This clamps to the second input's last channel: a mono second input feeds channel 1 from its
    // only channel 0.
    int from = std::min(channel, secondChannels - 1);
    const float* samples = block_.data();
    for (int32_t i = 0; i < second; ++i)
        buffer[i * channels + channel] = samples[i * secondChannels + from];
    // Frames that the second input no longer covers get silence in that channel.
    for (int32_t i = second; i < got; ++i)
        buffer[i * channels + channel] = 0.0f;
    return got;
}

bool TransformReplaceUnusedChannel::link(Ofx::Transform* from)
{
    TransformReplaceChannel::link(from);
    // A second input selecting only the left channel (mask 1) makes this replace the right (mask
    // 2); any other mask replaces the left.
    mask = second_->channelMask() == 1 ? 2 : 1;
    updateLeftRight();
    return true;
}

bool TransformMix::link(Ofx::Transform* from)
{
    TransformLeftRight::link(from);
    mask = second_->channelMask();
    updateLeftRight();
    return true;
}

int32_t TransformMix::read(float* buffer, int32_t count)
{
    float* first = block_.data();
    int32_t got = source->read(first, count);
    if (got <= 0)
        return got;
    int32_t second = readFully(*second_, buffer, got);
    if (second < 0)
        return second;
    int channels = channelCount;
    float volume = volume_;
    if (channels == 1 || (left_ && right_)) {
        // The sample counts are widened to 64 bits so that frames × channels cannot overflow
        // int32.
        int64_t mixed = static_cast<int64_t>(second) * channels;
        int64_t total = static_cast<int64_t>(got) * channels;
        for (int64_t i = 0; i < mixed; ++i)
            buffer[i] += volume * first[i];
        for (int64_t i = mixed; i < total; ++i)
            buffer[i] = volume * first[i];
        return got;
    }
    // Only one channel is selected here: it gets the mix while the second input lasts, and after
    // that the other channel is zeroed.
    int selected = right_ ? 1 : 0;
    int other = 1 - selected;
    for (int32_t i = 0; i < second; ++i)
        buffer[2 * i + selected] += volume * first[2 * i + selected];
    for (int32_t i = second; i < got; ++i) {
        buffer[2 * i + selected] = volume * first[2 * i + selected];
        buffer[2 * i + other] = 0.0f;
    }
    return got;
}

double crossfadeWeight(int32_t curve, double x)
{
    switch (curve) {
    case CurveLinear:
        return x;
    case CurveLogarithmic:
        // This maps 0 to 0 and 1 to 1 but rises slowly at first; for example x = 0.5 gives (3.162
        // − 1) / 9 ≈ 0.24.
        return (std::pow(10.0, x) - 1.0) / 9.0;
    default:
        return 1.0;
    }
}

bool TransformCrossfade::link(Ofx::Transform* from)
{
    TransformLeftRight::link(from);
    // The fade spans the second input's time range when direction_ is set, otherwise the source's;
    // with no source the length is 0 and read treats the fade as complete.
    Ofx::Transform* measured = direction_ ? second_.get() : from;
    // For example, a 2 s span at 44100 Hz gives 88200 frames.
    fadeLength_ = measured ? static_cast<int64_t>((measured->endTime() - measured->startTime()) * sampleRate + 0.5) : 0;
    frame_ = 0;
    mask = second_->channelMask();
    updateLeftRight();
    return true;
}

int32_t TransformCrossfade::read(float* buffer, int32_t count)
{
    float* first = block_.data();
    int32_t got = source->read(first, count);
    if (got <= 0)
        return got;
    int32_t second = readFully(*second_, buffer, got);
    // Output stops with the shorter stream, and any extra source frames read in this block are
    // dropped.
    if (second <= 0)
        return second;
    int channels = channelCount;
    bool writeLeft = channels == 1 || left_;
    bool writeRight = channels > 1 && right_;
    int32_t firstCurve = direction_ ? fadeInCurve_ : fadeOutCurve_;
    int32_t secondCurve = direction_ ? fadeOutCurve_ : fadeInCurve_;
    double length = static_cast<double>(fadeLength_);
    for (int32_t i = 0; i < second; ++i) {
        // Past the fade's end (or with no length at all) the fade is complete.
        double faded = length > 0 ? std::min(1.0, static_cast<double>(frame_) / length) : 1.0;
        double remaining = 1.0 - faded;
        // For example, with linear curves, length 100, frame_ 25 and direction_ false, the source
        // weight is 0.75 and the second input's is 0.25.
        auto firstWeight = static_cast<float>(crossfadeWeight(firstCurve, direction_ ? faded : remaining));
        auto secondWeight = static_cast<float>(crossfadeWeight(secondCurve, direction_ ? remaining : faded));
        float* out = buffer + i * channels;
        const float* in = first + i * channels;
        // Unselected channels keep the second input's samples untouched.
        if (writeLeft)
            out[0] = in[0] * firstWeight + out[0] * secondWeight;
        if (writeRight)
            out[1] = in[1] * firstWeight + out[1] * secondWeight;
        ++frame_;
    }
    return second;
}
