// Playback control over the fake card: play buttons, switching modes while
// playing, restarting, another window, explicit ranges, arbitrary trains,
// the recording guard, start failures, and edits of the playing document
// stopping playback first.
#include "device_support.h"
#include "devices/playback_control.h"
#include "support/test_engine.h"

#include <gtest/gtest.h>

namespace {

// Each test gets a two-channel 8000 Hz document of 16000 indexed frames with 4000–6000 selected,
// played through float output at 0.1 s latency. Members are built in declaration order, so output
// exists before playback uses it, and playback is destroyed first.
struct PlaybackFixture : ::testing::Test {
    void SetUp() override
    {
        output.setQuality(32);
        output.setLatency(0.1);
        document = indexedDocument(documents, 2, 8000, 16000);
        window = std::make_unique<SoundPlayWindow>(*document);
        window->setSelection(4000, 6000);
    }
    void TearDown() override
    {
        // As a sound window closes: its document first, which stops playback.
        document.reset();
        window.reset();
    }
    void run(int64_t maxFrames = 1 << 22) { runUntilStopped(fake, output, 400, maxFrames); }
    std::vector<int64_t> heard() { return heardIndices(fake.heardFloats()); }

    TestDocuments documents;
    FakeBackend fake;
    OutputDevice output { fake, 2 };
    std::vector<std::string> told;
    // Every message PlaybackControl reports lands in told, so tests can check that nothing, or
    // exactly one message, was said.
    PlaybackControl playback { output, [this](const std::string& message) { told.push_back(message); } };
    std::unique_ptr<SoundDocument> document;
    std::unique_ptr<SoundPlayWindow> window;
};

std::vector<int64_t> range(int64_t from, int64_t to)
{
    std::vector<int64_t> values;
    for (int64_t i = from; i < to; ++i)
        values.push_back(i);
    return values;
}

// With buttons[0] set to Selection, Normal plays just frames 4000–5999 and attaches the train to
// the document.
TEST_F(PlaybackFixture, FirstAndSecondButtonsPlayTheirModes)
{
    playback.buttons[0] = { SoundPlayer::Selection, false, 0 };
    playback.buttons[1] = { SoundPlayer::Range, false, 0 };
    ASSERT_TRUE(playback.playSound(Device::Normal, false, window.get()));
    EXPECT_EQ(playback.playingWindow(), window.get());
    EXPECT_TRUE(document->hasDeviceTrain());
    run();
    EXPECT_EQ(heard(), range(4000, 6000));
    EXPECT_TRUE(told.empty());
}

TEST_F(PlaybackFixture, OtherModeWhilePlayingOnlySwitches)
{
    ASSERT_TRUE(playback.playSound(Device::Normal, false, window.get()));
    auto train = output.train();
    ASSERT_TRUE(playback.playSound(Device::Fast, false, window.get()));
    EXPECT_EQ(output.train(), train);
    EXPECT_EQ(output.mode(), Device::Fast);
    // Fast keeps the running train and changes only the mode and its rate factor.
    EXPECT_EQ(output.rateFactor(), 2000);
    // The same mode again changes nothing.
    ASSERT_TRUE(playback.playSound(Device::Fast, false, window.get()));
    EXPECT_EQ(output.train(), train);
    // Plain play while playing restarts with a new train.
    ASSERT_TRUE(playback.playSound(Device::Normal, false, window.get()));
    // This pair ends on a new train in Normal mode, unlike the repeated Fast call above, which
    // kept the old one.
    ASSERT_TRUE(playback.playSound(Device::Normal, false, window.get()));
    EXPECT_NE(output.train(), train);
    EXPECT_EQ(output.mode(), Device::Normal);
}

TEST_F(PlaybackFixture, AnotherWindowStopsTheFirst)
{
    auto other = indexedDocument(documents, 1, 8000, 3000);
    SoundPlayWindow otherWindow(*other);
    ASSERT_TRUE(playback.playSound(Device::Normal, false, window.get()));
    // Starting another window moves playback to it and detaches the first document's train; the
    // mono 3000-frame sound is then heard whole.
    ASSERT_TRUE(playback.playSound(Device::Normal, false, &otherWindow));
    EXPECT_EQ(playback.playingWindow(), &otherWindow);
    EXPECT_FALSE(document->hasDeviceTrain());
    EXPECT_TRUE(other->hasDeviceTrain());
    run();
    EXPECT_EQ(heard(), range(0, 3000));
    playback.stopPlayback();
}

TEST_F(PlaybackFixture, PlayRangeWithSelectionBounds)
{
    // An end of −1 takes the selection's end, so frames 1000 to 5999 are heard.
    ASSERT_TRUE(playback.playRange(*window, 1000, -1));
    run();
    EXPECT_EQ(heard(), range(1000, 6000));
}

TEST_F(PlaybackFixture, EmptyRangeDoesNotStart)
{
    window->setSelection(5000, 5000);
    playback.buttons[0] = { SoundPlayer::Selection, false, 0 };
    EXPECT_FALSE(playback.playSound(Device::Normal, false, window.get()));
    // Both empty requests refuse quietly: nothing starts and no message is reported.
    EXPECT_FALSE(playback.playRange(*window, 7000, 7000));
    EXPECT_NE(output.state(), Device::Running);
    EXPECT_TRUE(told.empty());
}

TEST_F(PlaybackFixture, NoWindowPlaysNothing)
{
    EXPECT_FALSE(playback.playSound(Device::Normal, false, nullptr));
}

TEST_F(PlaybackFixture, AnyTrainPlaysWithoutACursor)
{
    // A bare TrainEffect over 2000–2500 is handed over whole. There is no window, so the cursor
    // reads −1.
    auto train = std::make_unique<TrainEffect>(*document, 2000, 2500);
    train->setOneShot(true);
    ASSERT_TRUE(playback.playTrain(std::move(train)));
    EXPECT_EQ(playback.playingWindow(), nullptr);
    EXPECT_EQ(playback.playCursor(), -1);
    run();
    EXPECT_EQ(heard(), range(2000, 2500));
}

// A train the caller keeps is rewound when the device is done with it, so
// playing it again starts over; a one-shot one is left where it ended.
TEST_F(PlaybackFixture, AKeptTrainPlaysAgainUnlessOneShot)
{
    struct Row {
        const char* name;
        bool oneShot;
        std::vector<int64_t> heardAgain;
    };
    const Row rows[] = {
        { "played again", false, range(2000, 2500) },
        { "one-shot", true, {} },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The card stays open between plays, so what it hears adds up.
        auto heardSince = [this](size_t from) {
            std::vector<int64_t> all = heard();
            return std::vector<int64_t>(
                all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end());
        };
        TrainEffect train(*document, 2000, 2500);
        train.setOneShot(row.oneShot);
        size_t before = heard().size();
        ASSERT_TRUE(playback.playTrain(train));
        run();
        EXPECT_EQ(heardSince(before), range(2000, 2500));
        before = heard().size();
        // The result is not asserted, since the one-shot row expects nothing to be heard the
        // second time.
        playback.playTrain(train);
        run();
        EXPECT_EQ(heardSince(before), row.heardAgain);
        playback.stopPlayback();
    }
}

TEST_F(PlaybackFixture, EditingThePlayingDocumentStopsPlaybackFirst)
{
    ASSERT_TRUE(playback.playSound(Device::Normal, false, window.get()));
    fake.advance(400);
    output.waitTicks(2);
    // Deleting frames 100–200 of the playing document must leave the device stopped and the train
    // detached from both sides.
    document->selectionStart = 100;
    document->selectionEnd = 200;
    document->deleteSelection(true);
    EXPECT_NE(output.state(), Device::Running);
    EXPECT_EQ(output.train(), nullptr);
    EXPECT_FALSE(document->hasDeviceTrain());
}

TEST_F(PlaybackFixture, ClosingThePlayingDocumentStopsPlayback)
{
    ASSERT_TRUE(playback.playSound(Device::Normal, false, window.get()));
    // Destroying the document alone must stop playback; the window is still alive here.
    document.reset();
    EXPECT_NE(output.state(), Device::Running);
    EXPECT_EQ(output.train(), nullptr);
}

// monitorOnly and sameSound shape what recordState reports, playWhileRecord is the control's own
// switch, and plays is whether playSound must succeed.
struct RecordCase {
    const char* name;
    bool monitorOnly;
    bool sameSound;
    bool playWhileRecord;
    bool plays;
};

class RecordingGuard : public PlaybackFixture, public ::testing::WithParamInterface<RecordCase> { };

TEST_P(RecordingGuard, RefusesOnlyIntoTheSoundBeingRecorded)
{
    const RecordCase& row = GetParam();
    auto other = indexedDocument(documents, 2, 8000, 100);
    bool monitorStopped = false;
    playback.playWhileRecord = row.playWhileRecord;
    playback.recordState = [&] {
        return PlaybackControl::RecordState { true, row.monitorOnly, row.sameSound ? document.get() : other.get() };
    };
    playback.stopMonitor = [&] { monitorStopped = true; };
    // A monitor-only recording is stopped and playback goes on. A real recording into this sound
    // refuses with playWhileRecordingMessage unless playWhileRecord is set. A recording into
    // another sound never blocks.
    EXPECT_EQ(playback.playSound(Device::Normal, false, window.get()), row.plays);
    EXPECT_EQ(monitorStopped, row.monitorOnly);
    if (row.plays)
        EXPECT_TRUE(told.empty());
    else
        EXPECT_EQ(told, std::vector<std::string> { PlaybackControl::playWhileRecordingMessage });
}

INSTANTIATE_TEST_SUITE_P(PlaybackControl, RecordingGuard,
    ::testing::Values(RecordCase { "monitor_only_is_stopped", true, true, false, true },
        RecordCase { "recording_this_sound", false, true, false, false },
        RecordCase { "recording_this_sound_allowed", false, true, true, true },
        RecordCase { "recording_another_sound", false, false, false, true }),
    [](const auto& info) { return std::string(info.param.name); });

// A device that cannot be opened is named, with the platform's reason, not
// blamed on the sound's quality or a plug-in.
TEST_F(PlaybackFixture, DeviceThatCannotOpenIsNamedWithItsReason)
{
    fake.setRefuseOpen(true);
    EXPECT_FALSE(playback.playSound(Device::Normal, false, window.get()));
    EXPECT_EQ(told,
        std::vector<std::string> {
            "Cannot start playback.  No output device could be opened: \"fake card\" (refused by the test)." });
    // A failed open attaches nothing to the document.
    EXPECT_FALSE(document->hasDeviceTrain());
    // Once the device opens again, playback starts and nothing more is said.
    fake.setRefuseOpen(false);
    EXPECT_TRUE(playback.playSound(Device::Normal, false, window.get()));
    // The later successful start adds no message, so told still has just the one.
    EXPECT_EQ(told.size(), 1u);
}

TEST_F(PlaybackFixture, PlayCursorFollowsALoopedSelectionBackToItsStart)
{
    // An 800-frame looped selection. Forty steps of 200 frames cover 8000 frames, about ten
    // passes, so the cursor must drop back at least 5 times and never leave 4000–4800.
    window->setSelection(4000, 4800);
    playback.buttons[0] = { SoundPlayer::Selection, true, 0 };
    ASSERT_TRUE(playback.playSound(Device::Normal, false, window.get()));
    int64_t previous = -1;
    int wraps = 0;
    for (int i = 0; i < 40; ++i) {
        fake.advance(200);
        output.waitTicks(2);
        int64_t cursor = playback.playCursor();
        ASSERT_GE(cursor, 4000);
        ASSERT_LE(cursor, 4800);
        if (previous >= 0 && cursor < previous)
            ++wraps;
        previous = cursor;
    }
    EXPECT_GE(wraps, 5);
    playback.stopPlayback();
    // Once stopped, the cursor reads −1 again.
    EXPECT_EQ(playback.playCursor(), -1);
}

} // namespace
