/*
 * Feeds fixed sample patterns through the dynamics effects (the shape curve, the compressor and
 * expander, maximize, silence reduction and click repair) and compares the frames read out with
 * values computed by hand. Inputs come from SamplesSource, which serves interleaved frames from a
 * vector with a mask selecting the channels to process, and readAll collects what an effect gives.
 * Stored settings blocks are built byte by byte with bytesOf and fed through readBlock, which
 * sorts each one into applied, refused or raised. Each effect must be linked to its source before
 * reading, and maximize must scan before its gain is known. The last test changes settings on one
 * thread while another reads.
 */
#include "config/settings_stream.h"
#include "effects/declick.h"
#include "effects/dynamics.h"
#include "effects/expander.h"
#include "effects/maximize.h"
#include "effects/silencer.h"
#include "support/samples_source.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace {



// Interleaved frames carrying the same sine on every channel, starting at phase 0, so the first
// sample is exactly 0.
std::vector<float> sine(int64_t frames, int channels, int rate, double hz, double amplitude)
{
    std::vector<float> samples;
    for (int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples.push_back(static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * i / rate)));
    return samples;
}

// A damaged block may either be declined by ReadConfig or make it throw, so the cases pin which of
// the three happens for each kind of damage.
enum class Outcome { Applied, Refused, Raised };

// A ConfigException is caught here, so that a case can expect it instead of the test failing on
// it.
template <typename Effect> Outcome readBlock(Effect& effect, const std::vector<unsigned char>& bytes)
{
    SettingsReader stream(bytes.data(), static_cast<int>(bytes.size()));
    try {
        return effect.ReadConfig(stream) ? Outcome::Applied : Outcome::Refused;
    } catch (const Obase::ConfigException&) {
        return Outcome::Raised;
    }
}

// Lays each argument's bytes end to end in native order with no padding: int32_t{3} followed by
// 0.0 gives 4 + 8 bytes. The declared type sets each width, which is why the cases spell out
// int32_t and uint8_t.
template <typename... Parts> std::vector<unsigned char> bytesOf(Parts... parts)
{
    std::vector<unsigned char> bytes;
    auto add = [&bytes](auto value) {
        unsigned char raw[sizeof value];
        std::memcpy(raw, &value, sizeof value);
        bytes.insert(bytes.end(), raw, raw + sizeof value);
    };
    (add(parts), ...);
    return bytes;
}

// Starts from identity() so that any other fields keep their identity values, then writes the
// listed points in order. Listing two points at one x makes a step.
ShapeRecord curveOf(std::initializer_list<std::pair<double, double>> points)
{
    ShapeRecord shape = DynamicsEffect::identity();
    shape.count = 0;
    for (auto [x, y] : points)
        shape.points[shape.count++] = { x, y };
    // Whatever lies past the last point would show as NaN if it were read.
    for (int i = shape.count; i < ShapeRecord::maxPoints; ++i)
        shape.points[i] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN() };
    return shape;
}

} // namespace

// Points at one x make a step: a sample at that x takes the later point's y,
// never 0/0, and the walk never reads past the last point.
TEST(Dynamics, CurvesWithStepsMapEverySampleToANumber)
{
    struct Case {
        const char* name;
        ShapeRecord curve;
        std::vector<float> in;
        std::vector<float> out;
    } cases[] = {
        { "identity, held at the ends", curveOf({ { -1, -1 }, { 1, 1 } }), { 0.25f, -0.5f, 1.5f, -1.5f, 1.0f },
            { 0.25f, -0.5f, 1.0f, -1.0f, 1.0f } },
        { "a gate step at 0 on silence", curveOf({ { -1, -1 }, { 0, 0 }, { 0, 0 }, { 1, 1 } }),
            { 0.0f, 0.0f, 0.5f, 0.0f, -0.5f, 0.0f }, { 0.0f, 0.0f, 0.5f, 0.0f, -0.5f, 0.0f } },
        { "a gate that shuts below 1/8",
            curveOf({ { -1, -1 }, { -0.125, -0.125 }, { -0.125, 0 }, { 0.125, 0 }, { 0.125, 0.125 }, { 1, 1 } }),
            { 0.0625f, 0.0f, -0.0625f, 0.5f, -0.5f, 0.125f, -0.125f },
            { 0.0f, 0.0f, 0.0f, 0.5f, -0.5f, 0.125f, 0.0f } },
        { "a step at the last point", curveOf({ { -1, 0 }, { 1, 0.5 }, { 1, 1 } }), { 1.0f, 2.0f, 0.0f, 1.0f },
            { 1.0f, 1.0f, 0.25f, 1.0f } },
        { "a step at the first point", curveOf({ { -1, -1 }, { -1, 0 }, { 1, 0 } }), { -1.0f, -2.0f, 0.0f, -1.0f },
            { 0.0f, -1.0f, 0.0f, 0.0f } },
        { "every point at one x", curveOf({ { 0, -1 }, { 0, 0.25 }, { 0, 1 } }), { -0.5f, 0.0f, 0.5f, 0.0f },
            { -1.0f, 1.0f, 1.0f, 1.0f } },
    };
    // For the step at the last point, with points (−1,0), (1,0.5), (1,1): an input of 0 lies
    // halfway along the first segment and gives 0.25, while 1 and anything past it take the later
    // point's y, 1.
    for (Case& c : cases) {
        SamplesSource source(c.in, 1, 8000);
        DynamicsEffect effect;
        effect.setShape(c.curve);
        ASSERT_TRUE(effect.link(&source));
        // One sample a read: the walk starts where the last one left it.
        const std::vector<float> out = readAll(effect, 1, 1);
        ASSERT_EQ(out.size(), c.out.size()) << c.name;
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_FLOAT_EQ(out[i], c.out[i]) << c.name << " at " << i;
    }
}

TEST(Dynamics, OneChannelOfTwoKeepsTheOther)
{
    std::vector<float> in = { 0.5f, 0.5f, -0.25f, -0.25f };
    // Mask 2 picks the second channel only: the inverting curve flips the right samples, and the
    // left ones pass as they were.
    SamplesSource source(in, 2, 8000, 2);
    DynamicsEffect effect;
    effect.setShape(curveOf({ { -1, 1 }, { 1, -1 } }));
    ASSERT_TRUE(effect.link(&source));
    EXPECT_EQ(readAll(effect, 2), (std::vector<float> { 0.5f, -0.5f, -0.25f, 0.25f }));
}

TEST(Dynamics, BlocksOfFewerThanTwoPointsAreRefused)
{
    struct Case {
        const char* name;
        std::vector<unsigned char> block;
        Outcome outcome;
        int count;
    } cases[] = {
        { "three points", bytesOf(int32_t { 3 }, 0.0, 0.0, 0.5, 0.5, 1.0, 1.0), Outcome::Applied, 3 },
        { "one point", bytesOf(int32_t { 1 }, 0.0, 0.0), Outcome::Refused, 2 },
        { "no points", bytesOf(int32_t { 0 }), Outcome::Refused, 2 },
        { "short", bytesOf(int32_t { 2 }, 0.0, 0.0, 1.0), Outcome::Refused, 2 },
    };
    for (const Case& c : cases) {
        DynamicsEffect effect;
        EXPECT_EQ(readBlock(effect, c.block), c.outcome) << c.name;
        // A refused block leaves the shape as the effect started, with 2 points. A block cut short
        // inside its points is refused rather than thrown.
        EXPECT_EQ(effect.shape().count, c.count) << c.name;
    }
}

namespace {

// Release is fixed at 0.1 s, and anticipate keeps whatever a default Settings holds.
ExpanderEffect::Settings compressor(
    double multiplier, double threshold, double attack, uint8_t expand, uint8_t smooth = 1)
{
    ExpanderEffect::Settings settings;
    settings.multiplier = multiplier;
    settings.threshold = threshold;
    settings.attack = attack;
    settings.release = 0.1;
    settings.expand = expand;
    settings.smooth = smooth;
    return settings;
}

} // namespace

// The gain a steady level settles at: (level/threshold)^(m-1) above the
// threshold when compressing, ((level+1e-6)/threshold)^(1/m-1) below it when
// expanding, 1 elsewhere.
TEST(Expander, ASteadyLevelSettlesAtTheGainOfTheCurve)
{
    struct Case {
        const char* name;
        ExpanderEffect::Settings settings;
        float level;
        double gain;
    } cases[] = {
        { "compress 2:1 above half", compressor(0.5, 0.5, 0, 0), 1.0f, std::sqrt(0.5) },
        { "compress 2:1, smoothing off", compressor(0.5, 0.5, 0, 0, 0), 1.0f, std::sqrt(0.5) },
        { "compress below the threshold", compressor(0.5, 0.5, 0, 0), 0.25f, 1.0 },
        { "expand below half", compressor(0.5, 0.5, 0, 1), 0.25f, (0.25 + 1e-6) / 0.5 },
        { "expand above the threshold", compressor(0.5, 0.5, 0, 1), 0.75f, 1.0 },
        { "compress with a 10 ms attack", compressor(0.25, 0.1, 0.01, 0), 0.8f, std::pow(8.0, -0.75) },
    };
    // Case by case: 1/0.5 = 2 raised to 0.5 − 1 gives √0.5. Then 0.8/0.1 = 8 raised to 0.25 − 1
    // gives 8^−0.75. Expanding with m = 0.5 uses exponent 1/0.5 − 1 = 1, so the gain is (0.25 +
    // 1e-6)/0.5.
    for (const Case& c : cases) {
        const int rate = 8000;
        // A square wave: the peak is steady from the first sample.
        std::vector<float> in(2 * rate);
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = i % 2 ? c.level : -c.level;
        SamplesSource source(in, 1, rate, -1, 1000);
        ExpanderEffect effect;
        effect.setSettings(c.settings);
        ASSERT_TRUE(effect.link(&source));
        const std::vector<float> out = readAll(effect, 1, 777);
        ASSERT_EQ(out.size(), in.size()) << c.name;
        // The first second is skipped, while the gain may still be moving; after that every 97th
        // frame must sit at the settled gain.
        for (size_t i = rate; i < out.size(); i += 97)
            ASSERT_NEAR(out[i] / in[i], c.gain, 1e-5) << c.name << " at " << i;
    }
}

TEST(Expander, MultiplierOneLeavesTheSignalAsItIs)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> in(2 * 22050);
    for (float& sample : in)
        sample = noise(random) * (sample == 0 ? 1.0f : 0.1f);
    for (uint8_t expand : { 0, 1 })
        for (double attack : { 0.0, 0.1, 1.0 }) {
            SamplesSource source(in, 2, 22050, -1, 3001);
            ExpanderEffect effect;
            // With multiplier 1 the exponent m − 1 (or 1/m − 1) is 0, so the gain is 1 at any
            // level. The output must then match exactly, look-ahead delay included.
            effect.setSettings(compressor(1.0, 0.1, attack, expand));
            ASSERT_TRUE(effect.link(&source));
            EXPECT_EQ(readAll(effect, 2, 5000), in) << int(expand) << " " << attack;
        }
}

// The input is delayed by the attack time: the gain falls before a loud
// passage is heard, and nothing moves in time.
TEST(Expander, TheGainFallsBeforeALoudPassage)
{
    const int rate = 8000;
    std::vector<float> in(rate, 0.05f);
    // Half a second at 0.05, under the 0.5 threshold, then full scale, well above it.
    for (size_t i = rate / 2; i < in.size(); ++i)
        in[i] = 1.0f;
    SamplesSource source(in, 1, rate);
    ExpanderEffect effect;
    effect.setSettings(compressor(0.5, 0.5, 0.05, 0));
    ASSERT_TRUE(effect.link(&source));
    const std::vector<float> out = readAll(effect, 1);
    ASSERT_EQ(out.size(), in.size());
    EXPECT_EQ(out[rate / 4], 0.05f) << "far from the loud passage";
    // Ten frames before the loud half, the gain is already below 0.85, because the 50 ms attack
    // lets the detector see ahead of the output.
    EXPECT_LT(out[rate / 2 - 10], 0.05f * 0.85f) << "already pulled down";
    // 10 ms before the passage (80 frames at 8 kHz), the gain is within 0.2 of its value at the
    // passage's first frame.
    EXPECT_NEAR(out[rate / 2 - 10 * rate / 1000] / 0.05f, out[rate / 2] / 1.0f, 0.2)
        << "the gain is set when the passage begins";
}

// A page changes the attack while a preview plays: a longer one reads
// further ahead, a shorter one lets the detector wait; no frame moves.
TEST(Expander, ChangingTheAttackWhileReadingKeepsEveryFrameInPlace)
{
    std::mt19937 random(9);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> in(2 * 5 * 8000);
    for (float& sample : in)
        sample = noise(random);
    SamplesSource source(in, 2, 8000, -1, 2500);
    ExpanderEffect effect;
    // Multiplier 1 keeps the gain at 1, so any change in the output could only come from frames
    // shifting when the look-ahead length changes.
    effect.setSettings(compressor(1.0, 0.1, 0.01, 0));
    ASSERT_TRUE(effect.link(&source));
    std::vector<float> out;
    std::vector<float> buffer(2 * 4096);
    const double attacks[] = { 1.0, 0.0, 0.5, 0.2, 1.0 };
    int reads = 0;
    for (int32_t got; (got = effect.read(buffer.data(), 4096)) > 0; ++reads) {
        out.insert(out.end(), buffer.begin(), buffer.begin() + 2 * got);
        // Between reads the attack cycles through five values, among them 0 and one second.
        effect.setSettings(compressor(1.0, 0.1, attacks[reads % 5], 0));
    }
    // Frames must come out exactly as they went in, with none lost, repeated or moved.
    EXPECT_EQ(out, in);
}

TEST(Expander, TheRightChannelAloneLeavesTheLeftAsItIs)
{
    std::vector<float> in = sine(8000, 2, 8000, 100, 1.0);
    // Mask 2: only the right channel is compressed.
    SamplesSource source(in, 2, 8000, 2);
    ExpanderEffect effect;
    effect.setSettings(compressor(0.5, 0.5, 0.01, 0));
    ASSERT_TRUE(effect.link(&source));
    const std::vector<float> out = readAll(effect, 2);
    ASSERT_EQ(out.size(), in.size());
    double quieter = 0;
    for (size_t i = 0; i < in.size(); i += 2) {
        // Left must be bit-exact. Right must be pulled down by more than 0.2 somewhere, since the
        // full-scale sine goes above the 0.5 threshold.
        ASSERT_EQ(out[i], in[i]) << i;
        quieter = std::max(quieter, std::fabs(double(in[i + 1])) - std::fabs(double(out[i + 1])));
    }
    EXPECT_GT(quieter, 0.2);
}

// A block from a damaged store may ask for any attack: the ring holds one
// second of look-ahead, so a longer one is held to a second.
TEST(Expander, BlocksAreHeldToThePagesRanges)
{
    // Order of a version 2 block: version, multiplier, threshold, attack, release, then the three
    // flag bytes e, an and s. The lambda fixes the widths as int32_t, double and uint8_t.
    auto block = [](int32_t version, double m, double t, double a, double r, uint8_t e, uint8_t an, uint8_t s) {
        return bytesOf(version, m, t, a, r, e, an, s);
    };
    struct Case {
        const char* name;
        std::vector<unsigned char> block;
        Outcome outcome;
        ExpanderEffect::Settings after;
    } cases[] = {
        { "in range", block(2, 0.5, 0.25, 0.2, 0.3, 0, 0, 0), Outcome::Applied, { 0.5, 0.25, 0.2, 0.3, 0, 0, 0 } },
        { "an attack of a minute", block(2, 0.5, 0.25, 60.0, 99.0, 1, 1, 1), Outcome::Applied,
            { 0.5, 0.25, 1.0, 1.0, 1, 1, 1 } },
        { "negative times", block(2, 0.5, 0.25, -1.0, -1.0, 7, 9, 2), Outcome::Applied, { 0.5, 0.25, 0, 0, 1, 1, 1 } },
        { "levels outside the boxes", block(2, 100.0, 0.0, 0.1, 0.1, 0, 1, 1), Outcome::Applied,
            { ExpanderEffect::largestMultiplier, 0.001, 0.1, 0.1, 0, 1, 1 } },
        { "a later version", block(3, 0.5, 0.25, 0.2, 0.3, 0, 0, 0), Outcome::Refused, {} },
        { "NaN attack", block(2, 0.5, 0.25, std::nan(""), 0.3, 0, 0, 0), Outcome::Refused, {} },
        { "short", bytesOf(int32_t { 2 }, 0.5, 0.25), Outcome::Refused, {} },
        // The earlier record: no version word, no look-ahead switch.
        { "earlier record", bytesOf(0.5, 0.25, 0.2, 0.3, uint8_t { 0 }), Outcome::Applied,
            { 0.5, 0.25, 0.2, 0.3, 0, 0, 1 } },
    };
    // Attack and release over 1 s are held to 1 s and negative ones to 0. Flag bytes other than 0
    // read as 1 (7, 9 and 2 all become 1). A multiplier of 100 drops to largestMultiplier and a
    // threshold of 0 rises to 0.001. A refused block leaves the settings as a fresh effect has
    // them, which equal Settings {}.
    for (const Case& c : cases) {
        ExpanderEffect effect;
        EXPECT_EQ(readBlock(effect, c.block), c.outcome) << c.name;
        const ExpanderEffect::Settings got = effect.settings();
        EXPECT_EQ(got.multiplier, c.after.multiplier) << c.name;
        EXPECT_EQ(got.threshold, c.after.threshold) << c.name;
        EXPECT_EQ(got.attack, c.after.attack) << c.name;
        EXPECT_EQ(got.release, c.after.release) << c.name;
        EXPECT_EQ(got.expand, c.after.expand) << c.name;
        EXPECT_EQ(got.anticipate, c.after.anticipate) << c.name;
        EXPECT_EQ(got.smooth, c.after.smooth) << c.name;
    }
    // The longest attack the block allows runs through a stereo sound.
    std::vector<float> in = sine(3 * 44100, 2, 44100, 440, 0.9);
    SamplesSource source(in, 2, 44100);
    ExpanderEffect effect;
    // An attack of 1e9 s is held to the longest allowed, and the effect must still give back every
    // frame of 3 s of stereo at 44.1 kHz.
    ASSERT_EQ(readBlock(effect, block(2, 0.5, 0.25, 1e9, 0.1, 0, 1, 1)), Outcome::Applied);
    ASSERT_TRUE(effect.link(&source));
    EXPECT_EQ(readAll(effect, 2).size(), in.size());
}

namespace {

// Counts progress and cancels after `cancelAfter` updates (never when negative).
struct CountingProgress final : Ofx::Progress {
    int updates = 0;
    int cancelAfter = -1;
    // Points at a flag that the test owns; left null, release sets nothing.
    bool* released = nullptr;
    void release() override
    {
        if (released)
            *released = true;
    }
    void setup(const char*, double, double) override { }
    void begin() override { }
    // With cancelAfter 3, updates one to three return true and the fourth returns false, which
    // tells the scan to stop.
    bool update(double) override { return cancelAfter < 0 || ++updates <= cancelAfter; }
    void end() override { }
};

} // namespace

TEST(Maximize, TheScanFindsThePeakAndTheGainBringsItToTheTarget)
{
    struct Case {
        const char* name;
        int32_t mask;
        float left;
        float right;
        double target;
        double gain;
    } cases[] = {
        { "both channels: the louder", -1, 0.25f, 0.5f, 1.0, 2.0 },
        { "left only", 1, 0.25f, 0.5f, 1.0, 4.0 },
        { "right only", 2, 0.25f, 0.5f, 0.5, 1.0 },
        { "silence keeps its level", -1, 0.0f, 0.0f, 1.0, 1.0 },
        { "below 1e-7 counts as silence", -1, 5e-8f, 5e-8f, 1.0, 1.0 },
    };
    // The gain is the target over the peak of the masked channels: 1/0.5 = 2 with both, 1/0.25 = 4
    // for the left alone, 0.5/0.5 = 1 for the right alone. A peak of 0 or one under 1e-7 keeps the
    // gain at 1.
    for (const Case& c : cases) {
        std::vector<float> in(2 * 20000, 0.0f);
        // The left peak is negative, so the scan must go by magnitude; at 10 kHz frame 12345 is
        // 1.2345 s.
        in[2 * 12345] = -c.left;
        in[2 * 15000 + 1] = c.right;
        SamplesSource source(in, 2, 10000, c.mask, 4096);
        MaximizeEffect effect;
        effect.setTarget(c.target);
        ASSERT_TRUE(effect.link(&source));
        bool released = false;
        CountingProgress progress;
        progress.released = &released;
        ASSERT_TRUE(effect.scan(progress)) << c.name;
        EXPECT_TRUE(released) << "the scan releases its progress";
        EXPECT_FLOAT_EQ(effect.scanned()[0].peak, c.left) << c.name;
        // Only a real peak has a time to check; for silence it is left alone.
        if (c.left > 0) {
            EXPECT_DOUBLE_EQ(effect.scanned()[0].peakTime, 1.2345) << c.name;
        }
        EXPECT_DOUBLE_EQ(effect.gain(), c.gain) << c.name;
        const std::vector<float> out = readAll(effect, 2);
        ASSERT_EQ(out.size(), in.size()) << "the scan rewinds the source";
        const bool left = c.mask != 2, right = c.mask != 1;
        // A channel outside the mask keeps gain 1.
        EXPECT_FLOAT_EQ(out[2 * 12345], -c.left * (left ? c.gain : 1.0)) << c.name;
        EXPECT_FLOAT_EQ(out[2 * 15000 + 1], c.right * (right ? c.gain : 1.0)) << c.name;
    }
}

TEST(Maximize, ACancelledScanFails)
{
    std::vector<float> in(2 * 50000, 0.5f);
    SamplesSource source(in, 2, 10000, -1, 4096);
    MaximizeEffect effect;
    ASSERT_TRUE(effect.link(&source));
    CountingProgress progress;
    progress.cancelAfter = 3;
    // The scan fails once its progress says stop, and the gain stays at 1 rather than the 2 that a
    // full scan of 0.5 would give.
    EXPECT_FALSE(effect.scan(progress));
    EXPECT_EQ(effect.gain(), 1.0);
}

namespace {

// Tone, silence of `gap` frames, tone, mono.
std::vector<float> toneGapTone(int rate, int64_t tone, int64_t gap)
{
    std::vector<float> samples = sine(tone, 1, rate, 440, 0.5);
    samples.resize(samples.size() + gap, 0.0f);
    std::vector<float> second = sine(tone, 1, rate, 440, 0.5);
    samples.insert(samples.end(), second.begin(), second.end());
    return samples;
}

} // namespace

// A quiet run is one whose samples stay below the threshold in magnitude:
// negative samples are no quieter than positive ones. The second tone's
// first sample (0) and the four loud frames after it still belong to a run
// before it.
TEST(Silencer, LongQuietRunsShrinkToTheJoinAndShortOnesStay)
{
    const int rate = 8000;
    std::vector<float> toneThenSilence = sine(rate, 1, rate, 440, 0.5);
    // One second of tone followed by three seconds of silence, so the sound ends quiet.
    toneThenSilence.resize(4 * rate, 0.0f);
    struct Case {
        const char* name;
        int rate;
        std::vector<float> in;
        SilencerEffect::Settings settings;
        int64_t length;
        int64_t sameAtStart;
        int64_t sameAtEnd;
    } cases[] = {
        { "3 s of silence to 1 s", rate, toneGapTone(rate, rate, 3 * rate), { 1.0, 1.0, 0.00398 }, 3 * rate - 5, rate,
            rate - 5 },
        { "0.5 s of silence stays", rate, toneGapTone(rate, rate, rate / 2), { 1.0, 1.0, 0.00398 }, 2 * rate + rate / 2,
            2 * rate + rate / 2, 0 },
        { "a join of a quarter second", rate, toneGapTone(rate, rate, 3 * rate), { 1.0, 0.25, 0.00398 },
            2 * rate + rate / 4 - 5, rate, rate - 5 },
        { "a 3 s tone at -6 dB stays", rate, sine(3 * rate, 1, rate, 440, 0.5), { 1.0, 1.0, 0.00398 }, 3 * rate,
            3 * rate, 0 },
        { "a 3 s 8 kHz tone at 44.1 kHz stays", 44100, sine(3 * 44100, 1, 44100, 8000, 0.5), { 1.0, 1.0, 0.00398 },
            3 * 44100, 3 * 44100, 0 },
        { "silence at the end keeps its first frames", rate, toneThenSilence, { 1.0, 0.25, 0.00398 }, rate + rate / 4,
            rate + rate / 4, 0 },
    };
    // Tracing the first case: the 3 s gap plus the five frames of the second tone that stay under
    // the threshold form a quiet run longer than the 1 s kept. The run becomes the 1 s join, so 1
    // s + 1 s + (1 s − 5 frames) = 3 × 8000 − 5 frames come out.
    for (const Case& c : cases) {
        SamplesSource source(c.in, 1, c.rate, -1, 1000);
        SilencerEffect effect;
        effect.setSettings(c.settings);
        ASSERT_TRUE(effect.link(&source));
        const std::vector<float> out = readAll(effect, 1, 333);
        EXPECT_EQ(static_cast<int64_t>(out.size()), c.length) << c.name;
        if (static_cast<int64_t>(out.size()) != c.length)
            continue;
        // Up to sameAtStart frames the output is the input itself, and the last sameAtEnd frames
        // match the input's end, so only the joined run between them may differ.
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + c.sameAtStart, c.in.begin())) << c.name;
        EXPECT_TRUE(std::equal(out.end() - c.sameAtEnd, out.end(), c.in.end() - c.sameAtEnd)) << c.name;
    }
}

// Only the selected channel decides what is quiet.
TEST(Silencer, TheSelectedChannelAloneIsTested)
{
    const int rate = 8000;
    std::vector<float> in;
    for (float sample : sine(3 * rate, 1, rate, 440, 0.5)) {
        in.push_back(sample);
        in.push_back(0.0f);
    }
    for (int32_t mask : { 1, 2, -1 }) {
        SamplesSource source(in, 2, rate, mask);
        SilencerEffect effect;
        effect.setSettings({ 1.0, 0.5, 0.00398 });
        ASSERT_TRUE(effect.link(&source));
        // With mask 2 only the silent right channel is tested, so the whole 3 s is one quiet run
        // cut to the 0.5 s join. Testing the left, alone or with the right, finds the tone and
        // keeps all of it.
        EXPECT_EQ(readAll(effect, 2).size() / 2, mask == 2 ? size_t(rate / 2) : size_t(3 * rate)) << mask;
    }
}

namespace {

// Frames from memory that call `change` once, just before giving the frame
// at `changeAt`: a page change arriving while the effect reads.
class ChangingSource final : public Ofx::Transform {
public:
    ChangingSource(SamplesSource& inner, int64_t changeAt, std::function<void()> change)
        : inner_(inner)
        , changeAt_(changeAt)
        , change_(std::move(change))
    {
        // Copies format and mask so the effect sees the wrapper as the same selection.
        channelCount = inner.channelCount;
        sampleRate = inner.sampleRate;
        mask = inner.mask;
    }
    int32_t read(float* buffer, int32_t count) override
    {
        // The inner position in seconds times the rate gives the frame about to be read.
        const int64_t at = std::llround(inner_.position() * sampleRate);
        // The change runs once, before the first read that starts at or past changeAt.
        if (change_ && at >= changeAt_) {
            change_();
            change_ = nullptr;
        }
        // A read is cut short at changeAt, so the change lands exactly on that frame and not
        // somewhere inside a larger block.
        return inner_.read(
            buffer, static_cast<int32_t>(std::min<int64_t>(count, at < changeAt_ ? changeAt_ - at : count)));
    }
    bool seek(double seconds) override { return inner_.seek(seconds); }
    void reset() override { inner_.reset(); }
    double position() override { return inner_.position(); }
    double startTime() override { return inner_.startTime(); }
    double endTime() override { return inner_.endTime(); }

private:
    SamplesSource& inner_;
    int64_t changeAt_;
    std::function<void()> change_;
};

} // namespace

// A new minimum length ends the quiet run gathered so far as the old length
// would, and measures the rest of the quiet by the new one; a new join or
// threshold alone leaves the run going.
TEST(Silencer, ANewKeepLengthRestartsTheRun)
{
    const int rate = 8000;
    // Tone 1 s, gap 3 s, tone 1 s at 8 kHz: the quiet starts at frame 8000, and changeAt counts
    // from the input's start.
    const std::vector<float> in = toneGapTone(rate, rate, 3 * rate);
    struct Case {
        const char* name;
        int64_t changeAt;
        SilencerEffect::Settings before;
        SilencerEffect::Settings after;
        int64_t length;
        int64_t sameAtEnd;
    } cases[] = {
        // 1.5 s gathered is joined into 1 s; the 1.5 s after stays, being under 2 s.
        { "longer, after 1.5 s of quiet", rate + 3 * rate / 2, { 1.0, 1.0, 0.00398 }, { 2.0, 2.0, 0.00398 },
            rate + rate + 3 * rate / 2 + rate, 3 * rate / 2 + rate },
        // 0.5 s gathered stays; the 2.5 s after is joined into a quarter second.
        { "shorter, after 0.5 s of quiet", rate + rate / 2, { 1.0, 1.0, 0.00398 }, { 0.25, 0.25, 0.00398 },
            rate + rate / 2 + rate / 4 + rate - 5, rate - 5 },
        { "a new join alone", rate + rate / 2, { 1.0, 1.0, 0.00398 }, { 1.0, 0.5, 0.00398 }, 3 * rate - 5, rate - 5 },
        { "a new threshold alone", rate + rate / 2, { 1.0, 1.0, 0.00398 }, { 1.0, 1.0, 0.01 }, 3 * rate - 5, rate - 5 },
    };
    // A new join mid-run still gives the 1 s join the run began with, 3 × 8000 − 5 frames, the
    // same as no change at all; a new threshold alone does the same.
    for (const Case& c : cases) {
        SamplesSource samples(in, 1, rate, -1, 1000);
        SilencerEffect effect;
        // The lambda runs inside the effect's own read of the source, so the new settings arrive
        // part-way through a read, as a page's change would.
        ChangingSource source(samples, c.changeAt, [&] { effect.setSettings(c.after); });
        effect.setSettings(c.before);
        ASSERT_TRUE(effect.link(&source));
        const std::vector<float> out = readAll(effect, 1, 333);
        EXPECT_EQ(static_cast<int64_t>(out.size()), c.length) << c.name;
        if (static_cast<int64_t>(out.size()) != c.length)
            continue;
        // The first tone always comes out unchanged, whatever the change.
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + rate, in.begin())) << c.name;
        EXPECT_TRUE(std::equal(out.end() - c.sameAtEnd, out.end(), in.end() - c.sameAtEnd)) << c.name;
    }
}

// A damaged store may give a join of one frame, which would fade over no
// frames, or longer than the run kept, which the start buffer cannot give.
TEST(Silencer, BlocksAreHeldToThePagesRanges)
{
    struct Case {
        const char* name;
        std::vector<unsigned char> block;
        Outcome outcome;
        SilencerEffect::Settings after;
    } cases[] = {
        { "in range", bytesOf(int32_t { 1 }, 2.0, 0.5, 0.01), Outcome::Applied, { 2.0, 0.5, 0.01 } },
        { "a join longer than the run kept", bytesOf(int32_t { 1 }, 0.5, 10.0, 0.01), Outcome::Applied,
            { 0.5, 0.5, 0.01 } },
        { "a join of no time", bytesOf(int32_t { 1 }, 0.5, 0.0, 0.01), Outcome::Applied, { 0.5, 0.01, 0.01 } },
        { "lengths beyond the box", bytesOf(int32_t { 1 }, 1e9, -1.0, 5.0), Outcome::Applied, { 10.0, 0.01, 1.0 } },
        { "another version", bytesOf(int32_t { 2 }, 2.0, 0.5, 0.01), Outcome::Refused, {} },
        { "NaN threshold", bytesOf(int32_t { 1 }, 2.0, 0.5, std::nan("")), Outcome::Refused, {} },
        { "short", bytesOf(int32_t { 1 }, 2.0, 0.5), Outcome::Raised, {} },
    };
    // The join is held between 0.01 s and the keep length (10 becomes 0.5, 0 becomes 0.01), the
    // keep length to at most 10 s, and the threshold to at most 1. A block cut short throws here,
    // where the expander's short block is refused.
    for (const Case& c : cases) {
        SilencerEffect effect;
        EXPECT_EQ(readBlock(effect, c.block), c.outcome) << c.name;
        const SilencerEffect::Settings got = effect.settings();
        EXPECT_EQ(got.keepLength, c.after.keepLength) << c.name;
        EXPECT_EQ(got.joinLength, c.after.joinLength) << c.name;
        EXPECT_EQ(got.threshold, c.after.threshold) << c.name;
    }
    // The shortest join at a rate where it is a frame still fades: no NaN.
    std::vector<float> in = toneGapTone(100, 100, 300);
    SamplesSource source(in, 1, 100);
    SilencerEffect effect;
    // Keep, join and threshold are all 0.01, so the 3 s gap is far past the keep length and a
    // one-frame join is actually made.
    ASSERT_EQ(readBlock(effect, bytesOf(int32_t { 1 }, 0.01, 0.01, 0.01)), Outcome::Applied);
    ASSERT_TRUE(effect.link(&source));
    for (float sample : readAll(effect, 1))
        ASSERT_FALSE(std::isnan(sample));
}

TEST(Declick, ACleanSineComesOutUnchangedAndInTime)
{
    for (int channels : { 1, 2 }) {
        // Three seconds plus 17 frames, so the last block read is a partial one.
        std::vector<float> in = sine(3 * 44100 + 17, channels, 44100, 440, 0.5);
        SamplesSource source(in, channels, 44100, -1, 3001);
        DeclickEffect effect;
        ASSERT_TRUE(effect.link(&source));
        // A clean sine must pass bit-exact, with any look-ahead delay taken out, and count no
        // clicks.
        EXPECT_EQ(readAll(effect, channels, 1000), in) << channels;
        EXPECT_EQ(effect.clicks(), 0);
    }
}

// A click too long to paint over is still counted.
TEST(Declick, ClicksAreCountedAndOnlyShortOnesRepaired)
{
    struct Case {
        const char* name;
        int width;
        double sensitivity;
        bool repaired;
    } cases[] = { { "one sample", 1, 10, true }, { "a burst of 120 samples", 120, 2, false } };
    for (const Case& c : cases) {
        std::vector<float> clean = sine(44100, 1, 44100, 440, 0.3);
        std::vector<float> in = clean;
        for (int i = 0; i < c.width; ++i)
            in[20000 + i] += (i % 2 ? 0.6f : -0.6f);
        SamplesSource source(in, 1, 44100);
        DeclickEffect effect;
        effect.setSensitivity(c.sensitivity);
        ASSERT_TRUE(effect.link(&source));
        const std::vector<float> out = readAll(effect, 1);
        ASSERT_EQ(out.size(), in.size());
        EXPECT_GE(effect.clicks(), 1) << c.name;
        double before = 0, after = 0;
        for (size_t i = 19000; i < 21000; ++i) {
            before += (in[i] - clean[i]) * (in[i] - clean[i]);
            after += (out[i] - clean[i]) * (out[i] - clean[i]);
        }
        // Error against the clean sine over frames 19000 to 21000: a repair must cut it a
        // hundredfold, and an unrepaired burst must leave it exactly as it was.
        if (c.repaired)
            EXPECT_LT(after, before / 100) << c.name;
        else
            EXPECT_EQ(after, before) << c.name;
    }
}

// A preview reads the effect on the device's thread while the page changes
// its settings on the interface thread; the thread checker watches this.
TEST(DynamicsSettings, ChangeWhileAnotherThreadReads)
{
    std::mt19937 random(4);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> in(2 * 200000);
    // The noise switches every 20000 samples (10000 stereo frames) between full scale and a
    // thousandth of it, so loud and quiet stretches keep coming while the settings change.
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = (i / 20000) % 2 ? noise(random) : noise(random) * 0.001f;
    for (int which = 0; which < 5; ++which) {
        SamplesSource source(in, 2, 44100, -1, 1000);
        std::unique_ptr<EditorEffect> effect;
        switch (which) {
        case 0:
            effect = std::make_unique<DynamicsEffect>();
            break;
        case 1:
            effect = std::make_unique<ExpanderEffect>();
            break;
        case 2:
            effect = std::make_unique<MaximizeEffect>();
            break;
        case 3:
            effect = std::make_unique<SilencerEffect>();
            break;
        default:
            effect = std::make_unique<DeclickEffect>();
        }
        ASSERT_TRUE(effect->link(&source));
        std::atomic<bool> finished { false };
        // The reader only reads; the effect must keep giving frames until the source ends, however
        // the settings move.
        std::thread reader([&] {
            std::vector<float> block(2 * 256);
            while (effect->read(block.data(), 256) > 0) { }
            finished = true;
        });
        // The main thread keeps changing settings until the reader runs out, alternating between
        // two values each time so that every write is a real change.
        for (int i = 0; !finished; ++i) {
            if (auto* curve = dynamic_cast<DynamicsEffect*>(effect.get())) {
                ShapeRecord shape = DynamicsEffect::identity();
                // Alternates between a three-point curve through (0,0) and a two-point one whose
                // second point is (0,1).
                shape.count = i % 2 ? 2 : 3;
                shape.points[1] = { 0.0, i % 2 ? 1.0 : 0.0 };
                shape.points[2] = { 1.0, 1.0 };
                curve->setShape(shape);
            } else if (auto* expander = dynamic_cast<ExpanderEffect*>(effect.get())) {
                // The attack sweeps from 0 to 0.9 s in steps of 0.1 while compressing and
                // expanding alternate.
                expander->setSettings(compressor(i % 2 ? 0.5 : 2.0, 0.1, (i % 10) * 0.1, i % 2));
            } else if (auto* maximize = dynamic_cast<MaximizeEffect*>(effect.get())) {
                maximize->setTarget(i % 2 ? 0.5 : 1.0);
            } else if (auto* silencer = dynamic_cast<SilencerEffect*>(effect.get())) {
                silencer->setSettings({ i % 2 ? 0.01 : 0.2, 0.01, i % 2 ? 0.01 : 0.5 });
            } else if (auto* declick = dynamic_cast<DeclickEffect*>(effect.get())) {
                declick->setSensitivity(i % 2 ? 2.0 : 50.0);
            }
        }
        // The reader is joined before the effect and the source go out of scope, since it uses
        // both.
        reader.join();
    }
}
