// The channel, volume, mix and reverse transforms against sox doing the same
// work on the same raw float input.
#include "pipeline/channel_transforms.h"
#include "pipeline/second_input_transforms.h"
#include "pipeline/stream_transforms.h"
#include "pipeline_support.h"
#include "support/required_tools.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The rate is passed to sox and to every source alike; frames counts stereo frames, so input()
// returns 2 * frames interleaved floats.
constexpr int rate = 44100;
constexpr int64_t frames = 20000;

// ASSERT inside a void helper returns from the helper only, so the test itself carries on after a
// mismatch; the size check comes first so the loop never indexes past the shorter vector.
void expectNear(const std::vector<float>& got, const std::vector<float>& expected, double tolerance = 1e-6)
{
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_NEAR(got[i], expected[i], tolerance) << "sample " << i;
}

// Amplitudes stay below 0.5 so that sums never reach sox's clipping.
std::vector<float> input()
{
    // Same call every time, so sox and the transform under test always see identical interleaved
    // stereo samples.
    return noise(2 * frames, 0.45f, 101);
}

TEST(SoxReference, CombineModesMatchRemix)
{
    SKIP_WITHOUT(requireTool("sox"));
    // The sox remix argument for each mode's output channel, with -m: no automatic scaling.
    const char* remixArguments[] = { "1", "2", "1v0.5,2v0.5", "1,2", "1,2v-1", "1v-1,2", "1v-1", "2v-1" };
    // Shared by all mode pairs below; each pair gets a fresh ScriptedSource over it.
    std::vector<float> samples = input();
    // Each left mode is tried with itself and with the mode three ahead, wrapping at 8: mode 6
    // pairs with 6 and with 1, giving 16 pairs rather than 64.
    for (int leftMode = 0; leftMode < 8; ++leftMode)
        for (int rightMode : { leftMode, (leftMode + 3) % 8 }) {
            SCOPED_TRACE(testing::Message() << "modes " << leftMode << ", " << rightMode);
            // For modes 2 and 5 the effect string is "remix -m 1v0.5,2v0.5 1v-1,2": the average on
            // the left and right minus left on the right.
            auto reference
                = runSox("", samples, 2, rate, std::string("remix -m ") + remixArguments[leftMode] + " " + remixArguments[rightMode]);
            // An empty result means sox did not run or gave no output.
            ASSERT_TRUE(reference);
            ScriptedSource source(samples, 2, rate);
            TransformChannelCombine combine(leftMode, rightMode);
            ASSERT_TRUE(combine.link(&source));
            expectNear(readAll(combine), *reference);
        }
    // TransformToMono must equal combine mode 2 with a single output channel.
    auto mono = runSox("", samples, 2, rate, "remix -m 1v0.5,2v0.5");
    ASSERT_TRUE(mono);
    ScriptedSource source(samples, 2, rate);
    TransformToMono toMono;
    ASSERT_TRUE(toMono.link(&source));
    expectNear(readAll(toMono), *mono);
}

// Mode 8 has no sox counterpart; numpy gives the reference.
TEST(PythonReference, GeometricMeanMode)
{
    SKIP_WITHOUT(requirePythonModule("numpy"));
    std::vector<float> samples = input();
    // The samples go to a file because the script reads them as little-endian 32-bit floats, then
    // widens them to float64 before any arithmetic.
    std::string path = writeFloats(samples);
    // Signed geometric mean per frame: l = 0.04, r = 0.09 gives 0.06; l = -0.04, r = -0.09 gives
    // -0.06; opposite signs or a zero give 0.
    std::string script = "import numpy\n"
                         "x = numpy.fromfile('"
        + path
        + "', dtype='<f4').astype(numpy.float64).reshape(-1, 2)\n"
          "l, r = x[:, 0], x[:, 1]\n"
          "p = l * r\n"
          "g = numpy.where((l > 0) & (r > 0), numpy.sqrt(numpy.abs(p)),"
          " numpy.where((l < 0) & (r < 0), -numpy.sqrt(numpy.abs(p)), 0.0))\n"
          "print(' '.join(repr(float(v)) for v in g))\n";
    std::vector<double> reference = parseNumbers(runPython(script));
    // One reference value per frame, since the script prints only the combined channel.
    ASSERT_EQ(reference.size(), static_cast<size_t>(frames));
    ScriptedSource source(samples, 2, rate);
    TransformChannelCombine combine(CombineGeometricMean, CombineLeft);
    ASSERT_TRUE(combine.link(&source));
    std::vector<float> got = readAll(combine);
    for (int64_t i = 0; i < frames; ++i) {
        ASSERT_NEAR(got[2 * i], reference[i], 1e-6) << i;
        // CombineLeft copies the left input unchanged, so the right output is compared exactly
        // rather than within tolerance.
        ASSERT_EQ(got[2 * i + 1], samples[2 * i]);
    }
}

TEST(SoxReference, VolumeMatchesVolAndRemixGains)
{
    SKIP_WITHOUT(requireTool("sox"));
    struct Case {
        const char* name;
        float leftGain, rightGain;
        // Channel mask set on the source; the gains reach only the masked channels, so with mask 1
        // the right gain of 2.0 must leave the right channel as sox's plain "2" does.
        int32_t mask;
        std::string effects;
    };
    const Case cases[] = {
        { "one gain", 0.5f, 0.5f, -1, "vol 0.5" },
        { "gain above one", 1.75f, 1.75f, -1, "vol 1.75" },
        { "two gains", 0.25f, 1.5f, -1, "remix -m 1v0.25 2v1.5" },
        { "left only", 0.3f, 2.0f, 1, "remix -m 1v0.3 2" },
        { "right only", 0.3f, 2.0f, 2, "remix -m 1 2v2" },
    };
    std::vector<float> samples = input();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto reference = runSox("", samples, 2, rate, c.effects);
        ASSERT_TRUE(reference);
        ScriptedSource source(samples, 2, rate);
        // Set before linking, so the volume transform sees the mask when it links to this source.
        source.mask = c.mask;
        TransformVolume volume(c.leftGain, c.rightGain);
        ASSERT_TRUE(volume.link(&source));
        expectNear(readAll(volume), *reference);
    }
}

TEST(SoxReference, MixMatchesSoxMixing)
{
    SKIP_WITHOUT(requireTool("sox"));
    std::vector<float> first = input();
    // Once with equal lengths and once with the second input a third as long, which makes sox pad
    // it.
    for (int64_t secondFrames : { frames, frames / 3 }) {
        SCOPED_TRACE(secondFrames);
        // Different noise from the first input, so a swap of the two inputs would show.
        std::vector<float> second = noise(2 * secondFrames, 0.45f, 102);
        // sox pads the shorter input with silence: second + 0.75 × first.
        auto reference = runSox("-m -v 1", second, 2, rate, "", { first }, { "-v 0.75" });
        ASSERT_TRUE(reference);
        auto document = makeDocument(2, rate, second, 4000);
        ScriptedSource source(first, 2, rate, 5000);
        // The reader covers frames 0 to secondFrames of the second document with mask -1 and
        // becomes the mix's second input at weight 0.75.
        TransformMix mix(makeTransform<TransformReader>(*document, 0, secondFrames, -1), 0.75f);
        ASSERT_TRUE(mix.link(&source));
        expectNear(readAll(mix), *reference);
    }
}

// A whole range reversed as callers do it: blocks taken from the end of the
// range backwards, each reversed on its own.
TEST(SoxReference, ReverseMatchesSoxReverse)
{
    SKIP_WITHOUT(requireTool("sox"));
    for (int channels : { 1, 2 }) {
        SCOPED_TRACE(channels);
        // 30001 frames is not a multiple of the 8192-frame block, so one block is short.
        std::vector<float> samples = noise(channels * 30001, 0.9f, 103);
        auto reference = runSox("", samples, channels, rate, "reverse");
        ASSERT_TRUE(reference);
        auto document = makeDocument(channels, rate, samples, 7777);
        int64_t length = document->length();
        // Heap-allocated and deleted by hand below; the reverse transform only links to it.
        auto* reader = new TransformReader(*document, 0, length, -1);
        TransformReverse reverse;
        ASSERT_TRUE(reverse.link(reader));
        std::vector<float> got;
        // Room for one 8192-frame block of up to two channels.
        std::vector<float> buffer(2 * 8192);
        // For 30001 frames the blocks start at 21809, 13617, 5425 and 0, giving three blocks of
        // 8192 frames and a last one of 5425.
        for (int64_t end = length; end > 0;) {
            int64_t start = std::max<int64_t>(0, end - 8192);
            // seek takes seconds, so the block's first frame is divided by the rate.
            ASSERT_TRUE(reader->seek(static_cast<double>(start) / rate));
            // Each block comes out reversed, and blocks are appended from the end backwards, so
            // together they form the whole range reversed.
            int32_t n = reverse.read(buffer.data(), static_cast<int32_t>(end - start));
            ASSERT_EQ(n, end - start);
            got.insert(got.end(), buffer.begin(), buffer.begin() + n * channels);
            end = start;
        }
        delete reader;
        expectNear(got, *reference, 1e-7); // sox works in 32-bit integers
    }
}

} // namespace
