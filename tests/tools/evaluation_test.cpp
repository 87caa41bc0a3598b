#include "audiofile/save_format.h"
#include "document/sound_document.h"
#include "document/undo.h"
#include "ostrevan/progress.h"
#include "support/temporary_store_folder.h"
#include "tools/evaluation.h"
#include "support/document_frames.h"
#include "support/test_engine.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A sound whose sample i is value(i), frames × channels interleaved.
std::unique_ptr<SoundDocument> makeSound(
    DocumentContext& documents, int channels, int64_t frames, const std::function<float(int64_t)>& value)
{
    auto document = std::make_unique<SoundDocument>(
        documents, 0.0, 8000, channels, TempFileKind, formatFor("Wave", channels, 8000, nullptr));
    RegionRef store = document->createStorage(frames);
    std::vector<float> samples(static_cast<size_t>(frames * channels));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = value(static_cast<int64_t>(i));
    store->write(samples.data(), 0, static_cast<int32_t>(frames));
    document->clear();
    document->insertRegion(store.get(), 0);
    document->selectionEnd = frames;
    return document;
}

class Evaluation : public ::testing::Test {
protected:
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
        for (int64_t f : {0, 1, 2047, 2048, 4999})
            for (int c = 0; c < test.destinationChannels; ++c)
                EXPECT_EQ(frames[static_cast<size_t>(f * test.destinationChannels + c)], test.expected(f, c))
                    << "frame " << f << " channel " << c;
    }
}

TEST_F(Evaluation, FramesOutsideTheSelectionOrNotNumbersReadZero)
{
    auto destination = makeSound(documents, 1, 100, [](int64_t) { return 0.0f; });
    auto source = makeSound(documents, 1, 300, [](int64_t i) { return 1.0f + static_cast<float>(i); });
    source->selectionStart = 100;
    source->selectionEnd = 200;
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
    auto destination = makeSound(documents, 2, 3000, [](int64_t i) { return static_cast<float>(i % 7) * 0.1f; });
    std::vector<float> before = framesOf(*destination);
    destination->selectionStart = 1000;
    destination->selectionEnd = 2000;

    ASSERT_EQ(run(*destination, "0.5").code, 0);
    EXPECT_STREQ(destination->undoName(), "Evaluation");
    EXPECT_EQ(framesOf(*destination)[2 * 1500], 0.5f);
    EXPECT_EQ(framesOf(*destination)[2 * 999], before[2 * 999]);
    destination->undoLast(false);
    EXPECT_EQ(framesOf(*destination), before);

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
    const Failure failures[] = {{"n/(n-1500)", nullptr, 7}, {"exp(n)", nullptr, 10}, {"0.25", &cancel, 14}};
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.formula);
        EXPECT_EQ(run(*destination, failure.formula, {}, failure.progress).code, failure.code);
        EXPECT_EQ(framesOf(*destination), before);
        EXPECT_EQ(destination->undoName(), nullptr);
    }
}

} // namespace
