/*
 * Tests the echo and reverb effects and their delay lines. Each test feeds a click from
 * SamplesSource through an effect, drains it with readAll and compares every output sample with
 * the expected peaks. Other tests check stored settings blocks read through ReadConfig: fields are
 * held to ranges, or the block is refused or raises. The helpers build click inputs and byte
 * blocks packed field by field.
 */
#include "config/settings_stream.h"
#include "effects/delay_lines.h"
#include "effects/echo.h"
#include "effects/reverb.h"
#include "support/samples_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {



// A click on each channel of frame 0 followed by silence.
std::vector<float> click(int64_t frames, int channels, float left = 1.0f, float right = 1.0f)
{
    // Samples start zeroed, so only frame 0 carries the click; frames must be at least 1 or the
    // write to samples[0] is out of range.
    std::vector<float> samples(static_cast<size_t>(frames * channels));
    samples[0] = left;
    if (channels > 1)
        samples[1] = right;
    return samples;
}

// Parts are appended in order with no padding, in the host's byte order, so a block is exactly the
// sum of its field sizes.
std::vector<unsigned char> bytesOf(std::initializer_list<std::pair<const void*, size_t>> parts)
{
    std::vector<unsigned char> bytes;
    for (auto [data, size] : parts) {
        auto* raw = static_cast<const unsigned char*>(data);
        bytes.insert(bytes.end(), raw, raw + size);
    }
    return bytes;
}

std::vector<unsigned char> echoBlock(
    int32_t version, double delay, double volume, double feedback, int32_t echoes, uint8_t stereo, uint8_t makeTail)
{
    // The versioned echo layout is 4 + 8 + 8 + 8 + 4 + 1 + 1 = 34 bytes.
    return bytesOf({ { &version, 4 }, { &delay, 8 }, { &volume, 8 }, { &feedback, 8 }, { &echoes, 4 }, { &stereo, 1 },
        { &makeTail, 1 } });
}

// Applied means ReadConfig returned true, Refused means it returned false, and Raised means it
// threw ConfigException.
enum class Outcome { Applied, Refused, Raised };

template <typename Effect> Outcome readBlock(Effect& effect, const std::vector<unsigned char>& bytes)
{
    SettingsReader stream(bytes.data(), static_cast<int>(bytes.size()));
    try {
        return effect.ReadConfig(stream) ? Outcome::Applied : Outcome::Refused;
    } catch (const Obase::ConfigException&) {
        return Outcome::Raised;
    }
}

// A NaN field must be refused rather than held to a range, since it compares false against every
// bound.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

} // namespace

// Each repeat lands i delays after the click at volume^i; the feedback
// feeds the line from the last repeat; the tail adds echoes × delay.
TEST(Echo, RepeatsLandWhereAndHowLoudTheSettingsSay)
{
    struct Case {
        const char* name;
        EchoEffect::Settings settings;
        int rate;
        int64_t frames;
        int64_t length;
        // Frame and level pairs; every frame not listed is expected to be exactly zero.
        std::vector<std::pair<int64_t, float>> peaks;
    } cases[] = {
        { "one echo", { 0.5, 0.5, 0.0, 1, 0, 0 }, 1000, 1000, 1000, { { 0, 1.0f }, { 500, 0.5f } } },
        { "three echoes", { 0.1, 0.5, 0.0, 3, 0, 0 }, 1000, 1000, 1000,
            { { 0, 1.0f }, { 100, 0.5f }, { 200, 0.25f }, { 300, 0.125f } } },
        { "feedback from the last repeat", { 0.1, 0.5, 0.5, 2, 0, 0 }, 1000, 1000, 1000,
            // The line holds the click again every 200 frames, half as loud,
            // heard through both repeats.
            { { 0, 1.0f }, { 100, 0.5f }, { 200, 0.25f }, { 300, 0.25f }, { 400, 0.125f }, { 500, 0.125f },
                { 600, 0.0625f }, { 700, 0.0625f }, { 800, 0.03125f }, { 900, 0.03125f } } },
        { "tail of three half seconds", { 0.5, 0.5, 0.0, 3, 0, 1 }, 1000, 1000, 2500,
            { { 0, 1.0f }, { 500, 0.5f }, { 1000, 0.25f }, { 1500, 0.125f } } },
        { "the shortest delay is one frame below 10 kHz", { 0.0001, 0.5, 0.0, 1, 0, 0 }, 8000, 100, 100,
            { { 0, 1.0f }, { 1, 0.5f } } },
        { "two seconds ten times at the ring's end", { 2.0, 0.5, 0.0, 10, 0, 1 }, 100, 10, 2010,
            { { 0, 1.0f }, { 200, 0.5f }, { 400, 0.25f }, { 600, 0.125f }, { 800, 0.0625f }, { 1000, 0.03125f },
                { 1200, 0.015625f }, { 1400, 0.0078125f }, { 1600, 0.00390625f }, { 1800, 0.001953125f },
                { 2000, 0.0009765625f } } },
    };
    for (const Case& row : cases) {
        SamplesSource source(click(row.frames, 1), 1, row.rate, -1, 300);
        EchoEffect echo;
        echo.setSettings(row.settings);
        ASSERT_TRUE(echo.link(&source));
        std::vector<float> out = readAll(echo, 1, 256);
        // Without the tail the output is as long as the input. With it, echoes × delay × rate is
        // added: 1000 + 3 × 0.5 × 1000 = 2500, and 10 + 10 × 2.0 × 100 = 2010.
        ASSERT_EQ(static_cast<int64_t>(out.size()), row.length) << row.name;
        std::vector<float> expected(out.size());
        for (auto [at, level] : row.peaks)
            expected[at] = level;
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_FLOAT_EQ(out[i], expected[i]) << row.name << " frame " << i;
        // Reset runs it again from a clear line.
        echo.reset();
        EXPECT_EQ(readAll(echo, 1, 256), out) << row.name;
    }
}

TEST(Echo, PingPongSendsOddRepeatsLeftAndEvenRightFromTheMonoSum)
{
    SamplesSource source(click(1000, 2, 1.0f, 0.5f), 2, 1000);
    EchoEffect echo;
    echo.setSettings({ 0.1, 0.5, 0.0, 4, 1, 0 });
    ASSERT_TRUE(echo.link(&source));
    std::vector<float> out = readAll(echo, 2);
    // The two click channels are averaged: (1.0 + 0.5) / 2 = 0.75.
    const float mono = 0.75f;
    std::vector<float> expected(2000);
    expected[0] = 1.0f;
    expected[1] = 0.5f;
    // Repeat i lands at frame 100·i at mono × 0.5^i. Interleaved index 2·frame is left and 2·frame
    // + 1 is right, so repeats 1 and 3 go left and 2 and 4 go right. The dry click stays at frame
    // 0.
    expected[2 * 100] = mono * 0.5f;
    expected[2 * 200 + 1] = mono * 0.25f;
    expected[2 * 300] = mono * 0.125f;
    expected[2 * 400 + 1] = mono * 0.0625f;
    ASSERT_EQ(out.size(), expected.size());
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_FLOAT_EQ(out[i], expected[i]) << i;
}

// The unselected channel passes unchanged and stays silent in the tail.
TEST(Echo, OneChannelOfAStereoSelectionLeavesTheOther)
{
    for (int32_t channelMask : { 1, 2 }) {
        std::vector<float> input = click(100, 2, 1.0f, -1.0f);
        // A second pair at frame 50 checks that the kept channel passes later samples through too,
        // not just the click.
        input[2 * 50] = 0.25f;
        input[2 * 50 + 1] = -0.25f;
        SamplesSource source(input, 2, 1000, channelMask);
        EchoEffect echo;
        echo.setSettings({ 0.02, 0.5, 0.0, 2, 1, 1 });
        ASSERT_TRUE(echo.link(&source));
        std::vector<float> out = readAll(echo, 2);
        // There are 100 input frames, plus a tail of 2 echoes × 0.02 s × 1000 Hz = 40 frames.
        ASSERT_EQ(out.size(), 2u * 140);
        // Mask 1 processes channel 0 and keeps channel 1; mask 2 does the reverse.
        const int kept = channelMask == 1 ? 1 : 0;
        for (size_t frame = 0; frame < 140; ++frame)
            ASSERT_EQ(out[2 * frame + kept], frame < 100 ? input[2 * frame + kept] : 0.0f) << frame;
        // On the processed channel, the first repeat lands 0.02 × 1000 = 20 frames in, at half the
        // click.
        EXPECT_FLOAT_EQ(out[2 * 20 + (1 - kept)], 0.5f * input[1 - kept]);
    }
}

// Stored blocks are outside input: fields are held to the page's ranges,
// NaN and later versions are refused and change nothing.
TEST(EchoSettings, BlocksAreHeldToThePagesRangesOrRefused)
{
    using S = EchoEffect::Settings;
    // Every field differs from each expected result, so a refused block shows up as settings left
    // unchanged.
    const S before { 0.25, 0.25, 0.25, 2, 0, 0 };
    // This layout has no version or tail flag: 8 + 8 + 8 + 4 + 1 = 29 bytes. Reading it must turn
    // makeTail on.
    auto firstLayout = [](double delay, int32_t echoes) {
        double volume = 0.5, feedback = 0.0;
        uint8_t stereo = 1;
        return bytesOf({ { &delay, 8 }, { &volume, 8 }, { &feedback, 8 }, { &echoes, 4 }, { &stereo, 1 } });
    };
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        Outcome outcome;
        S settings;
    } cases[] = {
        { "in range", echoBlock(1, 1.5, 0.5, 0.1, 3, 1, 1), Outcome::Applied, { 1.5, 0.5, 0.1, 3, 1, 1 } },
        { "the earlier layout makes the tail", firstLayout(0.75, 4), Outcome::Applied, { 0.75, 0.5, 0.0, 4, 1, 1 } },
        { "a later version", echoBlock(2, 1.5, 0.5, 0.1, 3, 1, 1), Outcome::Refused, before },
        { "NaN delay", echoBlock(1, notANumber, 0.5, 0.1, 3, 0, 0), Outcome::Refused, before },
        { "beyond twenty seconds", echoBlock(1, 30.0, 0.5, 0.1, 50, 0, 0), Outcome::Applied,
            { 2.0, 0.5, 0.1, 10, 0, 0 } },
        { "no delay and no echoes", echoBlock(1, 0.0, 0.5, 0.1, -3, 0, 0), Outcome::Applied,
            { 0.0001, 0.5, 0.1, 1, 0, 0 } },
        { "gains beyond 0 dB", echoBlock(1, 0.5, 8.0, 3.0, 1, 7, 9), Outcome::Applied, { 0.5, 1.0, 1.0, 1, 1, 1 } },
        { "gains below -60 dB", echoBlock(1, 0.5, -1.0, -1.0, 1, 0, 0), Outcome::Applied,
            { 0.5, 0.001, 0.0, 1, 0, 0 } },
        { "short", std::vector<unsigned char>(20), Outcome::Refused, before },
    };
    for (const Case& row : cases) {
        EchoEffect echo;
        echo.setSettings(before);
        // All six fields are compared after every row. A Refused row must therefore leave before
        // untouched, and the 20-byte block, shorter than both layouts, is refused rather than
        // raised.
        EXPECT_EQ(readBlock(echo, row.bytes), row.outcome) << row.name;
        const S got = echo.settings();
        EXPECT_EQ(got.delay, row.settings.delay) << row.name;
        EXPECT_EQ(got.volume, row.settings.volume) << row.name;
        EXPECT_EQ(got.feedback, row.settings.feedback) << row.name;
        EXPECT_EQ(got.echoes, row.settings.echoes) << row.name;
        EXPECT_EQ(got.stereo, row.settings.stereo) << row.name;
        EXPECT_EQ(got.makeTail, row.settings.makeTail) << row.name;
    }
}

TEST(ReverbSettings, BlocksAreHeldToThePagesRangesOrRefused)
{
    using S = ReverbEffect::Settings;
    const S before { 0.5, 2.0, 1.5 };
    // A reverb block is three doubles, 24 bytes. The 23-byte case below raises instead of being
    // refused, unlike the short echo block.
    auto block = [](double volume, double time, double scale) {
        return bytesOf({ { &volume, 8 }, { &time, 8 }, { &scale, 8 } });
    };
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        Outcome outcome;
        S settings;
    } cases[] = {
        { "in range", block(0.25, 1.5, 0.75), Outcome::Applied, { 0.25, 1.5, 0.75 } },
        { "scale beyond the rings", block(0.25, 1.5, 100.0), Outcome::Applied, { 0.25, 1.5, 2.0 } },
        { "everything too small", block(0.0, 0.0, -1.0), Outcome::Applied, { 0.001, 0.1, 0.5 } },
        { "everything too large", block(9.0, 60.0, 2.5), Outcome::Applied, { 1.0, 3.0, 2.0 } },
        { "NaN time", block(0.25, notANumber, 1.0), Outcome::Refused, before },
        { "short", std::vector<unsigned char>(23), Outcome::Raised, before },
    };
    for (const Case& row : cases) {
        ReverbEffect reverb;
        reverb.setSettings(before);
        EXPECT_EQ(readBlock(reverb, row.bytes), row.outcome) << row.name;
        const S got = reverb.settings();
        EXPECT_EQ(got.volume, row.settings.volume) << row.name;
        EXPECT_EQ(got.time, row.settings.time) << row.name;
        EXPECT_EQ(got.delayScale, row.settings.delayScale) << row.name;
    }
}

TEST(Reverb, DelayScaleAndTimeSetEveryLine)
{
    ReverbEffect reverb;
    reverb.setSettings({ 0.1, 2.0, 2.0 });
    SamplesSource source(click(10, 1), 1, 48000);
    ASSERT_TRUE(reverb.link(&source));
    // Time and scale only take effect once link sees the rate.
    EXPECT_DOUBLE_EQ(reverb.comb(7).delayTime(), 0.0733334);
    // Frames are truncated from rate × time: 48000 × 0.0733334 = 3520.0032 gives 3520.
    EXPECT_EQ(reverb.comb(7).delayFrames(), static_cast<int32_t>(48000 * 0.0733334));
    // The expected gain is 0.001 raised to twice 0.0126078 over the 2.0 s time, with both scale
    // and time at 2.0.
    EXPECT_NEAR(reverb.allpass(0).gain(), std::pow(0.001, 2 * 0.0126078 / 2.0), 1e-15);
    // At 48000 Hz, 3 × 48000 + 2 = 144002 frames.
    EXPECT_EQ(reverb.comb(0).ringLength(), 3 * 48000 + 2);
}

// The lines one by one on a click: the plain delay, a comb's decaying
// repeats and an all-pass's first samples.
TEST(DelayLines, AnswerAClickAsTheirEquationsSay)
{
    // At 1000 Hz a 0.01 s delay is 10 frames, so peaks fall at multiples of 10 within the 40
    // frames.
    auto run = [](TransformEcho& line) {
        SamplesSource source(click(40, 1), 1, 1000, -1, 7);
        line.link(&source);
        return readAll(line, 1, 5);
    };
    // The plain line gives only the delayed copy at 0.5 and no dry sample at frame 0.
    TransformEcho plain(0.01, 0.5);
    std::vector<float> out = run(plain);
    EXPECT_EQ(out[10], 0.5f);
    EXPECT_EQ(out[0], 0.0f);
    // The comb returns the click at full level after one delay, then halves it on each pass: 1,
    // 0.5, 0.25.
    TransformPlainReverb comb(0.01, 0.5);
    out = run(comb);
    EXPECT_EQ(out[10], 1.0f);
    EXPECT_EQ(out[20], 0.5f);
    EXPECT_EQ(out[30], 0.25f);
    // The low-pass comb matches the plain comb at frame 10. From the second pass on, each repeat
    // is smeared into the following frame.
    TransformLowpassReverb lowpass(0.01, 0.5);
    out = run(lowpass);
    EXPECT_EQ(out[10], 1.0f);
    EXPECT_FLOAT_EQ(out[20], 0.5f * 0.3f);
    EXPECT_FLOAT_EQ(out[21], 0.5f * (0.15f + 0.5f * 0.3f));
    // The all-pass gives −g at once, then 1 − g² = 0.75 after one delay and g − g³ = 0.375 after
    // two, with g = 0.5.
    TransformAllpassReverb allpass(0.01, 0.5);
    out = run(allpass);
    EXPECT_FLOAT_EQ(out[0], -0.5f);
    EXPECT_FLOAT_EQ(out[10], 1.0f - 0.25f);
    EXPECT_FLOAT_EQ(out[20], 0.5f - 0.5f * 0.5f * 0.5f);
}
