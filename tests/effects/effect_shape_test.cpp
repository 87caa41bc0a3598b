/*
 * Checks the shape record's stored form and the cursor that samples it. Block is both the writer
 * and the reader of a settings block held in memory, so bytes laid down by put or by a record's
 * write can be read back by read, with at showing how far reading has got. The record tests cover
 * the cap on the point count, the ordering and clamping of points, the refusal of bad or short
 * blocks without any change, and reading exactly the bytes that were stored. The cursor tests
 * cover interpolation, steps and holding the last point's value.
 */
#include "effects/effect_shape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A settings block in memory, read back the way the store would.
struct Block : Obase::ConfigWrite, Obase::ConfigRead {
    // Bytes in the order they were written; reads take them from the front.
    std::vector<unsigned char> bytes;
    // Offset of the next unread byte; tests compare it with the block size to see how much read
    // consumed.
    size_t at = 0;
    // Strings are refused; only raw data passes through this block.
    bool writeString(const char*) override { return false; }
    bool writeData(const void* data, int count) override
    {
        auto* from = static_cast<const unsigned char*>(data);
        bytes.insert(bytes.end(), from, from + count);
        return true;
    }
    bool readString(char*, int) override { return false; }
    bool readData(void* data, int count) override
    {
        // A read asking for more than remains fails without moving at, so a short block shows up
        // as a failed read rather than bytes taken from past the end. at only grows by successful
        // reads, so the subtraction never wraps.
        if (bytes.size() - at < static_cast<size_t>(count))
            return false;
        std::memcpy(data, bytes.data() + at, count);
        at += count;
        return true;
    }
    template <typename T>
    void put(T value)
    {
        // Writes the value's raw bytes in host order; put<int32_t> keeps the count field at 4
        // bytes.
        writeData(&value, sizeof value);
    }
};

} // namespace

TEST(ShapeRecord, ReadingCutsTheCountAndKeepsXFromGoingBack)
{
    Block block;
    block.put<int32_t>(600);
    for (int i = 0; i < 600; ++i) {
        block.put(i == 10 ? 0.001 : i / 600.0);
        block.put(i % 2 ? 5.0 : -5.0);
    }
    // flat gives the record the x span 0 to 2 and the y range 0.25 to 2.0 that the x and y checks
    // below rely on.
    ShapeRecord shape = ShapeRecord::flat(0, 2, 1.0, 0.25, 2.0);
    ASSERT_TRUE(shape.read(block, false));
    // 600 points are stored and 500 are kept.
    EXPECT_EQ(shape.count, 500);
    // Point 10's x of 0.001 lies before point 9's x of 9/600 = 0.015, so it is raised to point 9's
    // x.
    EXPECT_DOUBLE_EQ(shape.points[10].x, shape.points[9].x) << "a point before its predecessor takes its x";
    // The stored x 11/600 is scaled by the record's span of 2, giving 22/600, about 0.0367.
    EXPECT_DOUBLE_EQ(shape.points[11].x, 2 * 11 / 600.0);
    // Stored y alternates -5 and 5, so point 0 is lifted to 0.25 and point 1 lowered to 2.0.
    EXPECT_EQ(shape.points[0].y, 0.25) << "raw y is held to the range";
    EXPECT_EQ(shape.points[1].y, 2.0);
}

// The fields stored after a shape must be read where they are, whatever the
// shape's count; a count that the block cannot hold is refused.
TEST(ShapeRecord, ReadingEndsAfterTheStoredPoints)
{
    // Written after the points; finding it at the next read proves read stopped exactly at the end
    // of the stored points.
    const double marker = 12345.5;
    struct Case {
        int32_t count; // stored count
        int32_t points; // points actually in the block
        bool reads;
        int32_t kept;
    } cases[] = {
        { 2, 2, true, 2 },
        { 500, 500, true, 500 },
        { 501, 501, true, 500 },
        { 600, 600, true, 500 },
        { 600, 599, false, 2 },
        { 1000, 600, false, 2 },
        { 2147483647, 600, false, 2 },
        { 2147483647, 0, false, 2 },
    };
    // Rows whose block holds fewer points than the count must fail and leave flat's count of 2.
    // For 2147483647 the points would need about 16 × 2^31 bytes, more than 32 bits can count.
    for (const Case& c : cases) {
        Block block;
        block.put<int32_t>(c.count);
        for (int i = 0; i < c.points; ++i) {
            block.put(i / double(c.points));
            block.put(0.5);
        }
        block.put(marker);
        ShapeRecord shape = ShapeRecord::flat(0, 1, 1.0, 0.0, 2.0);
        EXPECT_EQ(shape.read(block, false), c.reads) << c.count;
        EXPECT_EQ(shape.count, c.kept) << c.count;
        if (!c.reads)
            continue;
        // 4 count bytes, then 16 bytes (two doubles) per stored point: 9604 for 600 points,
        // although only 500 are kept, so the surplus is skipped rather than left for the next
        // field.
        EXPECT_EQ(block.at, 4 + 16 * size_t(c.points)) << c.count;
        double next = 0;
        ASSERT_TRUE(block.readData(&next, 8)) << c.count;
        EXPECT_EQ(next, marker) << "the field after the shape, count " << c.count;
    }
}

TEST(ShapeRecord, RoundTripsThroughTheStoredFormAndAShortBlockChangesNothing)
{
    // Three points result: flat's two end points with (2.5, 1.25) placed between them, inside the
    // span 1..3 and the range 0..1.5.
    ShapeRecord shape = ShapeRecord::flat(1.0, 3.0, 0.5, 0.0, 1.5);
    shape.points[2] = shape.points[1];
    shape.points[1] = {2.5, 1.25};
    shape.count = 3;
    Block block;
    ASSERT_TRUE(shape.write(block, true));
    // 52 bytes: the 4-byte count plus 3 × 16.
    EXPECT_EQ(block.bytes.size(), 4u + 3 * 16);
    // The reading record has the same span, so x values come back as written.
    ShapeRecord back = ShapeRecord::flat(1.0, 3.0, 1.0, 0.0, 1.5);
    ASSERT_TRUE(back.read(block, true));
    ASSERT_EQ(back.count, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(back.points[i].x, shape.points[i].x) << i;
        EXPECT_DOUBLE_EQ(back.points[i].y, shape.points[i].y) << i;
    }
    // Dropping one byte leaves the third point's y short, so the read below must fail.
    block.bytes.resize(block.bytes.size() - 1);
    block.at = 0;
    ShapeRecord untouched = ShapeRecord::flat(1.0, 3.0, 1.0, 0.0, 1.5);
    EXPECT_FALSE(untouched.read(block, true));
    // The failed read leaves the flat record intact: count 2 and y 1.0.
    EXPECT_EQ(untouched.count, 2);
    EXPECT_EQ(untouched.points[0].y, 1.0);
}

TEST(ShapeCursor, FollowsTheSegmentsAndHoldsTheLastPointAfterIt)
{
    // Points 1 to 3 are set below; point 0 comes from flat and gives the value 0 at t = 0.
    ShapeRecord shape = ShapeRecord::flat(0, 4, 0, -1, 1);
    shape.points[1] = {2.0, 1.0};
    shape.points[2] = {2.0, -1.0}; // a step: two points at one time
    shape.points[3] = {4.0, 0.0};
    shape.count = 4;
    ShapeCursor cursor;
    // restart puts the cursor at the first segment; the one cursor is then asked for increasing t.
    cursor.restart();
    // Worked values: t = 1 is halfway from (0, 0) to (2, 1), giving 0.5. At t = 2 the step gives
    // the later point's -1. t = 3 is halfway from (2, -1) to (4, 0), giving -0.5. From t = 4 on
    // the value holds at 0.
    struct Case {
        double t, value;
    } cases[] = { { 0.0, 0.0 }, { 1.0, 0.5 }, { 1.999, 0.9995 }, { 2.0, -1.0 }, { 3.0, -0.5 }, { 3.999, -0.0005 },
        { 4.0, 0.0 }, { 9.0, 0.0 } };
    for (const Case& c : cases) {
        double value = cursor.valueAt(shape, c.t);
        // The step's segment has zero width, and interpolating across it would divide by zero;
        // isfinite catches a NaN or infinity from that.
        EXPECT_TRUE(std::isfinite(value)) << c.t;
        EXPECT_NEAR(value, c.value, 1e-12) << c.t;
    }
}

// After the last point the curve keeps that point's value, whatever it is:
// a pan curve ending in the middle stays in the middle, not full left.
TEST(ShapeCursor, PastTheLastPointTheValueIsThatPointsY)
{
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> points;
        double t, value;
    } cases[] = {
        { "pan ending centred", { { 0, -1 }, { 1, 0 } }, 1.5, 0.0 },
        { "pan ending right", { { 0, 0 }, { 1, -1 } }, 1e9, -1.0 },
        { "volume ending at half", { { 0, 1 }, { 0.5, 0.5 } }, 0.75, 0.5 },
        { "one point", { { 0.25, 0.3 } }, 2.0, 0.3 },
    };
    for (const Case& c : cases) {
        // Built by hand, so only count and the points set below matter.
        ShapeRecord shape;
        shape.count = static_cast<int32_t>(c.points.size());
        for (size_t i = 0; i < c.points.size(); ++i)
            shape.points[i] = { c.points[i].first, c.points[i].second };
        // Beyond count lies what an earlier, longer shape left behind.
        shape.points[c.points.size()] = { c.t, 1.0 };
        ShapeCursor cursor;
        cursor.restart();
        // 1.0 here would mean the cursor used the leftover point past count. The second call at t
        // + 1 checks that the hold lasts.
        EXPECT_DOUBLE_EQ(cursor.valueAt(shape, c.t), c.value) << c.name;
        EXPECT_DOUBLE_EQ(cursor.valueAt(shape, c.t + 1), c.value) << c.name;
    }
}

TEST(ShapeRecord, BlocksWithoutTwoPointsOrWithCoordinatesThatAreNoNumbersAreRefused)
{
    const double nan = std::nan("");
    struct Case {
        const char* name;
        int32_t count;
        std::vector<double> values;
    } cases[] = {
        { "no points", 0, {} },
        { "one point", 1, { 0.5, 0.5 } },
        { "negative count", -3, {} },
        { "NaN x", 2, { 0.0, 0.5, nan, 0.5 } },
        { "NaN y", 2, { 0.0, nan, 1.0, 0.5 } },
        { "infinite y", 2, { 0.0, 0.5, 1.0, HUGE_VAL } },
    };
    // Each block is the count and then raw doubles. "negative count" and "no points" carry no
    // points at all, so only the count can cause the refusal.
    for (const Case& c : cases) {
        Block block;
        block.put<int32_t>(c.count);
        for (double value : c.values)
            block.put(value);
        // flat's y of 0.25 lets the last check show that point 1 was not overwritten by a refused
        // block. HUGE_VAL above is positive infinity.
        ShapeRecord shape = ShapeRecord::flat(0, 1, 0.25, 0.0, 1.0);
        EXPECT_FALSE(shape.read(block, false)) << c.name;
        EXPECT_EQ(shape.count, 2) << c.name;
        EXPECT_EQ(shape.points[1].y, 0.25) << c.name;
    }
}
