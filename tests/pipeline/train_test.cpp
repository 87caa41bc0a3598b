/*
 * Tests for Train, a chain of Ofx::Transform objects, and for the trains and progress built on it.
 * The first tests cover how append links each new transform to the previous one, how the last
 * transform sets the train's format, and which transforms the train destroys: owned ones in
 * reverse order, borrowed ones never. Later tests drive run(), which pumps blocks, reports
 * positions to a progress object, turns source errors into exceptions, and always calls end(). The
 * remaining tests check the transform chains that TrainEffect, TrainMix, TrainCrossfade and
 * appendFormatConversion build, and the text and bar that ProgressBase shows. ScriptedProgress,
 * CountedTransform and classesOf record what happened so the tests can compare it.
 */
#include "pipeline/channel_transforms.h"
#include "pipeline/rate_conversion.h"
#include "pipeline/second_input_transforms.h"
#include "pipeline/stream_transforms.h"
#include "pipeline/train.h"
#include "pipeline/train_progress.h"
#include "pipeline_support.h"

#include "base/errors.h"
#include "storage/storage_context.h"
#include "storage/temporary_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <typeinfo>

namespace {

// Progress that records what it is told and cancels at update k.
class ScriptedProgress : public Ofx::Progress {
public:
    // With the default cancelAt of -1, update never cancels, because the count of positions is
    // always at least 1.
    explicit ScriptedProgress(int cancelAt = -1, int* released = nullptr)
        : cancelAt_(cancelAt)
        , released_(released)
    {
    }
    // Deletes itself, so instances must live on the heap; the train calls this when it lets the
    // progress go, and the counter lets a test see that it happened exactly once.
    void release() override
    {
        if (released_)
            ++*released_;
        delete this;
    }
    void setup(const char*, double, double) override { }
    void begin() override { ++begins; }
    // Counts updates from 1: with cancelAt 3, the first two return true and the third returns
    // false.
    bool update(double position) override
    {
        positions.push_back(position);
        return static_cast<int>(positions.size()) != cancelAt_;
    }
    void end() override { ++ends; }

    int begins = 0;
    int ends = 0;
    std::vector<double> positions;

private:
    int cancelAt_;
    int* released_;
};

// A transform whose link refuses every source.
class Refusing : public Ofx::Transform {
public:
    // Refuses every source, so append must reject it and leave the train as it was.
    bool link(Ofx::Transform*) override { return false; }
    int32_t read(float*, int32_t) override { return 0; }
};

// Counts how it was let go: through destroy, as the train must, and in
// which order among its kind.
class CountedTransform : public Ofx::Transform {
public:
    CountedTransform(int id, std::vector<int>& destroyed, bool refuse = false)
        : id_(id)
        , destroyed_(destroyed)
        , refuse_(refuse)
    {
    }
    // Logs its id before deleting itself, so the log shows both which instances were destroyed and
    // in what order.
    void destroy() override
    {
        destroyed_.push_back(id_);
        delete this;
    }
    // A refusing instance never reaches the base link, so its source stays unset.
    bool link(Ofx::Transform* from) override { return !refuse_ && Transform::link(from); }
    int32_t read(float*, int32_t) override { return 0; }

private:
    int id_;
    std::vector<int>& destroyed_;
    bool refuse_;
};

// Short names for the transform classes the tests expect, tried in this order; any other class
// falls back to the compiler's typeid name.
std::vector<std::string> classesOf(const Train& train)
{
    std::vector<std::string> names;
    for (int i = 0; i < train.count(); ++i) {
        Ofx::Transform* t = train.transform(i);
        if (dynamic_cast<TransformReader*>(t))
            names.push_back("Reader");
        else if (dynamic_cast<TransformResample*>(t))
            names.push_back("Resample");
        else if (dynamic_cast<TransformToMono*>(t))
            names.push_back("ToMono");
        else if (dynamic_cast<TransformChannelCombine*>(t))
            names.push_back("Combine");
        else if (dynamic_cast<TransformToStereo*>(t))
            names.push_back("ToStereo");
        else if (dynamic_cast<TransformMix*>(t))
            names.push_back("Mix");
        else if (dynamic_cast<TransformCrossfade*>(t))
            names.push_back("Crossfade");
        else
            names.push_back(typeid(*t).name());
    }
    return names;
}

TEST(Train, AppendLinksInOrderAndRefusalsLeaveItUnchanged)
{
    Train train;
    // An empty train reads nothing and reports 2 channels at 44100 until something is appended.
    EXPECT_EQ(train.read(nullptr, 10), 0);
    EXPECT_EQ(train.channels(), 2);
    EXPECT_EQ(train.rate(), 44100);
    EXPECT_FALSE(train.append(nullptr));
    OwnedTransform<ScriptedSource> madeHead = makeTransform<ScriptedSource>(std::vector<float> { 1, 2, 3, 4 }, 1, 8000);
    ScriptedSource* head = madeHead.get();
    // Set on purpose so the next check proves append cleared the head's source.
    head->source = head; // a head is linked with no source
    ASSERT_TRUE(train.append(std::move(madeHead)));
    EXPECT_EQ(head->source, nullptr);
    Refusing refusing;
    // The refused transform is not added: count stays 1.
    EXPECT_FALSE(train.appendBorrowed(refusing));
    EXPECT_EQ(train.count(), 1);
    OwnedTransform<TransformVolume> madeVolume = makeTransform<TransformVolume>(2, 2);
    TransformVolume* volume = madeVolume.get();
    ASSERT_TRUE(train.append(std::move(madeVolume)));
    EXPECT_EQ(volume->source, head);
    EXPECT_EQ(train.transform(1), volume);
    EXPECT_EQ(train.transform(2), nullptr);
    // The format now comes from the head, the source at 1 channel and 8000 Hz, because the volume
    // transform passes it through.
    EXPECT_EQ(train.rate(), 8000);
    EXPECT_EQ(train.channels(), 1);
    float buffer[8];
    // Only 4 mono frames exist, so 4 come back from a request for 8; the last one is 4 × gain 2 =
    // 8.
    EXPECT_EQ(train.read(buffer, 8), 4);
    EXPECT_EQ(buffer[3], 8.0f);
}

enum class Hold { Owned, Borrowed, OwnedRefused, BorrowedRefused };

struct HoldCase {
    const char* name;
    Hold hold;
    bool appended;
    // Ids destroyed right after the second append, before the train goes out of scope.
    std::vector<int> destroyedAtOnce; // when appended
    // Full log after the train's destructor has run, including anything destroyed at once.
    std::vector<int> destroyedWithTheTrain;
};

class TrainHolding : public testing::TestWithParam<HoldCase> { };

// The train destroys what it owns, last first, and never what it borrowed;
// a refused owned transform goes at once, a refused borrowed one stays.
TEST_P(TrainHolding, DestroysOnlyWhatItOwns)
{
    const HoldCase& c = GetParam();
    std::vector<int> destroyed;
    const bool refuse = c.hold == Hold::OwnedRefused || c.hold == Hold::BorrowedRefused;
    CountedTransform* borrowed = nullptr;
    {
        Train train;
        train.appendOwn(makeTransform<CountedTransform>(1, destroyed));
        bool appended = false;
        if (c.hold == Hold::Owned || c.hold == Hold::OwnedRefused) {
            appended = train.append(makeTransform<CountedTransform>(2, destroyed, refuse));
        } else {
            // On the heap because CountedTransform::destroy deletes it; the test destroys it by
            // hand at the end, since the train must not.
            borrowed = new CountedTransform(2, destroyed, refuse);
            appended = train.appendBorrowed(*borrowed);
        }
        EXPECT_EQ(appended, c.appended);
        EXPECT_EQ(destroyed, c.destroyedAtOnce);
        train.appendOwn(makeTransform<CountedTransform>(3, destroyed));
    }
    EXPECT_EQ(destroyed, c.destroyedWithTheTrain);
    if (borrowed)
        borrowed->destroy();
}

INSTANTIATE_TEST_SUITE_P(Holds, TrainHolding,
    testing::Values(HoldCase { "Owned", Hold::Owned, true, {}, { 3, 2, 1 } },
        HoldCase { "Borrowed", Hold::Borrowed, true, {}, { 3, 1 } },
        HoldCase { "OwnedRefused", Hold::OwnedRefused, false, { 2 }, { 2, 3, 1 } },
        HoldCase { "BorrowedRefused", Hold::BorrowedRefused, false, {}, { 3, 1 } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Train, TakeTransformHandsBackOnlyWhatItOwned)
{
    std::vector<int> destroyed;
    // On the stack: borrowed, so nothing may call destroy on it.
    CountedTransform borrowedLast(3, destroyed);
    Train train;
    CountedTransform& first = train.appendOwn(makeTransform<CountedTransform>(1, destroyed));
    CountedTransform& middle = train.appendOwn(makeTransform<CountedTransform>(2, destroyed));
    ASSERT_TRUE(train.appendBorrowed(borrowedLast));
    // Handed back as an owned pointer, and the following transform is linked to the one before it.
    OwnedTransform<> taken = train.takeTransform(&middle, true);
    EXPECT_EQ(taken.get(), &middle);
    EXPECT_EQ(borrowedLast.source, &first) << "relinked past the one taken";
    // A borrowed transform is never handed back.
    EXPECT_FALSE(train.takeTransform(&borrowedLast, false)) << "borrowed";
    EXPECT_FALSE(train.takeTransform(&middle, false)) << "no longer in the train";
    EXPECT_EQ(train.count(), 1);
    // The taken transform stays alive while the OwnedTransform holds it.
    EXPECT_TRUE(destroyed.empty());
    // Releasing the handle destroys it through destroy, which logs id 2.
    taken.reset();
    EXPECT_EQ(destroyed, std::vector<int> { 2 });
}

TEST(Train, TakingATransformOutRelinksItsNeighbours)
{
    // The head is given to the constructor; the first argument leaves the train with no progress.
    Train train(nullptr, makeTransform<ScriptedSource>(std::vector<float> { 1, 2 }, 1, 8000));
    auto& middle = train.appendOwn(makeTransform<TransformVolume>(2, 2));
    auto& last = train.appendOwn(makeTransform<TransformVolume>(3, 3));
    EXPECT_TRUE(train.takeTransform(&middle, true));
    EXPECT_EQ(last.source, train.transform(0));
    EXPECT_EQ(train.count(), 2);
    float buffer[2];
    EXPECT_EQ(train.read(buffer, 2), 2);
    // With the gain-2 volume taken out, source value 2 goes only through gain 3: 2 × 3 = 6.
    EXPECT_EQ(buffer[1], 6.0f);
}

TEST(Train, RunPumpsToTheEndAndReportsPositions)
{
    std::vector<float> samples = noise(2 * 20000, 0.5f, 31);
    auto document = makeDocument(2, 10000, samples, 6000);
    auto* progress = new ScriptedProgress;
    TrainEffect train(*document, 0, 20000, progress);
    EXPECT_EQ(train.run(), 20000);
    EXPECT_EQ(progress->begins, 1);
    EXPECT_EQ(progress->ends, 1);
    // run reads 8192-frame blocks and reports the time after each, in seconds at 10000 Hz: 8192 →
    // 0.8192, 16384 → 1.6384, then the short last block ends at 20000 → 2.0.
    EXPECT_EQ(progress->positions, (std::vector<double> { 0.8192, 1.6384, 2.0 }));
}

TEST(Train, RunOfAnEmptyHeadStillBeginsAndEnds)
{
    auto document = makeDocument(1, 8000, {});
    auto* progress = new ScriptedProgress;
    TrainEffect train(*document, 0, 0, progress);
    // A zero-length range reads nothing, but begin and end are still called once each.
    EXPECT_EQ(train.run(), 0);
    EXPECT_EQ(progress->begins, 1);
    EXPECT_EQ(progress->ends, 1);
}

TEST(Train, RunRaisesTheTransformsError)
{
    auto* progress = new ScriptedProgress;
    // The source reports Oerr::CannotRead partway through, and run must raise it as an
    // Oerr::Exception with that code.
    Train train(
        progress, makeTransform<ScriptedSource>(noise(100000, 0.5f, 32), 1, 8000, 8192, 20000, Oerr::CannotRead));
    try {
        train.run();
        FAIL() << "no error";
    } catch (const Oerr::Exception& error) {
        EXPECT_EQ(error.code(), Oerr::CannotRead);
    }
    // end is called even though run left by an exception.
    EXPECT_EQ(progress->ends, 1);
}

// A transform that throws, as engine code below it may.
class Throwing : public Ofx::Transform {
public:
    // Throws instead of returning an error code, to check that run lets the exception through.
    int32_t read(float*, int32_t) override { throw Oerr::Exception(Oerr::CannotWrite); }
};

TEST(Train, ExceptionsPassThroughRunAndEndTheProgress)
{
    auto* progress = new ScriptedProgress;
    Train train(progress, makeTransform<Throwing>());
    try {
        train.run();
        FAIL() << "no error";
    } catch (const Oerr::Exception& error) {
        EXPECT_EQ(error.code(), Oerr::CannotWrite);
    }
    EXPECT_EQ(progress->ends, 1);
}

// A cancel in the third block: Oerr::Cancelled, the store being written is let go
// with the train, and its temporary file with it.
TEST(Train, CancelAtBlockThreeReleasesTheOutputStore)
{
    // A dedicated folder, emptied first, so the count of temporary files starts from zero.
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "ostrevan-cancel-test";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    auto countTemporaryFiles = [&] {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            count += entry.path().filename().string().rfind("ovt", 0) == 0;
        return count;
    };

    auto document = makeDocument(2, 44100, noise(2 * 100000, 0.5f, 33));
    document->storage().setTemporaryFolder(folder.string());
    int released = 0;
    auto* progress = new ScriptedProgress(3, &released);
    {
        // Creating the store makes one temporary file, checked next.
        RegionRef store = document->createStorage(0, -1, TempFileKind);
        ASSERT_TRUE(store);
        EXPECT_EQ(countTemporaryFiles(), 1);
        auto train = std::make_unique<TrainEffect>(*document, 0, document->length(), progress);
        ASSERT_TRUE(train->append(makeTransform<TransformWriter>(store.get())));
        Region* weak = store.get();
        // Dropping the test's reference leaves the writer's as the only one, so destroying the
        // train must free the store.
        store = RegionRef(); // the train's writer holds the only reference now
        EXPECT_EQ(weak->refCount(), 1);
        try {
            train->run();
            FAIL() << "not cancelled";
        } catch (const Oerr::Exception& error) {
            EXPECT_EQ(error.code(), Oerr::Cancelled);
        }
        // Cancelled on the third update, so exactly three positions were recorded.
        EXPECT_EQ(progress->positions.size(), 3u);
        EXPECT_EQ(progress->ends, 1);
        // Three 8192-frame blocks were written, including the block of the update that cancelled.
        EXPECT_EQ(weak->length(), 3 * 8192);
    }
    // Leaving the scope destroys the train, which releases the progress once and the last
    // reference to the store, removing its temporary file.
    EXPECT_EQ(released, 1);
    EXPECT_EQ(countTemporaryFiles(), 0);
    std::filesystem::remove_all(folder);
}

TEST(TrainEffect, ReadsTheSelectionAndPlaysAgainUnlessOneShot)
{
    std::vector<float> samples = noise(2 * 1000, 0.5f, 34);
    auto document = makeDocument(2, 8000, samples);
    // Frames 100 to 300 of a stereo document are interleaved samples 200 to 600, the expected
    // vector below.
    document->selectionStart = 100;
    document->selectionEnd = 300;
    // Channel selection 1 becomes the head reader's channel mask.
    document->channelSelection = 1;
    auto train = std::make_unique<TrainEffect>(*document);
    EXPECT_TRUE(train->oneShot());
    EXPECT_EQ(train->transform(0)->channelMask(), 1);
    std::vector<float> expected(samples.begin() + 200, samples.begin() + 600);
    EXPECT_EQ(readAll(*train->transform(0)), expected);
    // With one-shot off, stop followed by done rewinds, so a second read gives the same samples.
    train->setOneShot(false);
    train->stop();
    train->done(); // rewinds instead of destroying
    EXPECT_FALSE(train->stopped());
    EXPECT_EQ(readAll(*train->transform(0)), expected);
    train->setOneShot(true);
    train->stop();
    train->done();
    EXPECT_TRUE(train->stopped()) << "a one-shot train is not rewound";
    EXPECT_TRUE(readAll(*train->transform(0)).empty());
}

// Downmixing comes before resampling and upmixing after it, so the resampler always handles the
// side with fewer channels.
TEST(TrainMix, ConvertsTheSourceToTheTarget)
{
    struct Case {
        const char* name;
        int sourceChannels, sourceRate, targetChannels, targetRate, targetSelection;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        { "same format", 2, 44100, 2, 44100, -1, { "Reader", "Mix" } },
        { "one channel of the target", 2, 44100, 2, 44100, 2, { "Reader", "Combine", "Mix" } },
        { "mono into stereo, other rate", 1, 22050, 2, 44100, -1, { "Reader", "Resample", "ToStereo", "Mix" } },
        { "stereo into mono, other rate", 2, 48000, 1, 44100, -1, { "Reader", "ToMono", "Resample", "Mix" } },
        { "stereo, other rate", 2, 48000, 2, 44100, -1, { "Reader", "Resample", "Mix" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = makeDocument(c.sourceChannels, c.sourceRate, noise(c.sourceChannels * 1000, 0.5f, 35));
        auto target = makeDocument(c.targetChannels, c.targetRate, noise(c.targetChannels * 3000, 0.5f, 36));
        target->channelSelection = c.targetSelection;
        // The position 500 is a frame in the target; the last transform takes the target's format
        // and channel selection.
        TrainMix train(*source, *target, 500, -1, 1.0f);
        EXPECT_EQ(classesOf(train), c.expected);
        EXPECT_EQ(train.channels(), c.targetChannels);
        EXPECT_EQ(train.rate(), c.targetRate);
        EXPECT_EQ(train.last()->channelMask(), c.targetSelection);
    }
}

TEST(TrainMix, MixesIntoTheTargetFromThePosition)
{
    std::vector<float> clip = noise(2 * 100, 0.4f, 37);
    std::vector<float> sound = noise(2 * 1000, 0.4f, 38);
    auto source = makeDocument(2, 44100, clip);
    auto target = makeDocument(2, 44100, sound);
    TrainMix train(*source, *target, 700, -1, 0.5f);
    // Only the clip's length is produced: 100 stereo frames starting at target frame 700, which is
    // interleaved index 1400.
    std::vector<float> got = readAll(*train.last());
    ASSERT_EQ(got.size(), clip.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_FLOAT_EQ(got[i], sound[1400 + i] + 0.5f * clip[i]);
}

TEST(TrainCrossfade, TakesTheRangesOfBothSelections)
{
    // At 1000 Hz, frames convert to seconds by dividing by 1000: the target selection is 1.0 to
    // 4.0 s, the source's 0.5 to 2.5 s.
    auto target = makeDocument(2, 1000, noise(2 * 5000, 0.5f, 39));
    auto source = makeDocument(2, 1000, noise(2 * 3000, 0.5f, 40));
    target->selectionStart = 1000;
    target->selectionEnd = 4000;
    source->selectionStart = 500;
    source->selectionEnd = 2500;
    for (bool atEnd : { false, true }) {
        SCOPED_TRACE(atEnd);
        TrainCrossfade train(*target, *source, -1, 0.25, CurveLinear, CurveLogarithmic, atEnd);
        ASSERT_EQ(classesOf(train), (std::vector<std::string> { "Reader", "Crossfade" }));
        auto* head = static_cast<TransformReader*>(train.transform(0));
        auto* fade = dynamic_cast<TransformCrossfade*>(train.last());
        ASSERT_TRUE(fade);
        auto* second = fade->second();
        // At the end the head reads the whole source selection from 0.5 s; at the start it begins
        // 0.25 s before the selection's end, 2.5 − 0.25 = 2.25 s.
        EXPECT_DOUBLE_EQ(head->startTime(), atEnd ? 0.5 : 2.25);
        EXPECT_DOUBLE_EQ(head->endTime(), 2.5);
        // Exactly the frames the crossfade replaces: the selection's last
        // quarter second at the end, its first at the start.
        EXPECT_DOUBLE_EQ(second->startTime(), atEnd ? 3.75 : 1.0);
        EXPECT_DOUBLE_EQ(second->endTime(), atEnd ? 4.0 : 1.25);
        // 0.25 s at 1000 Hz gives 250 frames.
        EXPECT_EQ(fade->fadeLength(), 250);
    }
}

TEST(AppendFormatConversion, AppendsWhatTheFormatNeeds)
{
    struct Case {
        const char* name;
        int channels, rate, formatChannels, formatRate;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        { "nothing to do", 2, 44100, 2, 44100, { "Reader" } },
        { "rate", 2, 44100, 2, 48000, { "Reader", "Resample" } },
        { "to mono first", 2, 44100, 1, 22050, { "Reader", "ToMono", "Resample" } },
        { "to stereo last", 1, 22050, 2, 44100, { "Reader", "Resample", "ToStereo" } },
        { "channels only", 1, 8000, 2, 8000, { "Reader", "ToStereo" } },
    };
    // Same conversion order as the TrainMix cases: ToMono before Resample, ToStereo after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto document = makeDocument(c.channels, c.rate, noise(c.channels * 100, 0.5f, 41));
        TrainEffect train(*document, 0, 100);
        ASSERT_TRUE(appendFormatConversion(train, c.formatRate, c.formatChannels, 100));
        EXPECT_EQ(classesOf(train), c.expected);
        EXPECT_EQ(train.rate(), c.formatRate);
        EXPECT_EQ(train.channels(), c.formatChannels);
    }
}

// What a progress window would show.
class FakeWindow : public ProgressWindow {
public:
    bool visible() const override { return shown; }
    void setBar(int percent) override { bar = percent; }
    void setLabel(const std::string& text) override { label = text; }
    std::string caption() const override { return captionText; }
    void setCaption(const std::string& text) override { captionText = text; }
    void processMessages() override { ++messages; }
    bool cancelled() const override { return cancel; }

    bool shown = true;
    int bar = -1;
    std::string label;
    // setup appends the title to this caption, giving the caption checked below.
    std::string captionText = "Обработка ";
    int messages = 0;
    bool cancel = false;
};

TEST(ProgressBase, BarLabelAndCancel)
{
    FakeWindow window;
    int64_t now = 0;
    ProgressBase progress(&window);
    // The injected clock counts milliseconds, so moving it to 1001 passes the one-second gap
    // between labels.
    progress.setClock([&] { return now; });
    progress.setup("Эхо", 10.0, 20.0);
    EXPECT_EQ(window.captionText, "Обработка Эхо");
    EXPECT_EQ(window.bar, 0);
    // Position 15 within the span 10 to 20 is half done: bar 50.
    EXPECT_TRUE(progress.update(15.0));
    EXPECT_EQ(window.bar, 50);
    EXPECT_EQ(window.label, ""); // at most one label a second
    now = 1001;
    EXPECT_TRUE(progress.update(15.0));
    // 5 s done in one label update: (10 − 5) / 5 + 0.5 s remain.
    EXPECT_EQ(window.label, "Осталось времени: 00:00:01 (50%)");
    // Each update processes window messages once.
    EXPECT_EQ(window.messages, 2);
    window.cancel = true;
    // A visible window that reports cancel makes update return false.
    EXPECT_FALSE(progress.update(16.0));
    progress.setup(nullptr, 0, 0); // a null title keeps the title; a zero span counts as 1
    EXPECT_EQ(window.captionText, "Обработка Эхо");
    window.cancel = false;
    // The span is now 0 to 1, so position 0.25 is 25%.
    EXPECT_TRUE(progress.update(0.25));
    EXPECT_EQ(window.bar, 25);
    window.shown = false;
    window.cancel = true;
    EXPECT_TRUE(progress.update(0.5)); // without a visible window nothing can cancel
}

TEST(ProgressBase, RemainingTimeFormat)
{
    EXPECT_EQ(formatRemainingTime(0), "00:00:00");
    // 3725.9 s is 1 h 2 min 5.9 s, and the fraction is dropped.
    EXPECT_EQ(formatRemainingTime(3725.9), "01:02:05");
    // Negative times show as zero.
    EXPECT_EQ(formatRemainingTime(-3), "00:00:00");
}

TEST(ProgressNoDestroy, ReleaseLeavesItAlive)
{
    FakeWindow window;
    // On the stack: its release must leave it alive when the train lets it go.
    ProgressNoDestroy progress(&window);
    {
        Train train(&progress);
    }
    // Still usable after the train's destructor.
    progress.setup("x", 0, 1);
    EXPECT_EQ(progress.title(), "x");
}

} // namespace
