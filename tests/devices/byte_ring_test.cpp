#include "devices/byte_ring.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

constexpr uint32_t ringBytes = 8;

struct RegionCase {
    const char* name;
    uint32_t offset;
    uint32_t bytes;
    bool valid;
    uint32_t firstOffset;
    uint32_t firstBytes;
    uint32_t secondBytes; // always from the ring's start
    uint32_t end; // where the pieces end
};

class ByteRingRegions : public testing::TestWithParam<RegionCase> { };

TEST_P(ByteRingRegions, CoverTheRangeInOneOrTwoPieces)
{
    const RegionCase& c = GetParam();
    ByteRing ring(ringBytes);
    const BufferRegions pieces = ring.regions(c.offset, c.bytes);
    if (!c.valid) {
        EXPECT_EQ(pieces.first, nullptr);
        return;
    }
    ASSERT_NE(pieces.first, nullptr);
    EXPECT_EQ(pieces.first, ring.at(c.firstOffset));
    EXPECT_EQ(pieces.firstBytes, c.firstBytes);
    EXPECT_EQ(pieces.second, c.secondBytes > 0 ? ring.at(0) : nullptr);
    EXPECT_EQ(pieces.secondBytes, c.secondBytes);
    EXPECT_EQ(ring.endOf(pieces), c.end);
}

INSTANTIATE_TEST_SUITE_P(Ranges, ByteRingRegions,
    testing::Values(RegionCase { "Empty", 3, 0, true, 3, 0, 0, 3 },
        RegionCase { "InsideOnePiece", 1, 4, true, 1, 4, 0, 5 },
        RegionCase { "UpToTheEndWrapsTheEndToZero", 5, 3, true, 5, 3, 0, 0 },
        RegionCase { "WrapsAround", 6, 5, true, 6, 2, 3, 3 }, RegionCase { "WholeRing", 0, 8, true, 0, 8, 0, 0 },
        RegionCase { "WholeRingFromTheMiddle", 4, 8, true, 4, 4, 4, 4 },
        RegionCase { "MoreThanTheRing", 0, 9, false, 0, 0, 0, 0 },
        RegionCase { "OffsetPastTheRing", 8, 1, false, 0, 0, 0, 0 }),
    [](const auto& info) { return std::string(info.param.name); });

struct ReadableCase {
    const char* name;
    uint32_t published;
    uint32_t offset;
    uint32_t readable;
};

class ByteRingReadable : public testing::TestWithParam<ReadableCase> { };

// The consumer reads in one piece up to the published end, or to the end of
// the storage when the end has wrapped behind it.
TEST_P(ByteRingReadable, StopsAtThePublishedEndOrTheWrap)
{
    const ReadableCase& c = GetParam();
    ByteRing ring(ringBytes);
    ring.publish(c.published);
    EXPECT_EQ(ring.readableFrom(c.offset), c.readable);
}

INSTANTIATE_TEST_SUITE_P(Ends, ByteRingReadable,
    testing::Values(ReadableCase { "EmptyAtTheStart", 0, 0, 0 }, ReadableCase { "EmptyInTheMiddle", 5, 5, 0 },
        ReadableCase { "Partial", 6, 2, 4 }, ReadableCase { "EndWrappedBehind", 2, 5, 3 },
        ReadableCase { "AllButOneByte", 7, 0, 7 }, ReadableCase { "AllButOneWrapped", 3, 4, 4 },
        ReadableCase { "PublishedAtTheSizeIsZero", ringBytes, 0, 0 }),
    [](const auto& info) { return std::string(info.param.name); });

struct AppendCase {
    const char* name;
    std::vector<uint32_t> writes; // bytes per write, numbered on from 1
    bool hole; // the last write carries no data
    std::vector<uint8_t> expected;
    uint32_t end;
};

class ByteRingAppend : public testing::TestWithParam<AppendCase> { };

// The producer's copy wraps at the storage's end and publishes where it
// stopped; a write without data (a hole in the stream) leaves zeros.
TEST_P(ByteRingAppend, WrapsAndPublishes)
{
    const AppendCase& c = GetParam();
    ByteRing ring(ringBytes);
    uint8_t next = 1;
    for (size_t w = 0; w < c.writes.size(); ++w) {
        std::vector<uint8_t> data(c.writes[w]);
        std::iota(data.begin(), data.end(), next);
        next = static_cast<uint8_t>(next + c.writes[w]);
        const bool hole = c.hole && w + 1 == c.writes.size();
        ring.append(hole ? nullptr : data.data(), data.size());
    }
    EXPECT_EQ(std::vector<uint8_t>(ring.at(0), ring.at(0) + ringBytes), c.expected);
    EXPECT_EQ(ring.publishedEnd(), c.end);
}

INSTANTIATE_TEST_SUITE_P(Writes, ByteRingAppend,
    testing::Values(AppendCase { "Nothing", {}, false, { 0, 0, 0, 0, 0, 0, 0, 0 }, 0 },
        AppendCase { "Partial", { 3 }, false, { 1, 2, 3, 0, 0, 0, 0, 0 }, 3 },
        AppendCase { "TwoPartials", { 3, 2 }, false, { 1, 2, 3, 4, 5, 0, 0, 0 }, 5 },
        AppendCase { "ExactlyFullWrapsTheEndToZero", { 8 }, false, { 1, 2, 3, 4, 5, 6, 7, 8 }, 0 },
        AppendCase { "WrapsAround", { 6, 4 }, false, { 9, 10, 3, 4, 5, 6, 7, 8 }, 2 },
        AppendCase { "LongerThanTheRingKeepsTheNewest", { 11 }, false, { 9, 10, 11, 4, 5, 6, 7, 8 }, 3 },
        AppendCase { "HoleWrapsAsZeros", { 6, 4 }, true, { 0, 0, 3, 4, 5, 6, 0, 0 }, 2 }),
    [](const auto& info) { return std::string(info.param.name); });

struct RoomCase {
    const char* name;
    uint32_t appended; // bytes the producer wrote in all
    uint32_t consumed; // where the consumer said it has read to
    uint32_t room;
};

class ByteRingRoom : public testing::TestWithParam<RoomCase> { };

// A capture producer may write up to one byte short of what the consumer
// has not read: a ring written full would read as empty, and writing over
// unread bytes would lose them without a word.
TEST_P(ByteRingRoom, EndsOneByteShortOfTheUnread)
{
    const RoomCase& c = GetParam();
    ByteRing ring(ringBytes);
    std::vector<uint8_t> data(c.appended, 1);
    ring.append(data.data(), data.size());
    ring.consume(c.consumed);
    EXPECT_EQ(ring.room(), c.room);
}

INSTANTIATE_TEST_SUITE_P(Consumers, ByteRingRoom,
    testing::Values(RoomCase { "Empty", 0, 0, 7 }, RoomCase { "PartlyUnread", 5, 2, 4 },
        RoomCase { "AllRead", 5, 5, 7 }, RoomCase { "FullButOne", 7, 0, 0 },
        RoomCase { "UnreadAcrossTheWrap", 10, 6, 3 }, RoomCase { "ReadAcrossTheWrap", 10, 1, 6 },
        RoomCase { "ConsumedAtTheSizeIsTheStart", 8, ringBytes, 7 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ByteRing, OffsetsOfUnboundedCountsWrap)
{
    ByteRing ring(ringBytes);
    EXPECT_EQ(ring.offsetOf(0), 0u);
    EXPECT_EQ(ring.offsetOf(13), 5u);
    EXPECT_EQ(ring.offsetOf((uint64_t { 1 } << 40) + 3), 3u) << "past 32 bits of bytes sent";
    EXPECT_EQ(ring.roomFrom(5), 3u);
}

} // namespace
