/*
 * Each processed channel of interleaved float frames is copied into a double array, filtered by
 * the cascade, and written back as float, at most filterRun frames per pass. A 2500-frame buffer
 * goes in passes of 1024, 1024 and 452.
 */
#pragma once

#include "dsp/butterworth.h"

#include <algorithm>
#include <cstdint>

// Runs the processed channels of interleaved frames through a cascade in
// double precision, a run of frames at a time.
constexpr int32_t filterRun = 1024;

// Copies one channel of `frames` interleaved frames into `out` as doubles.
inline void takeChannel(const float* frames, int channels, int channel, int32_t count, double* out)
{
    // The index is widened to 64 bits before the multiply, so large buffers cannot overflow int.
    for (int32_t i = 0; i < count; ++i)
        out[i] = frames[static_cast<int64_t>(i) * channels + channel];
}

inline void putChannel(const double* in, int channels, int channel, int32_t count, float* frames)
{
    for (int32_t i = 0; i < count; ++i)
        frames[static_cast<int64_t>(i) * channels + channel] = static_cast<float>(in[i]);
}

template <int Order>
void filterChannels(
    Butterworth::Cascade<Order>& cascade, float* buffer, int32_t frames, int channels, bool left, bool right)
{
    // When the buffer is stereo and both channels are processed, one runBoth call filters the pair
    // together in each pass.
    if (channels == 2 && left && right) {
        double leftRun[filterRun], rightRun[filterRun];
        for (int32_t done = 0; done < frames; done += filterRun) {
            const int32_t count = std::min(filterRun, frames - done);
            float* at = buffer + static_cast<int64_t>(done) * 2;
            takeChannel(at, 2, 0, count, leftRun);
            takeChannel(at, 2, 1, count, rightRun);
            cascade.runBoth(leftRun, rightRun, count);
            putChannel(leftRun, 2, 0, count, at);
            putChannel(rightRun, 2, 1, count, at);
        }
        return;
    }
    double run[filterRun];
    // Otherwise the cascade filters each processed channel on its own, by index. Only the first
    // two channels are ever touched.
    for (int channel = 0; channel < std::min(channels, 2); ++channel) {
        if (!(channel == 0 ? left : right))
            continue;
        for (int32_t done = 0; done < frames; done += filterRun) {
            const int32_t count = std::min(filterRun, frames - done);
            float* at = buffer + static_cast<int64_t>(done) * channels;
            takeChannel(at, channels, channel, count, run);
            cascade.run(channel, run, count);
            putChannel(run, channels, channel, count, at);
        }
    }
}
