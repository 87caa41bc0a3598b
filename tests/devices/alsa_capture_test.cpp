// ALSA capture into its ring over the null device, which gives frames as
// fast as they are read: a burst longer than the ring. What the reader has
// not taken is never written over, and what finds no room is counted lost.
#include "devices/alsa_backend.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

template <typename Condition> bool eventually(Condition condition)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(AlsaCapture, ABurstLongerThanTheRingIsCountedNotWrittenOver)
{
    const struct {
        const char* name;
        int32_t bits;
        uint32_t askedBytes;
    } rows[] = {
        { "16 bits, a small ring", 16, 4096 },
        { "24 bits, a ring of a tenth of a second", 24, 26460 },
        { "floats, an odd number of frames", 32, 8 * 1001 },
    };
    AlsaBackend backend;
    if (!backend.probe("null", true))
        GTEST_SKIP() << "ALSA has no null device here";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const DeviceFormat format { 44100, 2, row.bits };
        const auto frameBytes = static_cast<uint32_t>(format.blockAlign());
        std::unique_ptr<CaptureBuffer> capture = backend.openCapture("null", format, row.askedBytes);
        ASSERT_NE(capture, nullptr);
        const uint32_t bytes = capture->bytes();
        ASSERT_GE(bytes, row.askedBytes);
        ASSERT_TRUE(capture->start());

        // Nothing read: the ring fills to its last whole frame short of the
        // whole and stays there, while all the device gives on is counted.
        const uint32_t full = (bytes - 1) / frameBytes * frameBytes;
        uint32_t cursor = 0;
        ASSERT_TRUE(eventually([&] { return capture->readCursor(cursor) && cursor == full; })) << cursor;
        const uint64_t lostThen = capture->overrunFrames();
        ASSERT_TRUE(eventually([&] { return capture->overrunFrames() > lostThen; }));
        capture->readCursor(cursor);
        EXPECT_EQ(cursor, full) << "unread frames were written over";

        // Reading frees room, which fills again from where the ring stood.
        BufferRegions regions;
        ASSERT_TRUE(capture->lock(0, 10 * frameBytes, regions));
        capture->unlock(regions);
        ASSERT_TRUE(eventually([&] {
            return capture->readCursor(cursor) && cursor == (full + 10 * frameBytes) % bytes;
        })) << cursor;
        ASSERT_TRUE(capture->stop());
    }
}

} // namespace
