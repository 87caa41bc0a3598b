/*
 * Runs tones through a true-peak limiter and measures the result with the loudness meter's
 * true-peak figure. The helper limited writes uneven blocks and drains whatever the limiter has
 * ready after each one. It then calls finish and drains again, so the output may lag the input.
 * The tests require every frame to come back, peaks above the ceiling to end up under it, and
 * material under the ceiling to pass bit for bit.
 */
#include "dsp/loudness_meter.h"
#include "dsp/true_peak_limiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Runs frames through a limiter in uneven blocks, as a train reads them.
std::vector<float> limited(const std::vector<float>& input, int channels, int32_t rate, double ceiling)
{
    TruePeakLimiter limiter(channels, rate, ceiling);
    std::vector<float> output;
    std::vector<float> block(4096 * static_cast<size_t>(channels));
    auto drain = [&] {
        for (int32_t got; (got = limiter.read(block.data(), 4096)) > 0;)
            output.insert(output.end(), block.begin(), block.begin() + got * channels);
    };
    size_t frames = input.size() / static_cast<size_t>(channels);
    // Block sizes run 1000, 3001, 2003, 6010 and onward (size × 3 mod 7001 + 1), so block edges
    // fall at uneven places in the tone.
    for (size_t at = 0, size = 1000; at < frames; at += size, size = size * 3 % 7001 + 1) {
        size_t count = std::min(size, frames - at);
        limiter.write(input.data() + at * static_cast<size_t>(channels), static_cast<int32_t>(count));
        drain();
    }
    // The drain after finish is what brings the output up to the input's length, which the test
    // asserts.
    limiter.finish();
    drain();
    return output;
}

double truePeakDecibels(const std::vector<float>& frames, int channels, int32_t rate)
{
    LoudnessMeter meter(channels, rate);
    meter.add(frames.data(), static_cast<int64_t>(frames.size()) / channels);
    return meter.figures().truePeak;
}

std::vector<float> tone(int channels, int32_t rate, double seconds, double frequency, double amplitude, double phase)
{
    std::vector<float> frames;
    for (int64_t n = 0; n < static_cast<int64_t>(seconds * rate); ++n)
        for (int c = 0; c < channels; ++c)
            frames.push_back(static_cast<float>(
                amplitude * std::sin(2 * std::numbers::pi * frequency * n / rate + phase + c * 0.3)));
    return frames;
}

TEST(TruePeakLimiter, HoldsTheTruePeakUnderTheCeilingAndLeavesQuietPassagesAlone)
{
    struct Case {
        const char* what;
        int channels;
        int32_t rate;
        std::vector<float> input;
        double ceilingDecibels;
    } cases[] = {
        { "a full-scale sine, stereo", 2, 48000, tone(2, 48000, 1, 997, 1.0, 0), -1 },
        // A quarter of the rate at 45°: samples at 0.71, true peak 1.0.
        { "peaks between samples", 1, 44100, tone(1, 44100, 1, 11025, 1.0, std::numbers::pi / 4), -1 },
        { "a burst within a quiet tone", 1, 48000,
            [] {
                std::vector<float> frames = tone(1, 48000, 2, 440, 0.1, 0);
                for (size_t n = 48000; n < 48000 + 2400; ++n)
                    frames[n] *= 15;
                return frames;
            }(),
            -2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Decibels to linear gain: −1 dB gives about 0.891, −2 dB about 0.794.
        double ceiling = std::pow(10.0, c.ceilingDecibels / 20);
        std::vector<float> output = limited(c.input, c.channels, c.rate, ceiling);
        ASSERT_EQ(output.size(), c.input.size());
        // The input must exceed the ceiling by half a decibel, or the check on the output would
        // prove nothing.
        EXPECT_GT(truePeakDecibels(c.input, c.channels, c.rate), c.ceilingDecibels + 0.5);
        EXPECT_LE(truePeakDecibels(output, c.channels, c.rate), c.ceilingDecibels + 0.05);
    }
}

TEST(TruePeakLimiter, PassesWhatStaysUnderTheCeilingUnchangedAndInPlace)
{
    std::vector<float> input = tone(2, 48000, 0.5, 440, 0.5, 0.1);
    // Peaks of 0.5 stay under a ceiling of 0.9, so the output must equal the input exactly, with
    // no delay left in it.
    EXPECT_EQ(limited(input, 2, 48000, 0.9), input);
    // A quiet tone with a loud burst: far from the burst, nothing changes.
    std::vector<float> burst = tone(1, 48000, 3, 440, 0.1, 0);
    for (size_t n = 48000; n < 48480; ++n)
        burst[n] *= 15;
    std::vector<float> output = limited(burst, 1, 48000, 0.5);
    // Everything up to 1000 frames before the burst at frame 48000 must be untouched, so the
    // limiter may act no earlier than that ahead of a peak.
    for (size_t n = 0; n < 47000; ++n)
        ASSERT_EQ(output[n], burst[n]) << n;
    // A second after the burst, the gain has recovered.
    for (size_t n = 48000 + 480 + 48000; n < burst.size(); ++n)
        ASSERT_NEAR(output[n], burst[n], 1e-6) << n;
}

} // namespace
