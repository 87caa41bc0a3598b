/*
 * Tests sample-rate conversion by feeding noise or tones from a ScriptedSource through the
 * transforms and draining them with readAll. TransformRate, the interpolator, is checked for frame
 * counts, exact values when doubling and halving, agreement with an integer model of output
 * positions, a derived stepping rule, a target length and unchanged error codes. convertedLength
 * is checked as the truncated ratio. TransformResample, which chains a low-pass
 * TransformRateFilter with the interpolator, is checked for stage order, exact lengths,
 * independence from read sizes, reset and pass-through. The filter design and output are compared
 * with scipy when it is installed.
 */
#include "pipeline/rate_conversion.h"
#include "pipeline/stream_transforms.h"
#include "pipeline_support.h"

#include "base/errors.h"
#include "support/required_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

// Reads the source in chunks of at most chunk frames and pulls the output readSize frames at a
// time, so the two sizes can be varied independently.
std::vector<float> resampleAll(
    std::vector<float> samples, int channels, int from, int to, int32_t chunk = 8192, int32_t readSize = 8192)
{
    ScriptedSource source(std::move(samples), channels, from, chunk);
    TransformResample resample(from, to);
    EXPECT_TRUE(resample.link(&source));
    return readAll(resample, readSize);
}

TEST(TransformRate, FrameCounts)
{
    struct Case {
        int from, to;
        int64_t inputFrames;
        int channels;
        int64_t expected;
    };
    // Output frame j lies at input frame j·from/to and must not pass the last input frame, giving
    // (inputFrames − 1)·to/from + 1 frames: 44100 → 22050 with 1001 frames gives 1000/2 + 1 = 501,
    // and 48000 → 44100 with 48000 frames gives 47999·44100/48000 truncated to 44099, plus 1 =
    // 44100.
    const Case cases[] = {
        { 22050, 44100, 1000, 1, 1999 }, // the last output is the last input; one more would need frame 1000
        { 44100, 48000, 441000, 2, 479999 },
        { 44100, 22050, 1001, 2, 501 },
        { 48000, 44100, 48000, 1, 44100 },
        { 8000, 8000, 1234, 2, 1234 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " → " << c.to);
        std::vector<float> input = noise(c.inputFrames * c.channels, 0.5f, 7);
        // The full resampling chain and the bare interpolator must give the same count.
        EXPECT_EQ(static_cast<int64_t>(resampleAll(input, c.channels, c.from, c.to).size()), c.expected * c.channels);
        ScriptedSource source(input, c.channels, c.from);
        TransformRate rate(c.from, c.to);
        ASSERT_TRUE(rate.link(&source));
        EXPECT_EQ(static_cast<int64_t>(readAll(rate).size()), c.expected * c.channels);
    }
}

TEST(TransformRate, DoublingAveragesNeighbours)
{
    std::vector<float> input = noise(3000, 0.9f, 11);
    ScriptedSource source(input, 1, 22050, 1000);
    TransformRate rate(22050, 44100);
    ASSERT_TRUE(rate.link(&source));
    // Source reads of 1000 and output pulls of 333 put the read boundaries at unrelated places in
    // the stream.
    std::vector<float> out = readAll(rate, 333);
    ASSERT_EQ(out.size(), 5999u);
    // At double rate even output frames fall exactly on input frames and odd ones halfway between,
    // so 3000 input frames give 2·3000 − 1 = 5999.
    for (size_t i = 0; i + 1 < input.size(); ++i) {
        ASSERT_EQ(out[2 * i], input[i]) << i;
        ASSERT_NEAR(out[2 * i + 1], 0.5f * (input[i] + input[i + 1]), 1e-7) << i;
    }
}

TEST(TransformRate, HalvingCopiesEverySecondFrame)
{
    std::vector<float> input = noise(2 * 5001, 0.9f, 12);
    ScriptedSource source(input, 2, 44100, 777);
    TransformRate rate(44100, 22050);
    ASSERT_TRUE(rate.link(&source));
    std::vector<float> out = readAll(rate);
    ASSERT_EQ(out.size(), 2u * 2501);
    // Output frame i is input frame 2i, and 4i counts interleaved stereo values; 5001 frames give
    // 5000/2 + 1 = 2501.
    for (size_t i = 0; i < 2501; ++i) {
        ASSERT_EQ(out[2 * i], input[4 * i]);
        ASSERT_EQ(out[2 * i + 1], input[4 * i + 1]);
    }
}

// The interpolator against an independent model: output frame j lies at
// input position j × from / to, computed in exact integer arithmetic.
TEST(TransformRate, MatchesTheInterpolationModel)
{
    struct Case {
        int from, to;
        int32_t chunk;
    };
    const Case cases[] = { { 44100, 48000, 8192 }, { 48000, 44100, 100 }, { 11025, 48000, 3 }, { 96000, 7000, 64 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " → " << c.to << " in reads of " << c.chunk);
        const int64_t frames = 20000;
        std::vector<float> input = noise(2 * frames, 0.9f, 13);
        ScriptedSource source(input, 2, c.from, c.chunk);
        TransformRate rate(c.from, c.to);
        ASSERT_TRUE(rate.link(&source));
        std::vector<float> out = readAll(rate, 1000);
        int64_t expectedFrames = (frames - 1) * c.to / c.from + 1;
        ASSERT_EQ(static_cast<int64_t>(out.size()), 2 * expectedFrames);
        for (int64_t j = 0; j < expectedFrames; ++j) {
            // Positions are kept in units of 1/to of an input frame: for 48000 → 44100 and j = 1
            // the position is 48000, so index 1 and fraction 3900/44100.
            int64_t position = j * c.from;
            int64_t index = position / c.to;
            double fraction = static_cast<double>(position % c.to) / c.to;
            for (int ch = 0; ch < 2; ++ch) {
                double x0 = input[2 * index + ch];
                // At a zero fraction the next frame is not used, which keeps the last output frame
                // from reading past the input.
                double x1 = fraction > 0 ? input[2 * (index + 1) + ch] : x0;
                // The tolerance covers float rounding in the interpolator.
                ASSERT_NEAR(out[2 * j + ch], x0 + (x1 - x0) * fraction, 2e-6) << j;
            }
        }
    }
}

// A derived stepping rule (as a Doppler effect has) replaces the step for
// every output frame: here one input frame per output frame, whatever the rates.
class OneFramePerStep : public TransformRate {
public:
    // These rates would halve the frame count if the stepping rule were not replaced.
    OneFramePerStep()
        : TransformRate(44100, 22050, -1, true)
    {
    }

protected:
    // Moves exactly one input frame for each output frame.
    void advance() override { moveBy(1); }
};

TEST(TransformRate, ADerivedSteppingRuleIsUsed)
{
    std::vector<float> input = noise(2 * 10000, 0.5f, 20);
    ScriptedSource source(input, 2, 44100, 999);
    OneFramePerStep rate;
    ASSERT_TRUE(rate.link(&source));
    // Equal to the input sample for sample, length included, though the rates say halve.
    EXPECT_EQ(readAll(rate, 700), input);
}

TEST(TransformRate, StopsAtTheTargetLength)
{
    ScriptedSource source(noise(5000, 0.5f, 14), 1, 22050);
    // A target of 1000 frames, well short of the 9999 the input could give.
    TransformRate rate(22050, 44100, 1000);
    ASSERT_TRUE(rate.link(&source));
    EXPECT_EQ(readAll(rate, 300).size(), 1000u);
    float buffer[16];
    // Once the target is reached, further reads return 0.
    EXPECT_EQ(rate.read(buffer, 8), 0);
}

TEST(ConvertedLength, IsTheTruncatedExactRatio)
{
    struct Case {
        int64_t frames;
        int from, to;
        int64_t expected;
    };
    // 7 frames at 8000 → 44100 give 308700/8000 = 38.5875, truncated to 38; one frame at 44100 →
    // 8000 gives 0.
    const Case cases[] = {
        { 26460000, 44100, 48000, 28800000 }, // 600 s; a double product gives 28,799,999
        { 28800000, 48000, 44100, 26460000 },
        { 441000, 44100, 48000, 480000 },
        { 1000, 22050, 44100, 2000 },
        { 1001, 44100, 22050, 500 }, // 500.5 truncated
        { 1, 44100, 8000, 0 },
        { 7, 8000, 44100, 38 }, // 38.5875
        { 0, 44100, 48000, 0 },
        { int64_t(1) << 40, 8000, 192000, int64_t(24) << 40 }, // the product needs more than 64 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames, " << c.from << " → " << c.to);
        EXPECT_EQ(convertedLength(c.frames, c.from, c.to), c.expected);
        // The rule itself, by long division in integers.
        if (c.frames < (int64_t(1) << 40)) {
            EXPECT_EQ(convertedLength(c.frames, c.from, c.to), c.frames * c.to / c.from);
        }
    }
}

// With the converted length as its target, a conversion gives exactly that
// many frames: up to a step's worth after the last input frame hold it.
TEST(TransformResample, GivesExactlyTheConvertedLength)
{
    struct Case {
        int from, to;
        int64_t inputFrames;
        int channels;
    };
    const Case cases[] = {
        { 44100, 48000, 441000, 2 },
        { 22050, 44100, 1000, 1 },
        { 8000, 48000, 999, 1 }, // five frames past the last input
        { 48000, 44100, 48000, 2 },
        { 44100, 22050, 1001, 2 },
        { 11025, 44100, 3, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " → " << c.to << ", " << c.inputFrames << " frames");
        std::vector<float> input = noise(c.inputFrames * c.channels, 0.5f, 9);
        // For 8000 → 48000 with 999 frames this is 5994, while the last input frame falls on
        // output frame 998·6 = 5988, so frames 5988 to 5993 must all equal it.
        const int64_t length = convertedLength(c.inputFrames, c.from, c.to);
        ScriptedSource source(input, c.channels, c.from);
        TransformRate rate(c.from, c.to, length);
        ASSERT_TRUE(rate.link(&source));
        std::vector<float> output = readAll(rate, 700);
        ASSERT_EQ(static_cast<int64_t>(output.size()), length * c.channels);
        // Frames at or after the last input frame's time are that frame.
        for (int64_t frame = 0; frame < length; ++frame) {
            // Skips frames whose time, frame·from/to in input frames, lies before the last input
            // frame.
            if (frame * c.from < (c.inputFrames - 1) * c.to)
                continue;
            for (int channel = 0; channel < c.channels; ++channel)
                EXPECT_EQ(output[frame * c.channels + channel], input[(c.inputFrames - 1) * c.channels + channel]);
        }
        // A fresh source, since the first was read to its end, for the same length check through
        // the whole chain.
        ScriptedSource again(input, c.channels, c.from);
        TransformResample resample(c.from, c.to, length);
        ASSERT_TRUE(resample.link(&again));
        EXPECT_EQ(static_cast<int64_t>(readAll(resample).size()), length * c.channels);
    }
}

TEST(TransformRate, PassesSourceErrorsThroughUnchanged)
{
    // One large read reaches the fault at frame 1500 at once; chunks of 10 reach it only after
    // many short source reads.
    for (int32_t chunk : { 8192, 10 }) {
        SCOPED_TRACE(chunk);
        ScriptedSource source(noise(2 * 5000, 0.5f, 15), 2, 44100, chunk, 1500, Oerr::CannotRead);
        TransformRate rate(44100, 48000);
        ASSERT_TRUE(rate.link(&source));
        std::vector<float> buffer(2 * 8192);
        int32_t got = 0;
        int reads = 0;
        do {
            got = rate.read(buffer.data(), 8192);
        } while (got > 0 && ++reads < 100);
        EXPECT_EQ(got, -Oerr::CannotRead);
    }
    ScriptedSource source(noise(2 * 5000, 0.5f, 15), 2, 48000, 8192, 1500, Oerr::CannotSeek);
    TransformRateFilter filter(48000, 44100);
    ASSERT_TRUE(filter.link(&source));
    std::vector<float> buffer(2 * 8192);
    // The filter is expected to report the error on its first read, although 1500 frames came
    // before the fault.
    EXPECT_EQ(filter.read(buffer.data(), 4000), -Oerr::CannotSeek);
}

TEST(TransformResample, ShortSourceReadsGiveTheSameStream)
{
    std::vector<float> input = noise(2 * 30000, 0.5f, 16);
    for (auto [from, to] : { std::pair { 44100, 48000 }, { 48000, 22050 }, { 22050, 44100 } }) {
        SCOPED_TRACE(testing::Message() << from << " → " << to);
        std::vector<float> whole = resampleAll(input, 2, from, to);
        // Source reads of one frame, then source reads of 333 pulled 17 frames at a time, must
        // give the stream the unchunked run gives.
        EXPECT_EQ(resampleAll(input, 2, from, to, 1), whole);
        EXPECT_EQ(resampleAll(input, 2, from, to, 333, 17), whole);
    }
}

TEST(TransformResample, ResetRewindsTheWholeChain)
{
    std::vector<float> input = noise(2 * 20000, 0.5f, 17);
    for (auto [from, to] : { std::pair { 22050, 44100 }, { 44100, 22050 }, { 44100, 44100 } }) {
        SCOPED_TRACE(testing::Message() << from << " → " << to);
        ScriptedSource source(input, 2, from, 1000);
        TransformResample resample(from, to);
        ASSERT_TRUE(resample.link(&source));
        std::vector<float> first = readAll(resample, 1500);
        std::vector<float> buffer(2 * 8192);
        // Resetting after a full read, then again partway through, must reproduce the first output
        // exactly; each reset reaches the source once, hence two resets in all.
        resample.reset();
        ASSERT_GT(resample.read(buffer.data(), 5000), 0); // leave the filter mid-stream
        resample.reset();
        EXPECT_EQ(readAll(resample, 1500), first);
        EXPECT_EQ(source.resets, 2);
    }
}

TEST(TransformResample, EqualRatesPassTheSourceThrough)
{
    std::vector<float> input = noise(2 * 1000, 0.5f, 18);
    ScriptedSource source(input, 2, 44100, 100);
    TransformResample resample(44100, 44100);
    ASSERT_TRUE(resample.link(&source));
    EXPECT_EQ(readAll(resample, 1000), input);
}

TEST(TransformResample, OrdersTheStagesAndReportsTheLastOnesFormat)
{
    ScriptedSource source({}, 1, 48000);
    source.mask = 1;
    TransformResample down(48000, 44100);
    ASSERT_TRUE(down.link(&source));
    // Going down, the interpolator reads the filtered stream, so the filter runs at the higher
    // source rate; going up, the filter reads the interpolator's output.
    EXPECT_EQ(down.interpolator().source, &down.lowPass());
    EXPECT_EQ(down.rate(), 44100);
    EXPECT_EQ(down.channels(), 1);
    EXPECT_EQ(down.channelMask(), 1);
    TransformResample up(48000, 96000);
    ASSERT_TRUE(up.link(&source));
    EXPECT_EQ(up.lowPass().source, &up.interpolator());
    EXPECT_EQ(up.rate(), 96000);
    // A target of 0 keeps the source rate, as the assertion shows.
    TransformResample sourceRate(48000, 0);
    ASSERT_TRUE(sourceRate.link(&source));
    EXPECT_EQ(sourceRate.rate(), 48000);
}

TEST(TransformResamplePrecision, WorksInHundredthsOfAHertz)
{
    ScriptedSource source(noise(10000, 0.5f, 19), 1, 44100);
    TransformResamplePrecision faster(44100, 2.0);
    ASSERT_TRUE(faster.link(&source));
    // The rate is reported in hundredths of a hertz, 44100 as 4410000, for both factors; a factor
    // of 2.0 turns 10000 frames into 5000.
    EXPECT_EQ(faster.rate(), 4410000);
    EXPECT_EQ(readAll(faster).size(), 5000u);
    TransformResamplePrecision same(44100, 1.0);
    ASSERT_TRUE(same.link(&source));
    EXPECT_EQ(same.rate(), 4410000);
}

TEST(RateFilterDesign, RatioAndItsLimit)
{
    // The ratio is the lower rate over the higher, 44100/48000 = 0.91875 in either direction;
    // 44000/44100 ≈ 0.9977 is capped at 0.98.
    EXPECT_DOUBLE_EQ(designRateFilter(48000, 44100).ratio, 0.91875);
    EXPECT_DOUBLE_EQ(designRateFilter(44100, 48000).ratio, 0.91875);
    EXPECT_DOUBLE_EQ(designRateFilter(44100, 44000).ratio, 0.98);
}

TEST(RateFilterDesign, EqualsScipyButter)
{
    SKIP_WITHOUT(requirePythonModule("scipy"));
    const std::pair<int, int> rates[]
        = { { 44100, 22050 }, { 48000, 44100 }, { 8000, 44100 }, { 44100, 44000 }, { 96000, 11025 } };
    std::ostringstream script;
    // Seventeen significant digits make each ratio reach Python as the same double.
    script.precision(17);
    script << "import scipy.signal\nfor r in [";
    for (auto [from, to] : rates)
        script << designRateFilter(from, to).ratio << ",";
    script
        << "]:\n    b, a = scipy.signal.butter(4, r)\n    print(' '.join(repr(float(v)) for v in list(b) + list(a)))\n";
    std::vector<double> reference = parseNumbers(runPython(script.str()));
    ASSERT_EQ(reference.size(), std::size(rates) * 10);
    for (size_t i = 0; i < std::size(rates); ++i) {
        RateFilterDesign design = designRateFilter(rates[i].first, rates[i].second);
        SCOPED_TRACE(design.ratio);
        for (int k = 0; k < 5; ++k) {
            // The tolerance is relative for coefficients above one in magnitude and an absolute
            // 1e-10 below.
            EXPECT_NEAR(design.b[k], reference[i * 10 + k], 1e-10 * std::max(1.0, std::abs(reference[i * 10 + k])));
            EXPECT_NEAR(
                design.a[k], reference[i * 10 + 5 + k], 1e-10 * std::max(1.0, std::abs(reference[i * 10 + 5 + k])));
        }
    }
}

// The filter's output against scipy.signal.lfilter run on the same input in
// double precision, from rest.
TEST(TransformRateFilter, EqualsScipyLfilter)
{
    SKIP_WITHOUT(requirePythonModule("scipy"));
    const int64_t frames = 20000;
    std::vector<float> input = noise(2 * frames, 0.8f, 21);
    ScriptedSource source(input, 2, 44100, 1234);
    TransformRateFilter filter(44100, 16000);
    ASSERT_TRUE(filter.link(&source));
    std::vector<float> out = readAll(filter, 3000);
    // The filter alone keeps the frame count; the rates only set its cutoff.
    ASSERT_EQ(out.size(), input.size());
    std::string path = writeFloats(input);
    // Python reads the raw file as little-endian float32 stereo, filters each column in double
    // precision, writes float32 to the same path with .out added, and prints the length so the
    // test can check the run finished.
    std::string script = "import numpy, scipy.signal\n"
                         "x = numpy.fromfile('"
        + path
        + "', dtype='<f4').astype(numpy.float64).reshape(-1, 2)\n"
          "b, a = scipy.signal.butter(4, 16000 / 44100)\n"
          "y = scipy.signal.lfilter(b, a, x, axis=0).astype(numpy.float32)\n"
          "y.tofile('"
        + path
        + ".out')\n"
          "print(len(y))\n";
    ASSERT_EQ(parseNumbers(runPython(script)), std::vector<double> { static_cast<double>(frames) });
    std::vector<float> reference(input.size());
    FILE* file = std::fopen((path + ".out").c_str(), "rb");
    ASSERT_TRUE(file);
    ASSERT_EQ(std::fread(reference.data(), sizeof(float), reference.size(), file), reference.size());
    std::fclose(file);
    // Float rounding in the transform against the double-precision reference must stay within
    // 1e-6.
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[i], reference[i], 1e-6) << i;
}

TEST(TransformRateFilter, StartsFromSilence)
{
    // A step from silence to 1.0 through a cutoff set by 8000/48000.
    ScriptedSource source(std::vector<float>(2000, 1.0f), 1, 48000);
    TransformRateFilter filter(48000, 8000);
    ASSERT_TRUE(filter.link(&source));
    std::vector<float> out = readAll(filter);
    ASSERT_EQ(out.size(), 2000u);
    // The first outputs stay near zero and rise, so the filter starts with zero state; the last
    // reaches 1 within 1e-4, unit gain at zero frequency; early steps stay below 0.2.
    EXPECT_LT(out[0], 0.01f);
    EXPECT_LT(out[1], out[4]);
    EXPECT_NEAR(out.back(), 1.0f, 1e-4);
    for (size_t i = 1; i < 20; ++i)
        EXPECT_LT(std::abs(out[i] - out[i - 1]), 0.2f) << i;
}

double amplitude(const std::vector<float>& samples, size_t skip)
{
    double sum = 0;
    for (size_t i = skip; i < samples.size(); ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    // The square root of twice the mean square is a sine's peak: a 0.5 tone has mean square 0.125
    // and gives 0.5; skip drops the start while the filter settles.
    return std::sqrt(2 * sum / static_cast<double>(samples.size() - skip));
}

// Halving the rate puts the cutoff at a quarter of the source rate: a 15 kHz
// tone is attenuated by what the fourth-order design gives at that frequency,
// 1/√(1 + (tan(πf/fs)/K)^8), and a 1 kHz tone passes.
TEST(TransformResample, AttenuatesWhatTheLowerRateCannotCarry)
{
    struct Case {
        double frequency;
    };
    for (double frequency : { 15000.0, 1000.0, 9000.0 }) {
        SCOPED_TRACE(frequency);
        std::vector<float> tone = sine(44100, 1, frequency, 44100, 0.5);
        std::vector<float> out = resampleAll(tone, 1, 44100, 22050);
        // 44100 frames halved give 44099/2 + 1 = 22050.
        ASSERT_EQ(out.size(), 22050u);
        // K is tan(π·ratio/2), which is 1 for a ratio of 0.5; at 15 kHz tan(π·15000/44100) ≈ 1.82,
        // its eighth power is near 120, so the gain is about 0.09, while at 1 kHz it is almost 1.
        double k = std::tan(0.5 * M_PI / 2);
        double gain = 1 / std::sqrt(1 + std::pow(std::tan(M_PI * frequency / 44100) / k, 8));
        // Within 1% of the expected amplitude, measured after the first 1000 output values.
        EXPECT_NEAR(amplitude(out, 1000), 0.5 * gain, 0.5 * gain * 0.01);
    }
}

} // namespace
