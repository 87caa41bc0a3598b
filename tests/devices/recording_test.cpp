// Recording into documents over the fake card: bounded, looped and
// unbounded recordings, level activation with its pre-buffer, time-stamp
// cues, and the commit arriving on the interface thread (here the test's)
// only when the mail is delivered.
#include "devices/capture_device.h"
#include "devices/record_control.h"
#include "devices/record_train.h"
#include "document/sound_document.h"
#include "support/fake_backend.h"
#include "support/test_engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <regex>
#include <thread>
#include <vector>

namespace {

constexpr int32_t rate = 8000;

// Left = (frame + 1) / 2^16, exact in floats; right = −left.
float indexed(int64_t frame, int32_t channel)
{
    float value = static_cast<float>((frame + 1) / 65536.0);
    return channel == 0 ? value : -value;
}

int64_t indexOf(float left)
{
    return std::llround(left * 65536.0) - 1;
}

// Waits for a condition another thread makes true; a bound keeps a broken
// build from hanging the suite.
template <typename Condition> bool eventually(Condition condition)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::vector<float> samplesOf(SoundDocument& document)
{
    std::vector<float> samples(static_cast<size_t>(document.length()) * document.channels());
    SoundDocument::Reader reader(document);
    for (int64_t at = 0; at < document.length();)
        at += reader.read(samples.data() + at * document.channels(), at, 8192);
    return samples;
}

struct RecordingFixture : ::testing::Test {
    void SetUp() override
    {
        fake.setCaptureSignal(indexed);
        device.setQuality(32);
    }

    std::unique_ptr<SoundDocument> document(double seconds, int channels = 2)
    {
        return std::make_unique<SoundDocument>(
            documents, seconds, rate, channels, MemoryKind, Referencer<Oap::Format>());
    }

    // Starts a train with sink over the fake card; the first tick takes the
    // capture cursor as the start, so frame 0 of the signal is the first
    // recorded.
    void start(RecordSink* sink)
    {
        train = std::make_shared<RecordTrain>(OwnedTransform<RecordSink>(sink));
        ASSERT_TRUE(device.start(train));
        device.waitTicks(2);
    }

    // Feeds frames of the signal and waits until the train has taken all
    // but a last partial block (or has ended).
    void feed(int64_t frames)
    {
        for (int64_t done = 0; done < frames;) {
            int64_t n = std::min<int64_t>(400, frames - done);
            fake.advance(n);
            device.waitTicks(2);
            done += n;
            fed += n;
            ASSERT_TRUE(eventually([&] { return train->finished() || train->frames() > fed - 2048; }));
        }
    }

    // Stops the device, which ends the train and lets it go; the commit
    // waits in the mail.
    void stop()
    {
        device.stop();
        train.reset();
    }

    FakeBackend fake;
    CaptureDevice device { fake, 2 };
    RecordMail mail;
    TestDocuments documents;
    std::shared_ptr<RecordTrain> train;
    int64_t fed = 0;
};

RecordSettings mode(RecordMode recordMode)
{
    RecordSettings settings;
    settings.mode = recordMode;
    return settings;
}

TEST_F(RecordingFixture, BoundedRecordingEndsByItselfAndKeepsTheLength)
{
    auto sound = document(2.0);
    sound->selectionStart = 0;
    sound->selectionEnd = 2 * rate;
    start(new SoundRecorder(*sound, mode(RecordMode::Bounded), mail));
    feed(rate * 5 / 2);
    ASSERT_TRUE(eventually([&] { return device.state() != Device::Running; }));
    train.reset();
    ASSERT_TRUE(mail.pending());
    mail.deliver();
    ASSERT_EQ(sound->length(), 2 * rate);
    std::vector<float> got = samplesOf(*sound);
    for (int64_t i = 0; i < 2 * rate; ++i)
        ASSERT_EQ(indexOf(got[2 * i]), i) << i;
    ASSERT_NE(sound->undoName(), nullptr);
    EXPECT_STREQ(sound->undoName(), "Record");
}

// A source may hand out nothing more for a long while once the selection's
// frames have come (a server's sine source sends seconds at a time): the
// recording ends with exactly those frames instead of waiting for a block
// it would not keep.
TEST_F(RecordingFixture, BoundedRecordingEndsOnceItHasItsFrames)
{
    const struct {
        const char* name;
        int64_t frames;
        bool levelActivated;
    } rows[] = {
        { "two seconds", 2 * rate, false },
        { "not a whole number of blocks", 1234, false },
        { "a single block", 2048, false },
        { "level activated, always loud", rate + 777, true },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fed = 0;
        auto sound = document(static_cast<double>(row.frames) / rate);
        ASSERT_EQ(sound->length(), row.frames);
        sound->selectionStart = 0;
        sound->selectionEnd = row.frames;
        RecordSettings settings = mode(RecordMode::Bounded);
        if (row.levelActivated) {
            settings.levelActivated = true;
            settings.threshold = 0.0;
            settings.holdTime = 0.0;
        }
        if (row.levelActivated)
            start(new ThresholdRecorder(*sound, settings, mail));
        else
            start(new SoundRecorder(*sound, settings, mail));
        feed(row.frames);
        ASSERT_TRUE(eventually([&] { return device.state() != Device::Running; }))
            << "the recording waits for frames beyond its selection";
        train.reset();
        mail.deliver();
        ASSERT_EQ(sound->length(), row.frames);
        std::vector<float> got = samplesOf(*sound);
        for (int64_t i = 0; i < row.frames; ++i)
            ASSERT_EQ(indexOf(got[2 * i]), i) << i;
    }
}

TEST_F(RecordingFixture, BoundedRecordingStoppedEarlyLeavesSilence)
{
    auto sound = document(2.0);
    sound->selectionStart = 0;
    sound->selectionEnd = 2 * rate;
    start(new SoundRecorder(*sound, mode(RecordMode::Bounded), mail));
    feed(rate * 3 / 2);
    stop();
    mail.deliver();
    ASSERT_EQ(sound->length(), 2 * rate);
    std::vector<float> got = samplesOf(*sound);
    for (int64_t i = 0; i < rate * 3 / 2; ++i)
        ASSERT_EQ(indexOf(got[2 * i]), i) << i;
    for (int64_t i = rate * 3 / 2; i < 2 * rate; ++i)
        ASSERT_EQ(got[2 * i], 0.0f) << i;
}

// Over a 1 s selection for 2.5 s: the last half second wrote the first half
// of the selection, the half second before it the second half.
TEST_F(RecordingFixture, LoopedRecordingOverwritesFromTheSelectionStart)
{
    auto sound = document(3.0);
    sound->selectionStart = rate;
    sound->selectionEnd = 2 * rate;
    start(new SoundRecorder(*sound, mode(RecordMode::Looped), mail));
    feed(rate * 5 / 2);
    stop();
    mail.deliver();
    ASSERT_EQ(sound->length(), 3 * rate);
    std::vector<float> got = samplesOf(*sound);
    for (int64_t i = 0; i < rate / 2; ++i) {
        ASSERT_EQ(indexOf(got[2 * (rate + i)]), 2 * rate + i) << i;
        ASSERT_EQ(indexOf(got[2 * (rate + rate / 2 + i)]), rate * 3 / 2 + i) << i;
    }
    EXPECT_EQ(got[2 * (rate - 1)], 0.0f);
    EXPECT_EQ(got[2 * 2 * rate], 0.0f);
}

// Nothing fits an empty selection: the recording ends instead of wrapping
// for ever.
TEST_F(RecordingFixture, LoopedRecordingIntoAnEmptySelectionEnds)
{
    auto sound = document(1.0);
    sound->selectionStart = sound->selectionEnd = rate / 2;
    start(new SoundRecorder(*sound, mode(RecordMode::Looped), mail));
    feed(rate);
    ASSERT_TRUE(eventually([&] { return device.state() != Device::Running; }));
    train.reset();
    mail.deliver();
    EXPECT_EQ(sound->length(), rate);
}

TEST_F(RecordingFixture, UnboundedRecordingStoppedEarlyMovesTheSelectionEnd)
{
    auto sound = document(2.0);
    sound->selectionStart = rate / 2;
    sound->selectionEnd = 2 * rate;
    start(new SoundRecorder(*sound, mode(RecordMode::Unbounded), mail));
    feed(rate / 2);
    stop();
    mail.deliver();
    EXPECT_EQ(sound->selectionEnd, rate);
    EXPECT_EQ(sound->length(), rate);
}

TEST_F(RecordingFixture, UnboundedRecordingGrowsANewSound)
{
    auto sound = document(0.0, 1);
    start(new SoundRecorder(*sound, mode(RecordMode::Unbounded), mail));
    feed(3 * rate);
    stop();
    EXPECT_EQ(sound->length(), 0); // until the interface thread takes the commit
    mail.deliver();
    ASSERT_EQ(sound->length(), 3 * rate);
    // Mono: left and right (−left) average to silence.
    std::vector<float> got = samplesOf(*sound);
    EXPECT_EQ(got[100], 0.0f);
}

// While recording, readers of the document see the recording grow over it.
TEST_F(RecordingFixture, TheDocumentShowsTheRecordingWhileItGrows)
{
    auto sound = document(2.0);
    sound->selectionStart = 0;
    sound->selectionEnd = 2 * rate;
    start(new SoundRecorder(*sound, mode(RecordMode::Bounded), mail));
    feed(rate / 2);
    std::vector<float> got = samplesOf(*sound);
    EXPECT_EQ(indexOf(got[2 * 100]), 100);
    EXPECT_EQ(got[2 * (rate + 100)], 0.0f);
    stop();
    mail.deliver();
}

struct Burst {
    int64_t from, to;
};

// A quiet ramp (below 0.37 over 3 s) with a burst of 0.8 at [from, to).
std::function<float(int64_t, int32_t)> burstSignal(Burst burst)
{
    return [burst](int64_t frame, int32_t channel) {
        float value = frame >= burst.from && frame < burst.to ? 0.8f : indexed(frame, 0);
        return channel == 0 ? value : -value;
    };
}

RecordSettings levelSettings(double prebuffer)
{
    RecordSettings settings = mode(RecordMode::Unbounded);
    settings.levelActivated = true;
    settings.threshold = 0.5;
    settings.holdTime = 1.0;
    settings.prebufferTime = prebuffer;
    return settings;
}

// Threshold 0.5, hold 1 s, pre-buffer 0.2 s, burst at 1.0 to 1.2 s: the
// passage from 0.8 s to 2.2 s is recorded.
TEST_F(RecordingFixture, LevelActivationRecordsThePassageWithItsPrebuffer)
{
    fake.setCaptureSignal(burstSignal({ rate, rate * 6 / 5 }));
    auto sound = document(0.0);
    start(new ThresholdRecorder(*sound, levelSettings(0.2), mail));
    feed(3 * rate);
    stop();
    mail.deliver();
    std::vector<float> got = samplesOf(*sound);
    // Each end within a frame.
    ASSERT_NEAR(sound->length(), rate * 14 / 10, 2);
    EXPECT_NEAR(indexOf(got[0]), rate * 8 / 10, 1);
    EXPECT_NEAR(indexOf(got[2 * (sound->length() - 1)]) + 1, rate * 22 / 10, 1);
    // The burst sits in the middle, whole.
    int64_t loud = 0;
    for (size_t i = 0; i < got.size(); i += 2)
        loud += got[i] == 0.8f;
    EXPECT_EQ(loud, rate / 5);
}

// 0.1 s at 11025 Hz is 1102.5 frames: the pre-buffer holds whole frames, so
// left and right stay in their places however often it wraps.
TEST_F(RecordingFixture, PrebufferOfHalfAFrameKeepsChannelsInPlace)
{
    constexpr int32_t oddRate = 11025;
    const Burst burst { oddRate + 333, oddRate + 400 };
    fake.setCaptureSignal(burstSignal(burst));
    auto sound = std::make_unique<SoundDocument>(documents, 0.0, oddRate, 2, MemoryKind, Referencer<Oap::Format>());
    auto* recorder = new ThresholdRecorder(*sound, levelSettings(0.1), mail);
    EXPECT_EQ(recorder->prebufferCapacity(), 1103);
    start(recorder);
    feed(3 * oddRate);
    stop();
    mail.deliver();
    std::vector<float> got = samplesOf(*sound);
    ASSERT_GT(sound->length(), oddRate);
    for (size_t i = 0; i < got.size(); i += 2)
        ASSERT_EQ(got[i + 1], -got[i]) << i / 2;
    EXPECT_EQ(indexOf(got[0]), burst.from - 1102);
}

TEST_F(RecordingFixture, TimeStampCuesAreNamedByTheFormat)
{
    fake.setCaptureSignal(burstSignal({ rate / 2, rate }));
    auto sound = document(0.0);
    RecordSettings settings = levelSettings(0.0);
    settings.timeStamp = true;
    settings.timeStampFormat = "%H:%M";
    start(new ThresholdRecorder(*sound, settings, mail));
    feed(rate);
    // The cue waits for the interface thread too.
    EXPECT_EQ(sound->cues.count, 0);
    stop();
    mail.deliver();
    ASSERT_EQ(sound->cues.count, 1);
    EXPECT_TRUE(std::regex_match(sound->cues.Get(0)->name, std::regex(R"(^\d\d:\d\d$)"))) << sound->cues.Get(0)->name;
    EXPECT_DOUBLE_EQ(sound->cues.Get(0)->position, 0.0);
}

TEST(TimeStampText, ControlCharactersBecomeSpaces)
{
    EXPECT_EQ(timeStampText("a\tb\nc"), "a b c");
    EXPECT_FALSE(timeStampText("").empty());
    EXPECT_NE(timeStampText("").back(), '\n');
}

// A recording that ends by itself commits on the interface thread: while the
// mail waits, the document is as it was and can be edited.
TEST_F(RecordingFixture, ACommitWaitsForTheInterfaceThread)
{
    auto sound = document(1.0);
    sound->selectionStart = 0;
    sound->selectionEnd = rate;
    RecordControl control(device, mail, [](const std::string&) {});
    ASSERT_TRUE(control.startRecording(sound.get()));
    device.waitTicks(2);
    for (int i = 0; i < 40 && device.state() == Device::Running; ++i) {
        fake.advance(400);
        device.waitTicks(2);
    }
    ASSERT_TRUE(eventually([&] { return device.state() != Device::Running; }));
    ASSERT_TRUE(eventually([&] { return mail.pending(); }));
    EXPECT_FALSE(control.recording());
    const uint64_t before = sound->generation();
    sound->selectionStart = sound->selectionEnd = 0;
    EXPECT_EQ(sound->generation(), before);
    control.deliver();
    EXPECT_NE(sound->generation(), before);
    EXPECT_STREQ(sound->undoName(), "Record");
}

TEST_F(RecordingFixture, EditingTheRecordedDocumentStopsTheRecording)
{
    auto sound = document(1.0);
    sound->selectionStart = 0;
    sound->selectionEnd = rate / 2;
    RecordControl control(device, mail, [](const std::string&) {});
    ASSERT_TRUE(control.startRecording(sound.get()));
    EXPECT_EQ(control.recordingDocument(), sound.get());
    sound->muteSelection(true);
    EXPECT_EQ(device.state(), Device::Open);
    EXPECT_FALSE(control.recording());
    control.deliver();
}

TEST_F(RecordingFixture, RecordingWhatPlaysIsRefused)
{
    auto sound = document(1.0);
    std::string told;
    RecordControl control(device, mail, [&](const std::string& text) { told = text; });
    control.isPlaying = [&](const SoundDocument& playing) { return &playing == sound.get(); };
    EXPECT_FALSE(control.startRecording(sound.get()));
    EXPECT_EQ(told, RecordControl::recordWhilePlayingMessage);
    control.holdCtrl = true;
    EXPECT_FALSE(control.startRecording(sound.get(), false));
    EXPECT_EQ(told, RecordControl::holdCtrlMessage);
}

TEST_F(RecordingFixture, AMonitorRunsWithoutATrainThread)
{
    RecordControl control(device, mail, [](const std::string&) {});
    ASSERT_TRUE(control.startMonitor(44100));
    EXPECT_TRUE(control.monitoring());
    EXPECT_TRUE(device.isMonitoring());
    EXPECT_EQ(control.recordCursor(), -1);
    control.stopMonitor();
    EXPECT_EQ(device.state(), Device::Open);
}

// A timed start waits in pause and starts when its time has come.
TEST_F(RecordingFixture, ATimedStartWaitsPaused)
{
    auto sound = document(1.0);
    sound->selectionEnd = rate;
    RecordControl control(device, mail, [](const std::string&) {});
    control.timer = { true, 0, 0 };
    ASSERT_TRUE(control.startRecording(sound.get()));
    ASSERT_TRUE(control.pendingStart());
    EXPECT_EQ(device.mode(), Device::Paused);
    control.tick(*control.pendingStart() - 1);
    EXPECT_EQ(device.mode(), Device::Paused);
    control.tick(*control.pendingStart());
    EXPECT_FALSE(control.pendingStart());
    EXPECT_EQ(device.mode(), Device::Normal);
    control.stopRecording();
}

std::time_t localTime(int year, int month, int day, int hour, int minute, int second)
{
    std::tm local {};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

struct TimedStartCase {
    const char* name;
    int32_t weekday;
    int32_t seconds;
    int expectedDay; // of December 2026; the 16th is a Wednesday
    int hour, minute;
};

class TimedStart : public ::testing::TestWithParam<TimedStartCase> { };

TEST_P(TimedStart, FallsOnTheNextSuchDay)
{
    const TimedStartCase& c = GetParam();
    const std::time_t now = localTime(2026, 12, 16, 12, 0, 0);
    EXPECT_EQ(timedStartTime(now, c.weekday, c.seconds), localTime(2026, 12, c.expectedDay, c.hour, c.minute, 0));
}

INSTANTIATE_TEST_SUITE_P(Recording, TimedStart,
    ::testing::Values(TimedStartCase { "LaterToday", 3, 13 * 3600 + 30 * 60, 16, 13, 30 },
        TimedStartCase { "EarlierTodayIsNextWeek", 3, 11 * 3600, 23, 11, 0 },
        TimedStartCase { "NowIsToday", 3, 12 * 3600, 16, 12, 0 },
        TimedStartCase { "TomorrowMorning", 4, 6 * 3600, 17, 6, 0 },
        TimedStartCase { "SundayWrapsForward", 0, 0, 20, 0, 0 }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
