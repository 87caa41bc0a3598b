/*
 * Maps a frequency range onto the 1024 spectrum bins, reduces a spectrum to ten octave bands that
 * rise at once and fall over time, and labels each band with its centre frequency. binRange runs
 * rangeError itself, so the range checks live in one place.
 */
#include "visuals/spectrum_rules.h"

#include <algorithm>
#include <charconv>
#include <cmath>

std::string_view rangeError(int32_t fromHz, int32_t toHz)
{
    // The width is taken in 64 bits; 1000..1050 has a width of 50, below the 100 Hz minimum, so it
    // is refused.
    if (fromHz < rangeMinimumHz || toHz > rangeMaximumHz || fromHz > rangeMaximumHz || toHz < rangeMinimumHz
        || static_cast<int64_t>(toHz) - fromHz < rangeNarrowestHz)
        return "Range must be greater than 100Hz and 'From' cannot be greater than or equal to 'To'.";
    return {};
}

BinRange binRange(const FrequencyRange& range, int rate)
{
    if (!range.fixed)
        return { 0, spectrumBins };
    if (rate <= 0 || !rangeError(range.fromHz, range.toHz).empty())
        return {};
    const double half = rate / 2.0;
    // Bins span 0 to half the rate: at 44100, 1000 Hz gives 1000 / 22050 x 1024 = 46.4, so bin 46.
    const long first = std::lround(range.fromHz / half * spectrumBins);
    const long last = std::lround(range.toHz / half * spectrumBins);
    if (first >= spectrumBins || last <= first)
        return {};
    return { static_cast<int>(first), static_cast<int>(last - first) };
}

Bands bandLevels(const float* spectrum, int channelView)
{
    Bands bands;
    for (int i = 0; i < bandCount; ++i) {
        float loudest = floorDecibels;
        // Band 0 is bin 1 alone and band 9 is bins 512..1023; bin 0 falls in no band.
        for (int bin = 1 << i; bin < (2 << i); ++bin)
            loudest = std::max(loudest, binValue(spectrum, bin, channelView));
        bands[i] = loudest;
    }
    return bands;
}

void fallBands(Bands& shown, const Bands& now, float fallRate, int frameRate)
{
    // With fallRate 1.5 and 30 refreshes a second a band falls 5 dB per refresh.
    const float step = frameRate > 0 ? fallRate * 100.0f / static_cast<float>(frameRate) : 0.0f;
    for (int i = 0; i < bandCount; ++i) {
        const float fallen = std::max(shown[i] - step, floorDecibels);
        shown[i] = std::max(fallen, now[i]);
    }
}

std::string bandLabel(int band, int rate)
{
    // Hz per bin is an integer: at 44100 it is 21, so band 9 gives 1.5 x 21 x 512 = 16128, shown
    // as 16k.
    const int b = rate / 2 / spectrumBins;
    const int hz = static_cast<int>(1.5 * b * std::ldexp(1.0, band) + 0.5);
    char text[16];
    const bool thousands = hz >= 1000;
    const int shown = thousands ? static_cast<int>(hz / 1000.0 + 0.5) : hz;
    char* end = std::to_chars(text, text + sizeof text - 1, shown).ptr;
    if (thousands)
        *end++ = 'k';
    return std::string(text, end);
}
