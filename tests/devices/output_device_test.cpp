// The output device over the fake card: latency limits and targets, the
// emulated driver, an empty train, a stalled or starved cursor, a lost
// buffer, speed, balance, rewind and the visual ring.
#include "device_support.h"
#include "devices/device_list.h"
#include "devices/sample_conversion.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr int32_t testTick = 2; // ms: the logic does not depend on the period

// Wraps a SoundPlayer transform over the window into the OutputTrain that each test starts. The
// latency given here belongs to the train, and the tests pass either the one they gave the device
// or a plain 0.1. Mode defaults to All, so the whole sound is read.
std::shared_ptr<OutputTrain> trainOver(PlayWindow& window, double latency, int mode = SoundPlayer::All)
{
    return std::make_shared<OutputTrain>(makeTransform<SoundPlayer>(window, mode, false, 0), latency);
}

// One row of the latency table: the seconds asked for, whether the fake reports an emulated
// driver, and the stored latency and queued target, both in milliseconds, that the device must end
// with.
struct LatencyCase {
    const char* name;
    double seconds;
    bool emulated;
    int32_t latencyMs;
    int32_t targetMs;
};

class LatencyTargets : public ::testing::TestWithParam<LatencyCase> { };

TEST_P(LatencyTargets, StoredLatencyAndQueuedTarget)
{
    const LatencyCase& row = GetParam();
    FakeBackend fake;
    fake.setEmulated(row.emulated);
    OutputDevice device(fake, testTick);
    device.setLatency(row.seconds);
    auto sound = indexedSound(2, 44100, 44100);
    SoundPlayWindow window(*sound);
    ASSERT_TRUE(device.start(trainOver(window, row.seconds)));
    EXPECT_EQ(device.latencyMilliseconds(), row.latencyMs);
    const int64_t blockAlign = 4, perSecond = 44100 * 4;
    // The target is the byte count for targetMs rounded down to a whole 4-byte frame: for 66 ms,
    // 66 × 176400 / 4000 = 2910 frames, so 11640 bytes.
    EXPECT_EQ(device.target(), blockAlign * (row.targetMs * perSecond / (blockAlign * 1000)));
    device.stop();
    EXPECT_EQ(device.state(), Device::Open);
}

// Stored latency is held between 100 and 2000 ms, and an emulated driver is raised to at least 600
// ms. In most rows the target is two thirds of the stored latency rounded down (100 → 66, 700 →
// 466), but it is 400 for the emulated 500 ms row and 1000 for the 2000 ms row. The 0.7004 s row
// shows the milliseconds are rounded to 700.
INSTANTIATE_TEST_SUITE_P(Device, LatencyTargets,
    ::testing::Values(LatencyCase { "hardware_100ms", 0.1, false, 100, 66 },
        LatencyCase { "emulated_100ms_raised", 0.1, true, 600, 400 },
        LatencyCase { "emulated_500ms_kept", 0.5, true, 500, 400 }, LatencyCase { "below_limit", 0.05, false, 100, 66 },
        LatencyCase { "above_limit", 2.5, false, 2000, 1000 }, LatencyCase { "rounded", 0.7004, false, 700, 466 },
        LatencyCase { "default_600", 0.6, false, 600, 400 }),
    [](const auto& info) { return std::string(info.param.name); });

// Plays a sound on the fake card at 32-bit float and answers the frame
// indices heard.
std::vector<int64_t> playIndices(FakeBackend& fake, OutputDevice& device, std::shared_ptr<OutputTrain> train,
    int64_t step = 500, int64_t maxFrames = 1 << 22)
{
    // 32-bit float output lets heardFloats give back the exact indexed samples, so heardIndices
    // can decode every frame.
    device.setQuality(32);
    if (!device.start(std::move(train)))
        return {};
    // With the default arguments the card moves 500 frames per step and gives up after 1 << 22 =
    // 4194304 frames if the device never stops by itself.
    runUntilStopped(fake, device, step, maxFrames);
    return heardIndices(fake.heardFloats());
}

// Half-open range that counts up for a positive step and down otherwise: range(11999, -1, -1) is
// 11999, 11998 … 0.
std::vector<int64_t> range(int64_t from, int64_t to, int64_t step = 1)
{
    std::vector<int64_t> values;
    for (int64_t i = from; step > 0 ? i < to : i > to; i += step)
        values.push_back(i);
    return values;
}

// A finished sound must leave the card open, the train released and no underrun counted.
TEST(Device, PlaysEveryFrameOnceInOrderAndStopsByItself)
{
    FakeBackend fake;
    OutputDevice device(fake, testTick);
    auto sound = indexedSound(2, 44100, 30000);
    SoundPlayWindow window(*sound);
    EXPECT_EQ(playIndices(fake, device, trainOver(window, 0.1)), range(0, 30000));
    EXPECT_EQ(device.state(), Device::Open);
    EXPECT_EQ(device.train(), nullptr);
    EXPECT_EQ(device.underruns(), 0u);
}

// Mono at 22050 Hz: the card is expected to run at the sound's own rate and to get the one channel
// on both sides. Since fillIndexed makes channel 0 positive, the left side decodes as usual.
TEST(Device, MonoSoundPlaysOnBothChannels)
{
    FakeBackend fake;
    OutputDevice device(fake, testTick);
    auto sound = indexedSound(1, 22050, 5000);
    SoundPlayWindow window(*sound);
    device.setQuality(32);
    ASSERT_TRUE(device.start(trainOver(window, 0.2)));
    runUntilStopped(fake, device, 400, 1 << 20);
    std::vector<float> heard = fake.heardFloats();
    EXPECT_EQ(fake.outputFormat().rate, 22050);
    EXPECT_EQ(heardIndices(heard), range(0, 5000));
    for (size_t i = 0; i + 1 < heard.size(); i += 2)
        ASSERT_EQ(heard[i], heard[i + 1]) << i / 2;
}

TEST(Device, EmptyTrainLeavesDeviceOpenAndDetached)
{
    FakeBackend fake;
    OutputDevice device(fake, testTick);
    auto sound = indexedSound(2, 44100, 1000);
    SoundPlayWindow window(*sound);
    // An empty selection at 500 makes the Selection train empty, so start refuses and the card is
    // never set playing.
    window.setSelection(500, 500);
    EXPECT_FALSE(device.start(trainOver(window, 0.1, SoundPlayer::Selection)));
    EXPECT_EQ(device.state(), Device::Open);
    EXPECT_EQ(device.train(), nullptr);
    EXPECT_FALSE(fake.outputPlaying());
}

TEST(Device, RefusedDeviceStaysClosed)
{
    FakeBackend fake;
    fake.setRefuseOpen(true);
    OutputDevice device(fake, testTick);
    auto sound = indexedSound(2, 44100, 1000);
    SoundPlayWindow window(*sound);
    EXPECT_FALSE(device.start(trainOver(window, 0.1)));
    EXPECT_NE(device.state(), Device::Running);
    // The train is let go: it must not go on reading a sound that may close.
    EXPECT_EQ(device.train(), nullptr);
}

// Once the first 1000 frames are heard, the fake is stalled across twenty advances of 1000 frames
// with one tick each. After it resumes, every frame must still be heard once and in order, with no
// underrun counted.
TEST(Device, StalledCursorLosesNothing)
{
    FakeBackend fake;
    OutputDevice device(fake, testTick);
    auto sound = indexedSound(2, 44100, 20000);
    SoundPlayWindow window(*sound);
    device.setQuality(32);
    ASSERT_TRUE(device.start(trainOver(window, 0.1)));
    fake.advance(1000);
    device.waitTicks(2);
    fake.setStalled(true);
    for (int i = 0; i < 20; ++i) {
        fake.advance(1000);
        device.waitTicks(1);
    }
    fake.setStalled(false);
    runUntilStopped(fake, device, 500, 1 << 20);
    EXPECT_EQ(heardIndices(fake.heardFloats()), range(0, 20000));
    EXPECT_EQ(device.underruns(), 0u);
}

TEST(Device, StarvedDeviceGoesOnWithoutReplayingAndPositionNeverGoesBack)
{
    FakeBackend fake;
    OutputDevice device(fake, testTick);
    device.setLatency(0.1);
    auto sound = indexedSound(2, 44100, 40000);
    SoundPlayWindow window(*sound);
    device.setQuality(32);
    ASSERT_TRUE(device.start(trainOver(window, 0.1)));
    fake.advance(1000);
    device.waitTicks(2);
    // Taken after the first 1000 frames, so the position checks below start from a value already
    // reached.
    int64_t before = device.positionFrames();
    // More than the target (2910 frames) passes between two ticks.
    fake.advance(5000);
    device.waitTicks(2);
    EXPECT_EQ(device.underruns(), 1u);
    int64_t last = device.positionFrames();
    EXPECT_GE(last, before);
    while (device.state() == Device::Running) {
        fake.advance(500);
        device.waitTicks(2);
        int64_t now = device.positionFrames();
        // A negative position is skipped and does not reset last; every other reading must not
        // fall below the one before.
        if (now >= 0) {
            EXPECT_GE(now, last);
            last = now;
        }
    }
    // What came after the starved stretch is in order and never replayed.
    std::vector<int64_t> heard = heardIndices(fake.heardFloats());
    // The first 6000 heard frames cover the 1000 + 5000 frames advanced up to and across the
    // starved stretch; only what follows them is checked.
    std::vector<int64_t> after(heard.begin() + 6000, heard.end());
    ASSERT_FALSE(after.empty());
    for (size_t i = 1; i < after.size(); ++i)
        ASSERT_EQ(after[i], after[i - 1] + 1) << i;
    EXPECT_EQ(after.back(), 39999);
}

// restorable tells the fake whether the lost buffer can be given back. If it cannot, the device
// must stop and let go of its train.
struct LostCase {
    const char* name;
    bool restorable;
};

class LostBuffer : public ::testing::TestWithParam<LostCase> { };

TEST_P(LostBuffer, RestoredInPlaceOrStopped)
{
    FakeBackend fake;
    OutputDevice device(fake, testTick);
    auto sound = indexedSound(2, 44100, 20000);
    SoundPlayWindow window(*sound);
    device.setQuality(32);
    ASSERT_TRUE(device.start(trainOver(window, 0.1)));
    fake.advance(1000);
    device.waitTicks(2);
    fake.loseBuffer(GetParam().restorable);
    device.waitTicks(3);
    if (GetParam().restorable) {
        runUntilStopped(fake, device, 500, 1 << 20);
        EXPECT_EQ(heardIndices(fake.heardFloats()), range(0, 20000));
    } else {
        EXPECT_EQ(device.state(), Device::Open);
        EXPECT_EQ(device.train(), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Device, LostBuffer,
    ::testing::Values(LostCase { "restorable", true }, LostCase { "gone", false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Device, DoubleSpeedTakesEveryOtherFrame)
{
    FakeBackend fake;
    OutputDevice device(fake, testTick);
    // 2000 is the factor the playback tests expect for Fast; here it must take frames 0, 2, 4 …
    // 19998.
    device.setSpeed(2000);
    auto sound = indexedSound(2, 44100, 20000);
    SoundPlayWindow window(*sound);
    std::vector<int64_t> heard = playIndices(fake, device, trainOver(window, 0.1));
    EXPECT_EQ(heard, range(0, 20000, 2));
}

TEST(Device, RewindPlaysBackwardsFromTheEnd)
{
    FakeBackend fake;
    OutputDevice device(fake, testTick);
    // Rewind set before start plays from the last frame down: 11999 to 0.
    device.setMode(Device::Rewind);
    auto sound = indexedSound(2, 44100, 12000);
    SoundPlayWindow window(*sound);
    EXPECT_EQ(playIndices(fake, device, trainOver(window, 0.1)), range(11999, -1, -1));
}

TEST(Device, SwitchToRewindContinuesBackwardsFromTheFrameHeard)
{
    FakeBackend fake;
    OutputDevice device(fake, testTick);
    auto sound = indexedSound(2, 44100, 40000);
    SoundPlayWindow window(*sound);
    device.setQuality(32);
    ASSERT_TRUE(device.start(trainOver(window, 0.1)));
    // Twenty steps of 500 frames: frames 0 to 9999 are heard before the mode changes.
    for (int i = 0; i < 20; ++i) {
        fake.advance(500);
        device.waitTicks(2);
    }
    device.setMode(Device::Rewind);
    runUntilStopped(fake, device, 500, 1 << 20);
    std::vector<int64_t> heard = heardIndices(fake.heardFloats());
    ASSERT_GE(heard.size(), 10000u);
    EXPECT_EQ(std::vector<int64_t>(heard.begin(), heard.begin() + 10000), range(0, 10000));
    std::vector<int64_t> back(heard.begin() + 10000, heard.end());
    // Backwards from about the frame heard when the mode changed.
    ASSERT_FALSE(back.empty());
    // The backward run must start within 64 frames of frame 10000, then fall by one per frame all
    // the way to 0.
    EXPECT_NEAR(static_cast<double>(back.front()), 10000.0, 64.0);
    for (size_t i = 1; i < back.size(); ++i)
        ASSERT_EQ(back[i], back[i - 1] - 1) << i;
    EXPECT_EQ(back.back(), 0);
}

// Volume and balance (−100 to 100) given to the device, and the factor that each side's samples
// must come out multiplied by.
struct GainCase {
    const char* name;
    float volume;
    int32_t balance;
    float left;
    float right;
};

class VolumeBalance : public ::testing::TestWithParam<GainCase> { };

TEST_P(VolumeBalance, GainsOfEachSide)
{
    const GainCase& row = GetParam();
    FakeBackend fake;
    OutputDevice device(fake, testTick);
    device.setVolume(row.volume);
    device.setBalance(row.balance);
    device.setQuality(32);
    auto sound = indexedSound(2, 44100, 5000);
    SoundPlayWindow window(*sound);
    ASSERT_TRUE(device.start(trainOver(window, 0.1)));
    runUntilStopped(fake, device, 500, 1 << 20);
    std::vector<float> heard = fake.heardFloats();
    ASSERT_GE(heard.size(), 10000u);
    // Left samples are positive and right ones their negation, so the right side is compared
    // against −sample × right.
    for (int64_t i = 0; i < 5000; ++i) {
        float sample = static_cast<float>((i + 1) / indexScale);
        ASSERT_FLOAT_EQ(heard[2 * i], sample * row.left) << i;
        ASSERT_FLOAT_EQ(heard[2 * i + 1], -sample * row.right) << i;
    }
}

// Only the side away from the balance is cut: 25 to the right leaves left at 1 − 0.25 = 0.75, half
// volume makes that 0.375, and right is just 0.5.
INSTANTIATE_TEST_SUITE_P(Device, VolumeBalance,
    ::testing::Values(GainCase { "unity", 1.0f, 0, 1.0f, 1.0f }, GainCase { "half", 0.5f, 0, 0.5f, 0.5f },
        GainCase { "fully_left", 1.0f, -100, 1.0f, 0.0f }, GainCase { "fully_right", 1.0f, 100, 0.0f, 1.0f },
        GainCase { "quarter_right_half_volume", 0.5f, 25, 0.375f, 0.5f }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Device, RecentFramesEndAtTheFrameHeard)
{
    FakeBackend fake;
    OutputDevice device(fake, testTick);
    device.setQuality(32);
    auto sound = indexedSound(2, 44100, 30000);
    SoundPlayWindow window(*sound);
    // Room for recentFrames stereo frames; before start there is nothing to copy, so the call
    // fails.
    std::vector<float> recent(2 * Device::recentFrames);
    EXPECT_FALSE(device.copyRecentFrames(recent.data()));
    ASSERT_TRUE(device.start(trainOver(window, 0.1)));
    for (int i = 0; i < 10; ++i) {
        fake.advance(500);
        device.waitTicks(2);
    }
    ASSERT_TRUE(device.copyRecentFrames(recent.data()));
    // After 10 × 500 frames the ring must end at frame 4999 and hold the recentFrames frames
    // before it.
    EXPECT_EQ(heardIndices(recent), range(5000 - Device::recentFrames, 5000));
    EXPECT_FALSE(device.copyRecentFrames(nullptr));
    device.stop();
}

TEST(DeviceList, DefaultEntryTellsTheRealDefaultDevice)
{
    FakeBackend fake;
    // The third argument names the system default. The entry with an empty id stands for the
    // default and must show that device's name, Card B, as its description.
    fake.setDevices({ { "", "Primary", "m0" }, { "a", "Card A", "ma" }, { "b", "Card B", "mb" } }, {}, "b");
    DeviceListPlayback list(fake);
    ASSERT_EQ(list.devices().size(), 3u);
    auto* first = static_cast<SystemDeviceInfo*>(list.devices()[0].get());
    EXPECT_EQ(first->name, "1. Primary");
    EXPECT_EQ(first->id, defaultOutputId);
    EXPECT_EQ(first->description, "Card B");
    EXPECT_EQ(list.devices()[2]->name, "3. Card B");
    EXPECT_EQ(list.devices()[1]->module, "ma");

    // With only the default entry listed, the default b is not among the entries and the
    // description is empty; the capture list's default entry takes defaultCaptureId.
    fake.setDevices({ { "", "Primary", "m0" } }, { { "", "Mic", "m0" } }, "b");
    DeviceListPlayback single(fake);
    EXPECT_EQ(single.devices()[0]->description, "");
    DeviceListRecord record(fake);
    EXPECT_EQ(static_cast<SystemDeviceInfo*>(record.devices()[0].get())->id, defaultCaptureId);
}

// bits selects the device format, and bytes holds the expected bytes of one converted sample, low
// byte first.
struct ConversionCase {
    const char* name;
    int32_t bits;
    float sample;
    std::vector<uint8_t> bytes;
};

class OutputConversion : public ::testing::TestWithParam<ConversionCase> { };

TEST_P(OutputConversion, BytesOfOneSample)
{
    const ConversionCase& row = GetParam();
    std::vector<uint8_t> out(row.bytes.size());
    floatsToDevice(&row.sample, 1, row.bits, out.data());
    EXPECT_EQ(out, row.bytes);
}

// 0.5 × 32767 = 16383.5 rounds to the even neighbour; 24-bit samples scale
// by 2^23 as in files; values beyond full scale clip.
INSTANTIATE_TEST_SUITE_P(Device, OutputConversion,
    ::testing::Values(ConversionCase { "s16_full", 16, 1.0f, { 0xFF, 0x7F } },
        ConversionCase { "s16_negative_full", 16, -1.0f, { 0x01, 0x80 } },
        ConversionCase { "s16_clipped", 16, 1.5f, { 0xFF, 0x7F } },
        ConversionCase { "s16_half", 16, 0.5f, { 0x00, 0x40 } },
        ConversionCase { "s24_full", 24, 1.0f, { 0xFF, 0xFF, 0x7F } },
        ConversionCase { "s24_clipped_negative", 24, -2.0f, { 0x00, 0x00, 0x80 } },
        ConversionCase { "s24_half", 24, 0.5f, { 0x00, 0x00, 0x40 } },
        ConversionCase { "float_unclipped", 32, 1.5f, { 0x00, 0x00, 0xC0, 0x3F } }),
    [](const auto& info) { return std::string(info.param.name); });

// Capture goes the other way. 16-bit divides by 32767, so 0x8000 gives slightly below −1, while
// 24-bit divides by 2^23, so 0x800000 is exactly −1 and 0x400000 is 0.5.
TEST(DeviceConversion, CaptureSamplesToFloats)
{
    const uint8_t s16[] = { 0xFF, 0x7F, 0x00, 0x80 };
    float out[2];
    deviceToFloats(s16, 2, 16, out);
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    EXPECT_FLOAT_EQ(out[1], -32768.0f / 32767.0f);
    const uint8_t s24[] = { 0x00, 0x00, 0x80, 0x00, 0x00, 0x40 };
    deviceToFloats(s24, 2, 24, out);
    EXPECT_FLOAT_EQ(out[0], -1.0f);
    EXPECT_FLOAT_EQ(out[1], 0.5f);
}

} // namespace
