/*
 * Tests SoundDocument's edits, undo records, clipboard and reader registration by building
 * documents from in-memory frames and reading every frame back. indexedDocument and monoDocument
 * insert an interleaved Frames store at frame 0 and select up to the end, so an edit with no
 * selection set acts on that range. framesOf pulls the whole sound through SoundDocument::Reader
 * into one interleaved buffer, and each assertion compares single samples against values traced by
 * hand. The holder types stand in for reader threads: they count or log their stop calls, so a
 * test can check which readers an edit stopped and in what order.
 */
#include "document/sound_document.h"
#include "support/frames_model.h"
#include "support/stores.h"
#include "support/test_engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// A stereo document whose left samples are their frame index and whose right
// samples are minus that, so any frame shows where it came from.
std::unique_ptr<SoundDocument> indexedDocument(DocumentContext& documents, int64_t frames)
{
    // Samples are interleaved left then right, so frame 5 is stored as 5 at index 10 and -5 at
    // index 11.
    Frames samples{2, {}};
    for (int64_t i = 0; i < frames; ++i) {
        samples.samples.push_back(static_cast<float>(i));
        samples.samples.push_back(-static_cast<float>(i));
    }
    // The document starts empty at 44100 Hz with two channels; all its content comes from the
    // region inserted below.
    auto document = std::make_unique<SoundDocument>(documents, 0.0, 44100, 2, MemoryKind, Referencer<Oap::Format>());
    RegionRef store = memoryStoreOf(samples);
    document->insertRegion(store.get(), 0);
    document->selectionEnd = frames;
    return document;
}

Frames framesOf(SoundDocument& document)
{
    // One float per channel per frame, interleaved as the Reader writes them, so frame i of
    // channel c sits at i * channels + c.
    Frames frames{document.channels(), std::vector<float>(static_cast<size_t>(document.length() * document.channels()))};
    SoundDocument::Reader reader(document);
    // read returns how many frames it gave, at most 8192 a call, and the loop moves both the frame
    // position and the buffer offset on by that count.
    for (int64_t at = 0; at < document.length();)
        at += reader.read(frames.samples.data() + at * document.channels(), at, 8192);
    return frames;
}

// Stays registered after stop; only the document's own unregistering after an edit frees its
// place.
struct CountingHolder : SoundDocument::ThreadHolder {
    int stops = 0;
    void stop() override { ++stops; }
};

// A play or record train as the devices attach it: its stop lets the
// document go from inside, and says when it came.
struct DeviceTrainHolder : SoundDocument::ThreadHolder {
    SoundDocument* document = nullptr;
    std::vector<std::string>* order = nullptr;
    const char* name = "";
    int stops = 0;
    // Unregistering from inside stop mirrors a device train that detaches itself while the
    // document is stopping readers.
    void stop() override
    {
        ++stops;
        order->push_back(name);
        document->unregisterReader(this);
    }
};

struct OrderedHolder : SoundDocument::ThreadHolder {
    std::vector<std::string>* order = nullptr;
    void stop() override { order->push_back("reader"); }
};

} // namespace

TEST(SoundDocument, DeletingOneChannelPullsItsLaterFramesForward)
{
    TestDocuments documents;
    auto document = indexedDocument(documents, 1000);
    document->selectionStart = 100;
    document->selectionEnd = 200;
    document->channelSelection = 2;
    // Channel selection 2 acts on the right channel only; frames 100 to 199 leave it and its later
    // frames move 100 earlier.
    document->deleteSelection(true);
    ASSERT_EQ(document->length(), 1000);
    Frames frames = framesOf(*document);
    for (int64_t i = 0; i < 1000; ++i) {
        EXPECT_EQ(frames.samples[2 * i], static_cast<float>(i)) << i;
        // Right frame 150 now holds old frame 250, so -250, and the last 100 right frames have
        // nothing left to hold and read as 0.
        float right = i < 100 ? -static_cast<float>(i) : i < 900 ? -static_cast<float>(i + 100) : 0.0f;
        ASSERT_EQ(frames.samples[2 * i + 1], right) << i;
    }
}

TEST(SoundDocument, PastingIntoOneChannelLengthensTheSoundWithSilenceInTheOther)
{
    TestDocuments documents;
    auto source = indexedDocument(documents, 1000);
    source->copyToClipboard();
    auto document = indexedDocument(documents, 2000);
    // Channel selection 1 pastes into the left channel only.
    document->channelSelection = 1;
    ASSERT_TRUE(document->pasteAt(500, documents.clipboard(), true));
    // The left grows to 500 + 1000 + 1500 = 3000 frames, and the sound's length follows its
    // longest channel.
    EXPECT_EQ(document->length(), 3000);
    EXPECT_EQ(document->selectionStart, 500);
    EXPECT_EQ(document->selectionEnd, 1500);
    Frames frames = framesOf(*document);
    EXPECT_EQ(frames.samples[2 * 500], 0.0f);
    EXPECT_EQ(frames.samples[2 * 1499], 999.0f);
    // Old left frame 500 is pushed back by the 1000 pasted frames.
    EXPECT_EQ(frames.samples[2 * 1500], 500.0f);
    EXPECT_EQ(frames.samples[2 * 1999 + 1], -1999.0f) << "the right channel is unchanged";
    EXPECT_EQ(frames.samples[2 * 2000 + 1], 0.0f) << "and ends in silence";
}

TEST(SoundDocument, UndoLevelsBoundTheRecordsKept)
{
    struct Case {
        int levels;
        int edits;
        int undoable;
    } cases[] = {{0, 1, 0}, {2, 3, 2}, {15, 3, 3}};
    for (const Case& c : cases) {
        TestDocuments documents;
        documents.undoLevels = c.levels;
        auto document = indexedDocument(documents, 100);
        for (int i = 0; i < c.edits; ++i) {
            document->selectionStart = 0;
            document->selectionEnd = 1;
            document->deleteSelection(true);
        }
        // The document is marked modified even when no undo record is kept.
        EXPECT_TRUE(document->modified) << "levels " << c.levels;
        int undoable = 0;
        while (document->canUndo()) {
            document->undoLast(false);
            ++undoable;
        }
        EXPECT_EQ(undoable, c.undoable) << "levels " << c.levels;
    }
}

TEST(SoundDocument, UndoRestoresModifiedAndNewEditsEmptyTheRedoList)
{
    TestDocuments documents;
    auto document = indexedDocument(documents, 100);
    document->selectionStart = 10;
    document->selectionEnd = 20;
    document->muteSelection(true);
    document->insertSilence(5, true);
    // Index 0 names the newest record.
    EXPECT_STREQ(document->undoName(0), "Insert Silence");
    EXPECT_STREQ(document->undoName(1), "Silence");
    document->undoLast(false);
    document->undoLast(false);
    // Undoing every edit back to the loaded state clears modified.
    EXPECT_FALSE(document->modified);
    document->redoLast();
    EXPECT_TRUE(document->canRedo()) << "redo keeps the remaining redo records";
    document->deleteSelection(true);
    // A new edit after a redo drops the redo record still left.
    EXPECT_FALSE(document->canRedo());
}

TEST(SoundDocument, InsertingNoSilenceChangesNothing)
{
    TestDocuments documents;
    auto document = indexedDocument(documents, 100);
    // A zero-length insert records no undo step and leaves modified unset.
    document->insertSilence(0, true);
    EXPECT_FALSE(document->canUndo());
    EXPECT_FALSE(document->modified);
    EXPECT_EQ(document->length(), 100);
}

TEST(SoundDocument, TheClipboardOutlivesItsSource)
{
    TestDocuments documents;
    {
        auto source = indexedDocument(documents, 300);
        source->selectionStart = 100;
        source->selectionEnd = 200;
        source->copyToClipboard();
    }
    // The source is destroyed above, yet its copied frames still read back from the clipboard.
    Frames frames = framesOf(documents.clipboard());
    ASSERT_EQ(frames.length(), 100);
    EXPECT_EQ(frames.samples[0], 100.0f);
    // Index 199 is the right sample of the last copied frame, old frame 199.
    EXPECT_EQ(frames.samples[199], -199.0f);
}

// Two editors in one process (or two tests) must not see each other's
// clipboard or undo depth; a copy of a document, as undo keeps, stays with
// its context.
TEST(SoundDocument, EachContextHasItsOwnClipboardAndUndoDepth)
{
    TestDocuments first;
    TestDocuments second;
    second.undoLevels = 0;
    auto copied = indexedDocument(first, 300);
    copied->copyToClipboard();
    EXPECT_EQ(first.clipboard().length(), 300);
    EXPECT_EQ(second.clipboard().length(), 0);

    auto other = indexedDocument(second, 300);
    // The second context's clipboard was never filled, so pasting from it fails.
    EXPECT_FALSE(other->pasteAt(0, second.clipboard(), true)) << "nothing to paste from its own clipboard";
    other->deleteSelection(true);
    EXPECT_FALSE(other->canUndo()) << "no undo steps kept with a depth of 0";
    copied->deleteSelection(true);
    EXPECT_TRUE(copied->canUndo());

    // The copy keeps its source's context rather than taking a new one.
    SoundDocument copy(*copied);
    EXPECT_EQ(&copy.context(), &first);
    EXPECT_EQ(&first.clipboard().context(), &first);
}

TEST(SoundDocument, RefusesAFourthReaderAndStopsThemBeforeAnEdit)
{
    TestDocuments documents;
    auto document = indexedDocument(documents, 100);
    CountingHolder holders[4];
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(document->registerReader(&holders[i]));
    // Three readers fit; a fourth is refused.
    EXPECT_FALSE(document->registerReader(&holders[3]));
    document->unregisterReader(&holders[0]);
    // holders[0] was unregistered before the edit, so the edit stops only holders 1 and 2.
    document->deleteSelection(false);
    EXPECT_EQ(holders[0].stops, 0);
    EXPECT_EQ(holders[1].stops, 1);
    EXPECT_EQ(holders[2].stops, 1);
    // The place freed by the edit lets the refused holder in.
    EXPECT_TRUE(document->registerReader(&holders[3])) << "stopped readers are no longer registered";
}

// The device train registers the one way the reader threads do: beside
// three of them, the next taking its place, stopped first by an edit (and
// unregistering itself from inside its stop), and gone after it.
TEST(SoundDocument, TheDeviceTrainIsStoppedWithTheReaders)
{
    TestDocuments documents;
    auto document = indexedDocument(documents, 100);
    std::vector<std::string> order;
    OrderedHolder readers[3];
    for (OrderedHolder& reader : readers) {
        reader.order = &order;
        EXPECT_TRUE(document->registerReader(&reader));
    }
    DeviceTrainHolder playing, recording;
    for (auto [train, name] : { std::pair { &playing, "playing" }, std::pair { &recording, "recording" } }) {
        train->document = document.get();
        train->order = &order;
        train->name = name;
    }
    // Device trains are registered beside the three readers without taking one of their places.
    EXPECT_TRUE(document->registerReader(&playing, SoundDocument::ReaderKind::DeviceTrain));
    EXPECT_TRUE(document->registerReader(&recording, SoundDocument::ReaderKind::DeviceTrain))
        << "the train takes no reader's place";
    // Only the recording train stays attached, so only it is stopped below.
    document->unregisterReader(&playing);
    EXPECT_TRUE(document->hasDeviceTrain()) << "a train no longer attached leaves the one that is";

    document->deleteSelection(false);
    // The train is stopped before any reader.
    EXPECT_EQ(order, (std::vector<std::string> { "recording", "reader", "reader", "reader" }));
    EXPECT_EQ(playing.stops, 0);
    EXPECT_FALSE(document->hasDeviceTrain());
    document->deleteSelection(false);
    // The second edit does not stop the recording train again, because its own stop unregistered
    // it.
    EXPECT_EQ(recording.stops, 1) << "stopped once, then no longer registered";
}

// A reader registered on the editing thread ends on its own thread while an
// edit stops the readers, as a waveform scan does: the stopping mark is read
// and written under one lock (the thread checker of make test-tsan sees any
// other), and no holder is left behind.
TEST(SoundDocument, AReaderEndingWhileAnEditStopsItLeavesNothingBehind)
{
    TestDocuments documents;
    auto document = indexedDocument(documents, 100);
    CountingHolder holder;
    constexpr int rounds = 2000;
    // started and ended hand each round back and forth: the reader thread unregisters only after
    // the main thread has registered, and the main thread registers again only after that
    // unregister is done.
    std::atomic<int> started { 0 }, ended { 0 };
    std::thread reader([&] {
        for (int round = 1; round <= rounds; ++round) {
            while (started.load() < round)
                std::this_thread::yield();
            document->unregisterReader(&holder);
            ended.store(round);
        }
    });
    int registered = 0;
    for (int round = 1; round <= rounds; ++round) {
        // Each round counts 1 only if the holder's place was freed by the last round's stop or
        // unregister.
        registered += document->registerReader(&holder);
        started.store(round);
        // Runs while the reader thread may be unregistering the same holder at the same moment.
        document->stopReaders();
        while (ended.load() < round)
            std::this_thread::yield();
    }
    reader.join();
    EXPECT_EQ(registered, rounds);
    // Three new readers still fit after 2000 rounds, so no round left a place taken.
    CountingHolder others[3];
    for (CountingHolder& other : others)
        EXPECT_TRUE(document->registerReader(&other));
}

TEST(SoundDocument, TrimmingOneChannelSilencesItOutsideTheSelection)
{
    TestDocuments documents;
    auto document = indexedDocument(documents, 50);
    document->selectionStart = 10;
    document->selectionEnd = 20;
    // The trim acts on the left channel alone; the right channel and the length stay as they were.
    document->channelSelection = 1;
    document->trimToSelection(true);
    Frames frames = framesOf(*document);
    ASSERT_EQ(frames.length(), 50);
    for (int64_t i = 0; i < 50; ++i) {
        // Left frames outside 10 to 19 become silence and those inside keep their values.
        EXPECT_EQ(frames.samples[2 * i], i >= 10 && i < 20 ? static_cast<float>(i) : 0.0f) << i;
        EXPECT_EQ(frames.samples[2 * i + 1], -static_cast<float>(i)) << i;
    }
}

namespace {

std::unique_ptr<SoundDocument> monoDocument(DocumentContext& documents, int rate, const std::vector<float>& samples)
{
    // A one-channel document at the given rate, used as clipboard source or target.
    auto document = std::make_unique<SoundDocument>(documents, 0.0, rate, 1, MemoryKind, Referencer<Oap::Format>());
    RegionRef store = memoryStoreOf(Frames{1, samples});
    document->insertRegion(store.get(), 0);
    document->selectionEnd = document->length();
    return document;
}

// Sample i is scale * i, so any sample shows its position.
std::vector<float> ramp(int64_t count, float scale)
{
    std::vector<float> samples;
    for (int64_t i = 0; i < count; ++i)
        samples.push_back(scale * static_cast<float>(i));
    return samples;
}

} // namespace

// The pasted length is the source's duration in this rate's frames, exactly:
// the interpolator holds the last frame where it would end a frame short.
TEST(SoundDocument, PastingAnotherRateGoesThroughTheResampler)
{
    TestDocuments documents;
    // 22050 frames at 22050 Hz last one second, which is 44100 frames at the document's 44100 Hz.
    monoDocument(documents, 22050, ramp(22050, 1e-5f))->copyToClipboard();
    auto document = indexedDocument(documents, 1000);
    document->selectionStart = document->selectionEnd = 300;
    ASSERT_TRUE(document->pasteAt(300, documents.clipboard(), true));
    EXPECT_EQ(document->length(), 1000 + 44100);
    // The selection becomes the pasted range.
    EXPECT_EQ(document->selectionEnd - document->selectionStart, 44100);
    EXPECT_STREQ(document->undoName(), "Paste");
}

TEST(SoundDocument, MixingPastTheEndLengthensTheSound)
{
    TestDocuments documents;
    monoDocument(documents, 44100, ramp(1000, 1e-3f))->copyToClipboard();
    auto document = monoDocument(documents, 44100, ramp(1500, 1e-4f));
    // The 1000 clipboard frames at gain 0.5 are mixed in from frame 1000 of a 1500-frame sound, so
    // the sound ends at 2000.
    ASSERT_TRUE(document->mixClipboard(1000, 0.5f, true));
    EXPECT_EQ(document->length(), 2000);
    Frames frames = framesOf(*document);
    EXPECT_FLOAT_EQ(frames.samples[1000], 1e-4f * 1000);
    // Frame 1200 adds the original sample to half of clipboard frame 200.
    EXPECT_FLOAT_EQ(frames.samples[1200], 1e-4f * 1200 + 0.5f * 1e-3f * 200);
    // Past the old end at 1500 there is only the clipboard: frame 1800 is half of clipboard frame
    // 800.
    EXPECT_FLOAT_EQ(frames.samples[1800], 0.5f * 1e-3f * 800);
    EXPECT_EQ(document->selectionStart, 1000);
    EXPECT_EQ(document->selectionEnd, 2000);
}

// At the start, the clipboard's end fades into the selection's first frames
// and its head goes before them (curves "none" weigh both inputs 1).
TEST(SoundDocument, CrossfadeAtTheStartFadesIntoTheSelectionStart)
{
    TestDocuments documents;
    std::vector<float> clip = ramp(4410, 1.0f);
    std::vector<float> sound = ramp(44100, -1.0f);
    monoDocument(documents, 44100, clip)->copyToClipboard();
    auto document = monoDocument(documents, 44100, sound);
    document->selectionStart = 10000;
    document->selectionEnd = 20000;
    // 0.05 s at 44100 Hz overlaps 2205 frames, so the first 4410 - 2205 = 2205 clipboard frames go
    // in before the selection start.
    ASSERT_TRUE(document->crossfadeClipboard(0.05, 0, 0, false));
    const int64_t fade = 2205, head = 4410 - fade;
    Frames frames = framesOf(*document);
    // Only the head lengthens the sound; the faded frames overlap existing ones.
    ASSERT_EQ(frames.length(), head + 44100);
    for (int64_t i = 0; i < 10000; ++i)
        ASSERT_EQ(frames.samples[i], sound[i]) << i;
    for (int64_t i = 0; i < head; ++i)
        ASSERT_EQ(frames.samples[10000 + i], clip[i]) << i;
    for (int64_t i = 0; i < fade; ++i)
        ASSERT_EQ(frames.samples[10000 + head + i], clip[head + i] + sound[10000 + i]) << i;
    for (int64_t i = 10000 + fade; i < 44100; ++i)
        ASSERT_EQ(frames.samples[head + i], sound[i]) << i;
    EXPECT_EQ(document->selectionStart, 10000);
    // The selection covers the clipboard's whole 4410 frames, head plus overlap.
    EXPECT_EQ(document->selectionEnd, 10000 + 4410);
    EXPECT_STREQ(document->undoName(), "Crossfade");
}

// Replacing deletes first and pastes second; when the paste has nothing to
// give, the delete is taken back even with no undo levels to do it with.
TEST(SoundDocument, AFailedReplaceLeavesTheSoundAsItWas)
{
    TestDocuments documents;
    // With no undo levels the delete cannot be taken back through the undo list.
    documents.undoLevels = 0;
    auto document = indexedDocument(documents, 500);
    document->selectionStart = 100;
    document->selectionEnd = 200;
    Frames before = framesOf(*document);
    // This context's clipboard is empty, so the paste half fails after the delete.
    EXPECT_FALSE(document->replaceSelection(true));
    EXPECT_EQ(framesOf(*document), before);
    EXPECT_EQ(document->selectionStart, 100);
    EXPECT_EQ(document->selectionEnd, 200);
    // Overwriting from the same empty clipboard also fails and leaves every frame as it was.
    EXPECT_FALSE(document->overwriteAt(true));
    EXPECT_EQ(framesOf(*document), before);
}
