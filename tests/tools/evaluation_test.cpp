/*
 * Tests evaluating a formula into a sound's selection, and playing one as a transform. makeSound
 * builds a document whose samples come from a function of their interleaved index, with all of it
 * selected; the Evaluation fixture sends the stores' temporary files to a folder of its own and
 * wraps evaluateIntoSelection in run. The tests cover how sources of other channel counts are
 * read, reads outside a source's selection, undo and failed runs, underflow, empty selections,
 * and, for the transform, its match with a run, its passes, its laziness and its early failures,
 * plus the bracket messages.
 */
#include "audiofile/save_format.h"
#include "document/sound_document.h"
#include "document/undo.h"
#include "ostrevan/progress.h"
#include "support/document_frames.h"
#include "support/temporary_store_folder.h"
#include "support/test_engine.h"
#include "tools/evaluation.h"
#include "tools/evaluation_transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

// A sound whose sample i is value(i), frames × channels interleaved.
std::unique_ptr<SoundDocument> makeSound(
    DocumentContext& documents, int channels, int64_t frames, const std::function<float(int64_t)>& value)
{
    // The document starts empty; its samples go into a store of the requested length, which then
    // becomes its whole content.
    auto document = std::make_unique<SoundDocument>(
        documents, 0.0, 8000, channels, TempFileKind, formatFor("Wave", channels, 8000, nullptr));
    RegionRef store = document->createStorage(frames);
    std::vector<float> samples(static_cast<size_t>(frames * channels));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = value(static_cast<int64_t>(i));
    store->write(samples.data(), 0, static_cast<int32_t>(frames));
    // Cleared first, so after the insert the sound holds exactly the new frames.
    document->clear();
    document->insertRegion(store.get(), 0);
    // The whole sound is selected, so a run with no other settings covers every frame.
    document->selectionEnd = frames;
    return document;
}

class Evaluation : public ::testing::Test {
protected:
    // documents is declared first, so stores is built over its storage context and, being
    // destroyed first, sets that context's folder back while the context still exists.
    TestDocuments documents;
    TemporaryStoreFolder stores { documents.storage() };

    EvaluationResult run(SoundDocument& destination, const std::string& formula, std::vector<SoundDocument*> sounds = {},
                         Ofx::Progress* progress = nullptr)
    {
        EvaluationRequest request;
        request.formula = formula;
        request.destination = &destination;
        request.sounds = std::move(sounds);
        request.progress = progress;
        return evaluateIntoSelection(request);
    }
};

// What a source of one channel count reads as in an expression of another:
// the same channel, the average of two, or one channel to both.
TEST_F(Evaluation, SourcesOfOtherChannelCountsAreMixedOrSpread)
{
    // With source sample i equal to i, a stereo frame f holds 2f and 2f + 1, so read into mono it
    // gives their average 2f + 0.5, while a mono frame f gives f on both channels. The last row
    // expects the same values as the first, so a source narrowed to its right channel is still
    // read in stereo here.
    struct Case {
        const char* name;
        int destinationChannels;
        int sourceChannels;
        int32_t sourceSelection; // −1 both, 1 left, 2 right
        std::function<float(int64_t frame, int channel)> expected;
    };
    // Source sample i is i (frame × channels + channel).
    const Case cases[] = {
        {"stereo into stereo", 2, 2, -1, [](int64_t f, int c) { return static_cast<float>(f * 2 + c); }},
        {"stereo into mono: the average", 1, 2, -1, [](int64_t f, int) { return static_cast<float>(f * 2) + 0.5f; }},
        {"mono into stereo: both channels", 2, 1, -1, [](int64_t f, int) { return static_cast<float>(f); }},
        {"only the right of a stereo source, into stereo", 2, 2, 2,
            [](int64_t f, int c) { return static_cast<float>(f * 2 + c); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto destination = makeSound(documents, test.destinationChannels, 5000, [](int64_t) { return 0.0f; });
        auto source = makeSound(documents, test.sourceChannels, 5000, [](int64_t i) { return static_cast<float>(i); });
        source->channelSelection = test.sourceSelection;
        EvaluationResult result = run(*destination, "wave1(n)", {source.get()});
        ASSERT_EQ(result.code, 0);
        std::vector<float> frames = framesOf(*destination);
        // Checked at the first frame, on either side of 2048, and at the last frame.
        for (int64_t f : {0, 1, 2047, 2048, 4999})
            for (int c = 0; c < test.destinationChannels; ++c)
                EXPECT_EQ(frames[static_cast<size_t>(f * test.destinationChannels + c)], test.expected(f, c))
                    << "frame " << f << " channel " << c;
    }
}

TEST_F(Evaluation, FramesOutsideTheSelectionOrNotNumbersReadZero)
{
    auto destination = makeSound(documents, 1, 100, [](int64_t) { return 0.0f; });
    // Values start at 1, so a 0 can only come from a frame outside the source's selection.
    auto source = makeSound(documents, 1, 300, [](int64_t i) { return 1.0f + static_cast<float>(i); });
    // wave1(n) counts from the selection's start: at n = 0 it reads frame 100, holding 101, and at
    // n = 99 frame 199, holding 200.
    source->selectionStart = 100;
    source->selectionEnd = 200;
    // n − 1 at n = 0 and n + 1 at n = 99 fall one frame outside the selection and read 0; n ×
    // 1e300 is 0 at n = 0 but far past the end at n = 99, and its negative far before the start,
    // both reading 0.
    const struct {
        const char* formula;
        float first; // at n = 0
        float last; // at n = 99
    } rows[] = {
        {"wave1(n)", 101, 200},
        {"wave1(n-1)", 0, 199},
        {"wave1(n+1)", 102, 0},
        {"wave1(n*1e300)", 101, 0},
        {"wave1(-n*1e300)", 101, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.formula);
        ASSERT_EQ(run(*destination, row.formula, {source.get()}).code, 0);
        std::vector<float> frames = framesOf(*destination);
        EXPECT_EQ(frames.front(), row.first);
        EXPECT_EQ(frames.back(), row.last);
    }
}

TEST_F(Evaluation, ARunIsOneUndoStepAndAFailedOneChangesNothing)
{
    // Values repeat every seven samples, so the whole sound can be compared with its copy from
    // before.
    auto destination = makeSound(documents, 2, 3000, [](int64_t i) { return static_cast<float>(i % 7) * 0.1f; });
    std::vector<float> before = framesOf(*destination);
    destination->selectionStart = 1000;
    destination->selectionEnd = 2000;

    ASSERT_EQ(run(*destination, "0.5").code, 0);
    EXPECT_STREQ(destination->undoName(), "Evaluation");
    // Stereo interleaving puts frame 1500's left sample at 2 × 1500; frame 999, just before the
    // selection, must be untouched.
    EXPECT_EQ(framesOf(*destination)[2 * 1500], 0.5f);
    EXPECT_EQ(framesOf(*destination)[2 * 999], before[2 * 999]);
    // Undoing the single step gives back every frame.
    destination->undoLast(false);
    EXPECT_EQ(framesOf(*destination), before);

    // update asks to stop once the position reaches half the range given to setup, so a run with
    // this progress is cancelled midway.
    class CancelHalfWay : public Ofx::Progress {
    public:
        void setup(const char*, double, double end) override { end_ = end; }
        void begin() override {}
        bool update(double position) override { return position < end_ / 2; }
        void end() override {}
        double end_ = 0;
    } cancel;
    destination->selectionStart = 0;
    destination->selectionEnd = destination->length();
    struct Failure {
        const char* formula;
        Ofx::Progress* progress;
        int code;
    };
    // n/(n − 1500) fails when n reaches 1500, exp(n) fails as n grows, and 0.25 fails only through
    // the cancel; each must leave the frames as they were and add no undo step.
    const Failure failures[] = {{"n/(n-1500)", nullptr, 7}, {"exp(n)", nullptr, 10}, {"0.25", &cancel, 14}};
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.formula);
        EXPECT_EQ(run(*destination, failure.formula, {}, failure.progress).code, failure.code);
        EXPECT_EQ(framesOf(*destination), before);
        EXPECT_EQ(destination->undoName(), nullptr);
    }
}

// Played as a transform, a formula gives the frames a run into the
// selection writes, whatever pieces it is read in, leaving the sound as it
// was.
TEST_F(Evaluation, AsATransformItGivesWhatTheRunWrites)
{
    struct Case {
        const char* name;
        int channels;
        int32_t channelSelection;
        const char* formula;
        int32_t piece;
    } cases[] = {
        { "a tone", 1, -1, "sin(2*pi*f*t)", 1000 },
        { "feedback on its own output", 1, -1, "wave(n-1)*0.5+wave(n)*0.25+0.1", 777 },
        { "stereo from another sound", 2, -1, "wave1(n)*2+wave(n-2049)", 4096 },
        { "the right channel alone", 2, 2, "wave(n)-n/N", 3000 },
        { "pieces of one frame", 2, -1, "wave(n-1)+0.001", 1 },
    };
    for (const Case& c : cases) {
        // A mono sound, read by the formulas as wave1.
        auto other = makeSound(documents, 1, 9000, [](int64_t i) { return static_cast<float>(i % 100) / 100; });
        // Two identical sounds: one is played through the transform, the other takes the ordinary
        // run whose result the transform must match.
        auto made = [&] {
            auto sound
                = makeSound(documents, c.channels, 12000, [](int64_t i) { return static_cast<float>(i % 7) / 7; });
            sound->selectionStart = 1500;
            sound->selectionEnd = 11000;
            sound->channelSelection = c.channelSelection;
            return sound;
        };
        auto played = made();
        auto written = made();
        const std::vector<float> before = framesOf(*played);

        EvaluationRequest request;
        request.formula = c.formula;
        request.destination = played.get();
        request.sounds = { other.get() };
        EvaluationTransform transform(request);
        ASSERT_EQ(transform.start().code, 0) << c.name;
        // start compiles the formula; link with no source before it must then succeed before
        // anything is read.
        ASSERT_TRUE(transform.link(nullptr)) << c.name;
        const int channels = transform.channels();
        std::vector<float> out;
        std::vector<float> buffer(static_cast<size_t>(c.piece) * channels);
        // Pieces from 4096 frames down to one check that the result does not depend on how reads
        // are split.
        for (int32_t got; (got = transform.read(buffer.data(), c.piece)) > 0;)
            out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<int64_t>(got) * channels);
        EXPECT_EQ(transform.error(), 0) << c.name;
        EXPECT_EQ(framesOf(*played), before) << c.name << ": the sound played stays as it was";

        ASSERT_EQ(run(*written, c.formula, { other.get() }).code, 0) << c.name;
        const std::vector<float> result = framesOf(*written);
        std::vector<float> expected;
        // With the right channel selected, offset 1 picks each frame's right sample; only the
        // selected frames 1500 to 10999 are expected.
        const int offset = c.channelSelection == 2 ? 1 : 0;
        for (int64_t frame = 1500; frame < 11000; ++frame)
            for (int channel = 0; channel < channels; ++channel)
                expected.push_back(result[static_cast<size_t>(frame * c.channels + offset + channel)]);
        EXPECT_EQ(out, expected) << c.name;
    }
}

// Each pass after a reset runs the formula again from n = 0, and "wave"
// reads what the pass before wrote until this one writes over it.
TEST_F(Evaluation, AsATransformEachPassRunsAfresh)
{
    auto sound = makeSound(documents, 1, 5000, [](int64_t) { return 0.0f; });
    EvaluationRequest request;
    // Each pass adds 1 to what wave reads: pass one reads zeros and gives 1, pass two reads those
    // ones and gives 2, and pass three gives 3.
    request.formula = "wave(n)+n*0+1";
    request.destination = sound.get();
    EvaluationTransform transform(request);
    ASSERT_EQ(transform.start().code, 0);
    ASSERT_TRUE(transform.link(nullptr));
    std::vector<float> buffer(5000);
    for (float pass : { 1.0f, 2.0f, 3.0f }) {
        ASSERT_EQ(transform.read(buffer.data(), 5000), 5000) << pass;
        EXPECT_EQ(buffer.front(), pass);
        EXPECT_EQ(buffer.back(), pass);
        // A read after the selection's 5000 frames returns 0.
        EXPECT_EQ(transform.read(buffer.data(), 5000), 0) << "the selection's end";
        transform.reset();
        EXPECT_DOUBLE_EQ(transform.position(), 0.0);
    }
}

// Nothing is computed before it is read: a long selection plays at once.
TEST_F(Evaluation, AsATransformItComputesOnlyWhatIsRead)
{
    // 120 seconds of stereo at 8000 Hz, 960000 frames, of which only 1000 are read.
    auto sound = makeSound(documents, 2, 8000 * 120, [](int64_t) { return 0.0f; });
    EvaluationRequest request;
    request.formula = "sin(n)";
    request.destination = sound.get();
    EvaluationTransform transform(request);
    ASSERT_EQ(transform.start().code, 0);
    ASSERT_TRUE(transform.link(nullptr));
    EXPECT_DOUBLE_EQ(transform.position(), 0.0);
    std::vector<float> buffer(2 * 1000);
    ASSERT_EQ(transform.read(buffer.data(), 1000), 1000);
    // After 1000 frames the position is 1000 / 8000 = 0.125 s.
    EXPECT_DOUBLE_EQ(transform.position(), 1000.0 / 8000);
    // Frame 999's right sample sits at 2 × 999 + 1 and holds sin(999).
    EXPECT_FLOAT_EQ(buffer[2 * 999 + 1], static_cast<float>(std::sin(999.0)));
}

// A formula that does not compile or names no sound is refused before
// anything plays, with its place.
TEST_F(Evaluation, AsATransformFailuresComeBeforeItPlays)
{
    // The two syntax errors are marked as in the formula; wave9 compiles but names a sound the
    // request does not supply, as it supplies none, and its result is not marked as in the
    // formula.
    struct Case {
        const char* formula;
        int code;
        bool inFormula;
    } cases[] = { { "sin t", 6, true }, { "(1", 5, true }, { "wave9(n)", 13, false } };
    for (const Case& c : cases) {
        auto sound = makeSound(documents, 1, 100, [](int64_t) { return 0.0f; });
        EvaluationRequest request;
        request.formula = c.formula;
        request.destination = sound.get();
        EvaluationTransform transform(request);
        const EvaluationResult result = transform.start();
        EXPECT_EQ(result.code, c.code) << c.formula;
        EXPECT_EQ(result.inFormula, c.inFormula) << c.formula;
        // After a failed start, link is refused, so nothing can be played.
        EXPECT_FALSE(transform.link(nullptr)) << c.formula;
    }
}

// Each bracket message names the bracket left without its partner; the
// codes stay as they were, as batch reports and stored lists carry them.
TEST(ExpressionBrackets, TheMessageNamesTheBracketThatIsUnmatched)
{
    // Code 5 stands for an opening bracket left alone and 4 for a closing one, both when the
    // bracket is the only one and when it is left over after matched pairs.
    const struct {
        const char* formula;
        int code;
        const char* message;
    } rows[] = {
        {"(1", 5, "Unmatched '('."},
        {"((1+2)*3", 5, "Unmatched '('."},
        {"1)", 4, "Unmatched ')'."},
        {"(1+2))*3", 4, "Unmatched ')'."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.formula);
        Expression expression;
        int code = expression.compile(row.formula);
        EXPECT_EQ(code, row.code);
        EXPECT_STREQ(ExpressionError::message(code), row.message);
    }
}

// A value that decays below the smallest normal number is silence: the run
// goes on with zeros, while overflows and invalid operations still end it.
TEST_F(Evaluation, UnderflowIsFlushedToZeroAndOtherFailuresStayErrors)
{
    // Rows that end well give their expected sample: 1e-300 × 1e-300 underflows to 0, and in
    // 1e-300/1e300 + 0.5 the underflowed part vanishes and 0.5 is left. The overflowing rows
    // expect code 10, sqrt and ln of t − 0.9, invalid before 0.9 s, expect 8, and all four must
    // leave the sound unchanged.
    const struct {
        const char* formula;
        int code;
        double (*expected)(double t); // the sample at time t, when the run ends well
    } rows[] = {
        {"exp(-1000*t)*sin(2*pi*500*t)", 0,
            [](double t) { return std::exp(-1000 * t) * std::sin(2 * 3.141592653589793 * 500 * t); }},
        {"exp(-1000*t)", 0, [](double t) { return std::exp(-1000 * t); }},
        {"1e-300*1e-300", 0, [](double) { return 0.0; }},
        {"1e-300/1e300+0.5", 0, [](double) { return 0.5; }},
        {"exp(1000*t)", 10, nullptr},
        {"1e300*1e300*t", 10, nullptr},
        {"sqrt(t-0.9)", 8, nullptr},
        {"ln(t-0.9)", 8, nullptr},
    };
    constexpr int64_t frames = 8000; // one second: exp(-1000*t) is denormal past 0.71 s
    for (const auto& row : rows) {
        SCOPED_TRACE(row.formula);
        // A failed run must leave these 0.25 values in place, which the comparison with before
        // checks.
        auto destination = makeSound(documents, 1, frames, [](int64_t) { return 0.25f; });
        std::vector<float> before = framesOf(*destination);
        EvaluationResult result = run(*destination, row.formula);
        ASSERT_EQ(result.code, row.code);
        std::vector<float> after = framesOf(*destination);
        if (!row.expected) {
            EXPECT_EQ(after, before);
            continue;
        }
        ASSERT_EQ(after.size(), static_cast<size_t>(frames));
        for (int64_t frame = 0; frame < frames; ++frame) {
            double t = static_cast<double>(frame) / 8000;
            double expected = row.expected(t);
            float sample = after[static_cast<size_t>(frame)];
            // No stored sample may be subnormal: a value that underflows has to be written as
            // zero.
            ASSERT_NE(std::fpclassify(sample), FP_SUBNORMAL) << "frame " << frame << " is not flushed to zero";
            // The sine's zero crossings move a little with t's rounding, and
            // a value below the smallest normal float may be flushed.
            double tolerance = std::fabs(expected) * 1e-5 + std::exp(-1000 * t) * 1e-9;
            // Adding the smallest normal float lets a value flushed to zero from just below it
            // still pass.
            ASSERT_NEAR(sample, expected, tolerance + std::numeric_limits<float>::min()) << "frame " << frame;
        }
    }
}

// An empty selection leaves the sound alone and is no error, whatever the
// formula.
TEST_F(Evaluation, AnEmptySelectionDoesNothing)
{
    for (const char* formula : {"0.5", "sin(2*pi*f*t)", "wave(n-1)*0.5"}) {
        SCOPED_TRACE(formula);
        auto destination = makeSound(documents, 2, 3000, [](int64_t i) { return static_cast<float>(i % 5) * 0.1f; });
        std::vector<float> before = framesOf(*destination);
        // Start and end on the same frame make the selection empty; the sound is also passed as
        // its own source.
        destination->selectionStart = destination->selectionEnd = 1200;
        EvaluationResult result = run(*destination, formula, {destination.get()});
        EXPECT_EQ(result.code, 0);
        EXPECT_EQ(framesOf(*destination), before);
        // No undo step is added, and the length stays 3000 frames.
        EXPECT_EQ(destination->undoName(), nullptr);
        EXPECT_EQ(destination->length(), 3000);
    }
}

} // namespace
