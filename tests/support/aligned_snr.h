#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

// Signal to error ratio in dB of ours against the reference, after moving
// ours by the lag (in frames, within maxLag) that best matches the first
// channel.
inline double alignedSnr(const std::vector<float>& reference, const std::vector<float>& ours, int channels, int maxLag)
{
    const int64_t frames = static_cast<int64_t>(std::min(reference.size(), ours.size())) / channels;
    const int64_t window = std::min<int64_t>(frames - 2 * maxLag, 20000);
    if (window <= 0)
        return -1000;
    int bestLag = 0;
    double bestError = INFINITY;
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        double error = 0;
        for (int64_t i = maxLag; i < maxLag + window; ++i) {
            double d = reference[static_cast<size_t>(i * channels)] - ours[static_cast<size_t>((i + lag) * channels)];
            error += d * d;
        }
        if (error < bestError) {
            bestError = error;
            bestLag = lag;
        }
    }
    double signal = 0, noise = 0;
    for (int64_t i = std::max<int64_t>(0, -bestLag); i < frames && i + bestLag < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            double r = reference[static_cast<size_t>(i * channels + c)];
            double d = r - ours[static_cast<size_t>((i + bestLag) * channels + c)];
            signal += r * r;
            noise += d * d;
        }
    return noise == 0 ? 1000 : 10 * std::log10(signal / noise);
}
