/*
 * Tests MemoryStorage, which holds frames in blocks of blockFrames (65536) and, when growable,
 * grows by whole blocks. The cases cover block count and capacity for a requested length, range
 * errors on fixed stores, writes across block boundaries, and reads at or past the end.
 */
#include "base/errors.h"
#include "storage/memory_storage.h"
#include "support/error_code.h"
#include "support/frames_model.h"

#include <gtest/gtest.h>

namespace {

// Writes count frames of 0.25 at position and returns the code thrown, or 0 if the write succeeds.
int writeCode(Region& store, int64_t position, int32_t count)
{
    std::vector<float> frames(static_cast<size_t>(count) * store.channels(), 0.25f);
    return codeOf([&] { store.write(frames.data(), position, count); });
}

} // namespace

TEST(MemoryStorage, AllocatesWholeBlocksForTheRequestedLength)
{
    // Growable stores round capacity up to whole 65536-frame blocks, so 70000 becomes 2 blocks of
    // 131072 frames; a fixed store still uses 2 blocks but its capacity stays exactly 70000.
    struct Case {
        int64_t length;
        bool growable;
        int64_t blocks;
        int64_t capacity;
    } cases[] = {
        {0, true, 0, 0},
        {1, true, 1, 65536},
        {65536, false, 1, 65536},
        {70000, true, 2, 131072},
        {70000, false, 2, 70000},
    };
    for (const Case& c : cases) {
        RegionRef store = makeRegion<MemoryStorage>(2, c.length, c.growable);
        auto& memory = static_cast<MemoryStorage&>(*store);
        EXPECT_EQ(memory.blockCount(), c.blocks) << c.length;
        EXPECT_EQ(memory.capacity(), c.capacity) << c.length;
        EXPECT_EQ(store->length(), 0) << "a new store is empty until written";
    }
}

TEST(MemoryStorage, WriteBeyondAFixedCapacityIsOutOfRange)
{
    RegionRef fixed = makeRegion<MemoryStorage>(2, 70000, false);
    EXPECT_EQ(writeCode(*fixed, 69990, 10), 0);
    // Ten frames from 69991 reach frame 70000, one past the fixed capacity; the earlier write
    // already set the length to 70000.
    EXPECT_EQ(writeCode(*fixed, 69991, 10), Oerr::OutOfRange);
    EXPECT_EQ(fixed->length(), 70000);

    RegionRef growable = makeRegion<MemoryStorage>(1, 0, true);
    EXPECT_EQ(writeCode(*growable, 200000, 10), 0);
    // Frames up to 200010 need 4 blocks (200010 / 65536 rounds up to 4), and the unwritten gap
    // before 200000 counts toward the length.
    EXPECT_EQ(static_cast<MemoryStorage&>(*growable).blockCount(), 4);
    EXPECT_EQ(growable->length(), 200010);
}

TEST(MemoryStorage, WritesAcrossBlockBoundariesReadBackContiguously)
{
    std::mt19937 random(7);
    Frames frames = randomFrames(2, 3 * MemoryStorage::blockFrames + 17, random);
    RegionRef store = makeRegion<MemoryStorage>(2, 0, true);
    // Written in pieces that straddle every block boundary.
    int64_t position = 0;
    // 65530 stops 6 frames short of the first boundary, 12 crosses it, 65536 crosses the second,
    // and the min trims 70000 to the frames left, crossing the third.
    for (int32_t piece : {65530, 12, 65536, 70000}) {
        piece = static_cast<int32_t>(std::min<int64_t>(piece, frames.length() - position));
        store->write(frames.samples.data() + position * 2, position, piece);
        position += piece;
    }
    store->write(frames.samples.data() + position * 2, position, static_cast<int32_t>(frames.length() - position));
    EXPECT_EQ(readAll(*store, random, 100000), frames);
}

TEST(MemoryStorage, ReadsAtOrPastTheEndLeaveTheBufferAlone)
{
    std::mt19937 random(3);
    Frames frames = randomFrames(1, 100, random);
    RegionRef store = makeRegion<MemoryStorage>(1, 100, false);
    fill(*store, frames);

    std::vector<float> buffer(50, 9.0f);
    // Reads that start at or past the end return 0 and write nothing.
    EXPECT_EQ(store->read(buffer.data(), 100, 10), 0);
    EXPECT_EQ(store->read(buffer.data(), 150, 10), 0);
    EXPECT_EQ(buffer, std::vector<float>(50, 9.0f));

    // Only the 5 frames before the end are copied; the rest of the buffer keeps its 9.0.
    EXPECT_EQ(store->read(buffer.data(), 95, 50), 5);
    EXPECT_EQ(std::vector<float>(buffer.begin(), buffer.begin() + 5), slice(frames, 95, 5).samples);
    EXPECT_EQ(buffer[5], 9.0f);
}
