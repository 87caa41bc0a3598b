#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The frequency visuals' rules: which bins a range covers, the octave bands
// and their labels, and a channel's value of a bin.

constexpr int spectrumBins = 1024;
constexpr float floorDecibels = -100.0f;

// The frequency range of "Spectrum" and "Spectrogram".
struct FrequencyRange {
    bool fixed = false;
    bool showAxis = false;
    int32_t fromHz = 0;
    int32_t toHz = 24000;
};

constexpr int32_t rangeMinimumHz = 0;
constexpr int32_t rangeMaximumHz = 50000;
constexpr int32_t rangeNarrowestHz = 100;

// Why from..to cannot be a fixed range, or empty when it can.
std::string_view rangeError(int32_t fromHz, int32_t toHz);

struct BinRange {
    int first = 0;
    int count = 0; // 0: nothing to draw
};

BinRange binRange(const FrequencyRange& range, int rate);

// A bin's level in the channel view (1 left, 2 right, 3 the mean of both);
// bins outside 0..1023 are at the floor.
inline float binValue(const float* spectrum, int bin, int channelView)
{
    if (bin < 0 || bin >= spectrumBins)
        return floorDecibels;
    const float left = spectrum[2 * bin];
    const float right = spectrum[2 * bin + 1];
    return channelView == 1 ? left : channelView == 2 ? right : (left + right) * 0.5f;
}

constexpr int bandCount = 10;
using Bands = std::array<float, bandCount>;

// Band i is the loudest of bins 2^i .. 2^(i+1) - 1.
Bands bandLevels(const float* spectrum, int channelView);

// Bands rise at once and fall by fallRate x 100 / frameRate dB per refresh,
// never below the new value or the floor.
void fallBands(Bands& shown, const Bands& now, float fallRate, int frameRate);

// The label under band i at rate: its centre frequency, "%d" or "%dk".
std::string bandLabel(int band, int rate);

// The spectrogram's palette step of a level: 0 (-100 dB) .. 99.
inline int paletteStep(float decibels)
{
    const float step = decibels + 100.0f;
    if (!(step > 0))
        return 0;
    return step >= 99.0f ? 99 : static_cast<int>(step);
}
