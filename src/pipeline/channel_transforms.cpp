/*
 * In-place block transforms over interleaved float frames: each read pulls a block from source,
 * then reverses it, widens mono to stereo, combines or averages the stereo channels, or scales by
 * gain, and returns the source's frame count. Links that need a mono or stereo source refuse any
 * other, and those that change the frame width set channelCount after the base link.
 * TransformLeftRight turns mask and channelCount into left_ and right_, recomputed whenever either
 * changes.
 */
#include "pipeline/channel_transforms.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

bool TransformLeftRight::link(Ofx::Transform* from)
{
    bool linked = Transform::link(from);
    // The base link may bring a new mask or channel count, so the flags are recomputed after it.
    updateLeftRight();
    return linked;
}

void TransformLeftRight::setChannels(int32_t channelMask, int32_t channels)
{
    mask = channelMask;
    channelCount = channels;
    updateLeftRight();
}

void TransformLeftRight::updateLeftRight()
{
    left_ = (mask & 1) != 0;
    // Right needs a second channel: mask 3 with one channel gives left_ true, right_ false.
    right_ = (mask & 2) != 0 && channelCount > 1;
}

int32_t TransformReverse::read(float* buffer, int32_t count)
{
    int32_t got = source->read(buffer, count);
    if (got <= 0)
        return got;
    int channels = channelCount;
    // Mono, or both channels selected, swaps whole frames; for stereo with got 4, frames 0↔3 and
    // 1↔2 trade places.
    if (channels == 1 || (left_ && right_)) {
        for (int32_t i = 0, j = got - 1; i < j; ++i, --j)
            std::swap_ranges(buffer + i * channels, buffer + (i + 1) * channels, buffer + j * channels);
    } else {
        // Only the selected channel moves: with right_ and got 4, samples 1↔7 and 3↔5 swap and the
        // left samples stay put.
        int channel = right_ ? 1 : 0;
        for (int32_t i = 0, j = got - 1; i < j; ++i, --j)
            std::swap(buffer[i * channels + channel], buffer[j * channels + channel]);
    }
    return got;
}

bool TransformToStereo::link(Ofx::Transform* from)
{
    if (!from || from->channels() != 1)
        return false;
    Transform::link(from);
    // The output is two channels wide, so a reader's buffer must hold 2 × count floats although
    // the source fills only count.
    channelCount = 2;
    return true;
}

int32_t TransformToStereo::read(float* buffer, int32_t count)
{
    int32_t got = source->read(buffer, count);
    // Backwards, so that no mono sample is overwritten before it is spread.
    for (int32_t i = got - 1; i >= 0; --i) {
        float sample = buffer[i];
        buffer[2 * i] = sample;
        buffer[2 * i + 1] = sample;
    }
    return got;
}

namespace {

template <int32_t Mode> inline float combined(float left, float right)
{
    if constexpr (Mode == CombineLeft)
        return left;
    else if constexpr (Mode == CombineRight)
        return right;
    else if constexpr (Mode == CombineAverage)
        return (left + right) * 0.5f;
    else if constexpr (Mode == CombineSum)
        return left + right;
    else if constexpr (Mode == CombineLeftMinusRight)
        return left - right;
    else if constexpr (Mode == CombineRightMinusLeft)
        return right - left;
    else if constexpr (Mode == CombineNegatedLeft)
        return -left;
    else if constexpr (Mode == CombineNegatedRight)
        return -right;
    else {
        // Geometric mean keeping the shared sign: 4 and 9 give 6, −4 and −9 give −6, and mixed
        // signs or a zero give 0.
        if (left > 0 && right > 0)
            return std::sqrt(left * right);
        if (left < 0 && right < 0)
            return -std::sqrt(left * right);
        return 0.0f;
    }
}

// One channel (0 or 1) of every frame from the frame's L and R, both read
// before either output is written.
template <int32_t Mode> void combineInto(float* frames, int32_t frameCount, int channel)
{
    for (int32_t i = 0; i < frameCount; ++i)
        frames[2 * i + channel] = combined<Mode>(frames[2 * i], frames[2 * i + 1]);
}

template <int32_t LeftMode, int32_t RightMode> void combinePair(float* frames, int32_t frameCount)
{
    for (int32_t i = 0; i < frameCount; ++i) {
        // Both inputs are read before either output is written, so a pair such as Right/Left works
        // in one pass.
        float left = frames[2 * i];
        float right = frames[2 * i + 1];
        frames[2 * i] = combined<LeftMode>(left, right);
        frames[2 * i + 1] = combined<RightMode>(left, right);
    }
}

using CombineOne = void (*)(float*, int32_t, int);

template <size_t... Modes> constexpr auto combineTable(std::index_sequence<Modes...>)
{
    return std::array<CombineOne, sizeof...(Modes)> { &combineInto<static_cast<int32_t>(Modes)>... };
}

} // namespace

void combineChannels(float* frames, int32_t frameCount, int32_t leftMode, int32_t rightMode)
{
    // The common pairs get a loop of their own; any other pair is done one
    // output channel at a time, saving the channel that the first pass
    // overwrites so the second still sees the input.
    if (leftMode == CombineAverage && rightMode == CombineAverage)
        return combinePair<CombineAverage, CombineAverage>(frames, frameCount);
    if (leftMode == CombineRight && rightMode == CombineLeft)
        return combinePair<CombineRight, CombineLeft>(frames, frameCount);
    static constexpr auto table = combineTable(std::make_index_sequence<9>());
    // A mode outside 0 to 8 leaves its channel untouched; with both out of range the block stays
    // as read.
    bool leftValid = leftMode >= 0 && leftMode <= 8;
    bool rightValid = rightMode >= 0 && rightMode <= 8;
    if (!leftValid && !rightValid)
        return;
    // With one channel changing, combineInto alone is enough, as it reads each frame's L and R
    // before writing one of them.
    if (!rightValid)
        return table[leftMode](frames, frameCount, 0);
    if (!leftValid)
        return table[rightMode](frames, frameCount, 1);
    // Both change: write the right output into a block of its own first.
    float right[4096];
    // Pieces of at most 4096 frames keep the saved right channel within the stack array.
    for (int32_t done = 0; done < frameCount; done += 4096) {
        int32_t piece = std::min<int32_t>(4096, frameCount - done);
        float* block = frames + 2 * static_cast<int64_t>(done);
        for (int32_t i = 0; i < piece; ++i)
            right[i] = block[2 * i + 1];
        table[rightMode](block, piece, 1);
        for (int32_t i = 0; i < piece; ++i)
            std::swap(right[i], block[2 * i + 1]);
        table[leftMode](block, piece, 0);
        for (int32_t i = 0; i < piece; ++i)
            block[2 * i + 1] = right[i];
    }
}

bool TransformChannelCombine::link(Ofx::Transform* from)
{
    if (!from || from->channels() != 2)
        return false;
    return Transform::link(from);
}

int32_t TransformChannelCombine::read(float* buffer, int32_t count)
{
    int32_t got = source->read(buffer, count);
    if (got > 0)
        combineChannels(buffer, got, leftMode_, rightMode_);
    return got;
}

bool TransformToMono::link(Ofx::Transform* from)
{
    if (!TransformChannelCombine::link(from))
        return false;
    // Set after the stereo check and base link, so the output reports one channel.
    channelCount = 1;
    return true;
}

int32_t TransformToMono::read(float* buffer, int32_t count)
{
    int32_t got = source->read(buffer, count);
    // Frame i is written at i, never past 2i, so each pair is read before it can be overwritten: i
    // 1 reads 2 and 3, writes 1.
    for (int32_t i = 0; i < got; ++i)
        buffer[i] = (buffer[2 * i] + buffer[2 * i + 1]) * 0.5f;
    return got;
}

void scaleSamples(float* samples, int64_t count, float gain)
{
    for (int64_t i = 0; i < count; ++i)
        samples[i] *= gain;
}

void scaleChannel(float* frames, int32_t frameCount, int channels, int channel, float gain)
{
    for (int32_t i = 0; i < frameCount; ++i)
        frames[i * channels + channel] *= gain;
}

void TransformVolume::applyVolume(float* buffer, int32_t frames) const
{
    // Each gain is loaded once per block, but in two separate loads, so a setGains between them
    // can pair a new left with an old right for one block.
    const float left = leftGain_.load(std::memory_order_relaxed);
    const float right = rightGain_.load(std::memory_order_relaxed);
    int channels = channelCount;
    // A mask of 2 scales only channel 1 with the right gain; any other mask but −1 scales channel
    // 0 with the left gain.
    if (mask != -1) {
        if (channels < 2 && mask == 2)
            return; // a mono stream has no right channel
        if (mask == 2)
            scaleChannel(buffer, frames, channels, 1, right);
        else
            scaleChannel(buffer, frames, channels, 0, left);
    } else if (left != right && channels > 1) {
        for (int32_t i = 0; i < frames; ++i) {
            buffer[2 * i] *= left;
            buffer[2 * i + 1] *= right;
        }
    } else {
        // Equal gains, or a mono stream, need one gain over every sample; mono uses the left gain.
        scaleSamples(buffer, static_cast<int64_t>(frames) * channels, left);
    }
}

int32_t TransformVolume::read(float* buffer, int32_t count)
{
    int32_t got = source->read(buffer, count);
    if (got > 0)
        applyVolume(buffer, got);
    return got;
}
