// The capture device over the fake card: frames come out of the ring in
// order, a pause drops what was captured during it, and a reader that falls
// more than the ring behind loses the oldest frames, counted, never a jumble.
#include "devices/capture_device.h"
#include "support/fake_backend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

namespace {

// The test thread itself reads the ring, as the train's thread would.
class TestRecordTrain : public CaptureTrain {
public:
    int32_t rate() override { return 8000; }
    bool monitorOnly() override { return monitor; }
    bool finished() override { return false; }
    void start(CaptureDevice&) override { started = true; }
    void stop() override { stopped = true; }
    void dataReady() override { ++signals; }
    double documentPosition(double seconds) override { return seconds; }

    bool monitor = false;
    std::atomic<bool> started { false };
    std::atomic<bool> stopped { false };
    std::atomic<int> signals { 0 };
};

// Left = (frame + 1) / 2^16 is exact at 32 bits; right = −left.
float signal(int64_t frame, int32_t channel)
{
    float value = static_cast<float>((frame % 60000 + 1) / 65536.0);
    return channel == 0 ? value : -value;
}

std::vector<int64_t> drain(CaptureDevice& device)
{
    std::vector<int64_t> frames;
    std::vector<float> block(2 * 4096);
    for (;;) {
        int32_t got = device.readRing(block.data(), 4096);
        if (got == 0)
            return frames;
        for (int32_t i = 0; i < got; ++i) {
            EXPECT_EQ(block[2 * i + 1], -block[2 * i]);
            frames.push_back(std::llround(block[2 * i] * 65536.0) - 1);
        }
    }
}

struct RecordFixture : ::testing::Test {
    void SetUp() override
    {
        fake.setCaptureSignal(signal);
        device.setQuality(32); // no train yet: the device stays closed
        ASSERT_TRUE(device.start(train));
        EXPECT_TRUE(train->started);
        // The first tick takes the cursor as the start.
        device.waitTicks(2);
    }
    void step(int64_t frames)
    {
        fake.advance(frames);
        device.waitTicks(2);
    }

    FakeBackend fake;
    CaptureDevice device { fake, 2 };
    std::shared_ptr<TestRecordTrain> train = std::make_shared<TestRecordTrain>();
};

TEST_F(RecordFixture, FramesComeOutInOrder)
{
    std::vector<int64_t> all;
    for (int i = 0; i < 20; ++i) {
        step(700);
        std::vector<int64_t> got = drain(device);
        all.insert(all.end(), got.begin(), got.end());
    }
    ASSERT_EQ(all.size(), 14000u);
    for (size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(all[i], static_cast<int64_t>(i)) << i;
    EXPECT_GT(train->signals.load(), 0);
    EXPECT_EQ(device.overrunFrames(), 0);
    EXPECT_DOUBLE_EQ(device.positionSeconds(), 14000 / 8000.0);
}

// The ring holds 2 s + 2048 frames less one; a reader 3 s behind gets the
// newest frames in order and the rest is counted as lost.
TEST_F(RecordFixture, OverrunDropsTheOldestAndCountsThem)
{
    const int64_t held = 2 * 8000 + 2048 - 1;
    for (int i = 0; i < 30; ++i)
        step(800);
    std::vector<int64_t> got = drain(device);
    ASSERT_EQ(static_cast<int64_t>(got.size()), held);
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], 24000 - held + static_cast<int64_t>(i)) << i;
    EXPECT_EQ(device.overrunFrames(), 24000 - held);
    EXPECT_EQ(device.takeOverrun(), 24000 - held);
    EXPECT_EQ(device.takeOverrun(), 0);
    // Afterwards capture goes on without a gap.
    step(500);
    std::vector<int64_t> next = drain(device);
    ASSERT_EQ(next.size(), 500u);
    EXPECT_EQ(next.front(), 24000);
    EXPECT_EQ(next.back(), 24499);
}

TEST_F(RecordFixture, PauseDropsWhatWasCapturedMeanwhile)
{
    step(1000);
    // The device thread takes a mode at its next tick: wait for it, or the
    // frames of that tick fall on either side of the pause.
    device.setMode(Device::Paused);
    device.waitTicks(2);
    step(3000); // skipped
    device.setMode(Device::Normal);
    device.waitTicks(2);
    step(1000);
    std::vector<int64_t> got = drain(device);
    ASSERT_FALSE(got.empty());
    std::vector<int64_t> expected;
    for (int64_t i = 0; i < 1000; ++i)
        expected.push_back(i);
    for (int64_t i = 4000; i < 5000; ++i)
        expected.push_back(i);
    EXPECT_EQ(got, expected);
}

TEST_F(RecordFixture, RecentFramesEndAtTheNewest)
{
    step(3000);
    std::vector<float> recent(2 * Device::recentFrames);
    ASSERT_TRUE(device.copyRecentFrames(recent.data()));
    EXPECT_EQ(std::llround(recent[2 * (Device::recentFrames - 1)] * 65536.0) - 1, 2999);
    EXPECT_EQ(std::llround(recent[0] * 65536.0) - 1, 3000 - Device::recentFrames);
}

TEST_F(RecordFixture, StopStopsTheTrain)
{
    device.stop();
    EXPECT_TRUE(train->stopped);
    EXPECT_EQ(device.state(), Device::Open);
    EXPECT_FALSE(device.isMonitoring());
}

TEST(DeviceRecordMonitor, MonitorOnlyStartsNoThread)
{
    FakeBackend fake;
    CaptureDevice device(fake, 2);
    auto train = std::make_shared<TestRecordTrain>();
    train->monitor = true;
    ASSERT_TRUE(device.start(train));
    EXPECT_FALSE(train->started);
    EXPECT_TRUE(device.isMonitoring());
}

TEST(DeviceRecordQuality, SixteenBitSamplesAreDividedBy32767)
{
    FakeBackend fake;
    fake.setCaptureSignal([](int64_t frame, int32_t channel) { return channel == 0 ? 0.5f : -1.0f; });
    CaptureDevice device(fake, 2);
    auto train = std::make_shared<TestRecordTrain>();
    ASSERT_TRUE(device.start(train));
    device.waitTicks(2);
    fake.advance(100);
    device.waitTicks(2);
    float frames[2 * 100];
    ASSERT_EQ(device.readRing(frames, 100), 100);
    EXPECT_FLOAT_EQ(frames[0], 16384.0f / 32767.0f);
    EXPECT_FLOAT_EQ(frames[1], -1.0f);
}

} // namespace
