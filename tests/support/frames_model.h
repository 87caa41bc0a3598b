/*
 * Models audio as plain interleaved floats: `Frames` pairs a channel count with a sample vector.
 * The helpers compute the expected result of a read directly: a slice, one channel, a mono copied
 * to both sides, a stereo averaged to mono, or two monos joined into stereo. `fill` and `readAll`
 * move `Frames` into and out of a `Region`.
 */
#pragma once

#include "storage/region.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

// The plain array model the region and edit-list code is checked against:
// interleaved frames in a vector, and the channel conversions done directly.
struct Frames {
    int channels = 1;
    std::vector<float> samples;

    // Any trailing samples short of a full frame are dropped by the integer division.
    int64_t length() const { return static_cast<int64_t>(samples.size()) / channels; }
    // Compares the channel count and every sample with exact float equality.
    bool operator==(const Frames&) const = default;
};

// Samples are drawn uniformly from [-1, 1).
inline Frames randomFrames(int channels, int64_t length, std::mt19937& random)
{
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    Frames frames{channels, std::vector<float>(static_cast<size_t>(length * channels))};
    for (float& value : frames.samples)
        value = sample(random);
    return frames;
}

// `start` and `count` are in frames. For a stereo source, start 3 and count 2 take samples 6 to 9.
inline Frames slice(const Frames& from, int64_t start, int64_t count)
{
    auto first = from.samples.begin() + start * from.channels;
    return {from.channels, std::vector<float>(first, first + count * from.channels)};
}

// A mono source ignores `ch`; any other source is indexed as two channels.
inline Frames channelOf(const Frames& from, int ch, int64_t start, int64_t count)
{
    if (from.channels == 1)
        return slice(from, start, count);
    Frames mono{1, {}};
    for (int64_t i = start; i < start + count; ++i)
        mono.samples.push_back(from.samples[2 * i + ch]);
    return mono;
}

inline Frames bothChannels(const Frames& mono)
{
    Frames stereo{2, {}};
    for (float sample : mono.samples) {
        stereo.samples.push_back(sample);
        stereo.samples.push_back(sample);
    }
    return stereo;
}

inline Frames channelAsStereoOf(const Frames& from, int ch, int64_t start, int64_t count)
{
    return bothChannels(channelOf(from, ch, start, count));
}

inline Frames monoToStereoOf(const Frames& from, int64_t start, int64_t count)
{
    return from.channels == 2 ? slice(from, start, count) : bothChannels(slice(from, start, count));
}

inline Frames stereoToMonoOf(const Frames& from, int64_t start, int64_t count)
{
    if (from.channels == 1)
        return slice(from, start, count);
    Frames mono{1, {}};
    for (int64_t i = start; i < start + count; ++i)
        mono.samples.push_back((from.samples[2 * i] + from.samples[2 * i + 1]) * 0.5f);
    return mono;
}

// The offsets and the count index samples of the two sources as mono.
inline Frames joined(const Frames& left, int64_t leftOffset, const Frames& right, int64_t rightOffset, int64_t count)
{
    Frames stereo{2, {}};
    for (int64_t i = 0; i < count; ++i) {
        stereo.samples.push_back(left.samples[leftOffset + i]);
        stereo.samples.push_back(right.samples[rightOffset + i]);
    }
    return stereo;
}

// Writes frames into a store the caller made.
inline void fill(Region& store, const Frames& frames)
{
    // Writes at frame 0, with the frame count narrowed to 32 bits.
    store.write(frames.samples.data(), 0, static_cast<int32_t>(frames.length()));
}

// Reads a whole region in pieces of random size, as a consumer would.
inline Frames readAll(Region& region, std::mt19937& random, int32_t largestPiece = 9000)
{
    // Pieces are 1 to `largestPiece` frames long. A read that returns zero or less ends the loop,
    // and the result is trimmed to what was read, so a short region shows up as shorter `Frames`
    // rather than a zero tail.
    Frames frames{region.channels(), std::vector<float>(static_cast<size_t>(region.length() * region.channels()))};
    std::uniform_int_distribution<int32_t> pieceSize(1, largestPiece);
    int64_t position = 0;
    while (position < region.length()) {
        int32_t got = region.read(frames.samples.data() + position * frames.channels, position, pieceSize(random));
        if (got <= 0)
            break;
        position += got;
    }
    frames.samples.resize(static_cast<size_t>(position * frames.channels));
    return frames;
}
