/*
 * Tests ShapeModel on its own, with no widget, over a fixed 1001 × 101 pixel area. It covers point
 * editing by press, drag, right click, Add and Remove, and the movement flags and range setters.
 * It also covers reading and writing the profile text, a count followed by (x,y) pairs given as
 * positions within the ranges, and the mapping between values and pixels on linear and log axes.
 * Every table row builds a fresh ShapeModel, so no state passes between rows.
 */
#include "controls/shape_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// 1001 × 101 pixels: column = x × 1000 and row = 100 − y × 100 over 0 … 1.
const ShapeRect rect { 0, 0, 1001, 101 };

// Maps a position within 0 … 1 to its pixel, rounding to the nearest: at(0.75, 0.25) gives column
// 750, row 75, and at(0.502, 0.1) gives column 502, row 90.
ShapePixel at(double x, double y)
{
    return { static_cast<int>(std::lround(x * 1000)), static_cast<int>(std::lround(100 - y * 100)) };
}

// Wraps points and ranges into a ShapeCurve, with 0 … 1 on both axes unless given.
ShapeCurve curve(std::vector<ShapePoint> points, double xMin = 0, double xMax = 1, double yMin = 0, double yMax = 1)
{
    return ShapeCurve { std::move(points), xMin, xMax, yMin, yMax };
}

const ShapeCurve three = curve({ { 0, 0 }, { 0.5, 0.5 }, { 1, 1 } });
const ShapeCurve four = curve({ { 0, 0 }, { 0.25, 0.2 }, { 0.5, 0.6 }, { 1, 1 } });

// 500 points crowded at the left, so that the right part has room for a click.
ShapeCurve full()
{
    // ShapeModel::maxPoints − 1 points at x = 0, 0.001, 0.002 … on y = 0, then (1,1), so the count
    // sits exactly at the limit.
    ShapeCurve shape = curve({});
    for (int i = 0; i < ShapeModel::maxPoints - 1; ++i)
        shape.points.push_back({ i * 0.001, 0 });
    shape.points.push_back({ 1, 1 });
    return shape;
}

// One row of the editing table: setup prepares the model, act performs the edit and returns
// whether it reported a change, and the remaining fields are what must hold afterwards. tolerance
// applies to x only; y is always compared within 1e-9.
struct EditCase {
    const char* name;
    std::function<void(ShapeModel&)> setup;
    std::function<bool(ShapeModel&)> act; // whether the event fired
    std::vector<ShapePoint> points; // empty: as after setup
    int point; // current, from 1
    bool event;
    double tolerance = 1e-9;
};

TEST(ShapeModel, EditingTable)
{
    auto none = [](ShapeModel&) {};
    auto set = [](const ShapeCurve& shape) { return [shape](ShapeModel& m) { m.setShape(shape); }; };
    // Sets the shape, then makes the given point current, numbered from 1.
    auto current = [](const ShapeCurve& shape, int number) {
        return [shape, number](ShapeModel& m) {
            m.setShape(shape);
            m.setPoint(number);
        };
    };
    // On the default box, allows x moves and pulls the last point in to x, so the area right of it
    // lies beyond the curve's end.
    auto lastMovedTo = [](double x) {
        return [x](ShapeModel& m) {
            m.setXMove(MoveFlag::CanMove);
            m.setPoint(2);
            m.setX(x);
        };
    };
    // In these rows one spacing is a thousandth of the x range, one pixel column: 0.01 over 0 …
    // 10, 0.001 over 0 … 1. A dragged or inserted point stays at least one spacing from its
    // neighbours, so a drag to column 1200 on 0 … 10 stops at 10 − 0.01 = 9.99, and one to column
    // −300 stops at 0.01.
    const EditCase cases[] = {
        { "a new box holds (0,0) and (1,1)", none, [](ShapeModel&) { return false; }, { { 0, 0 }, { 1, 1 } }, 1,
            false },
        { "default flags: the first point moves in y only", none,
            [](ShapeModel& m) {
                m.setPoint(1);
                // With default flags the first point keeps x = 0 and takes only the new y.
                m.change(0.4, 0.3);
                return false;
            },
            { { 0, 0.3 }, { 1, 1 } }, 1, false },
        { "default flags: the last point moves in y only", none,
            [](ShapeModel& m) {
                m.setPoint(2);
                m.change(0.4, 0.3);
                return false;
            },
            { { 0, 0 }, { 1, 0.3 } }, 2, false },
        { "default flags: the fields cannot move an end's x either", none,
            [](ShapeModel& m) {
                m.setPoint(2);
                // setX is ignored on an end under default flags while setY applies; act returns
                // true if either flag reads wrongly, so false is expected.
                m.setX(0.5);
                m.setY(0.25);
                return m.xMoveable() || !m.yMoveable();
            },
            { { 0, 0 }, { 1, 0.25 } }, 2, false },
        { "a drag past the right neighbour stops one spacing before it",
            set(curve({ { 0, 0 }, { 5, 0.5 }, { 10, 1 } }, 0, 10)),
            [](ShapeModel& m) {
                m.mouseDown(at(0.5, 0.5), rect);
                return m.mouseMove(at(1.2, 0.5), rect);
            },
            { { 0, 0 }, { 9.99, 0.5 }, { 10, 1 } }, 2, true },
        { "a drag past the left neighbour stops one spacing after it",
            set(curve({ { 0, 0 }, { 5, 0.5 }, { 10, 1 } }, 0, 10)),
            [](ShapeModel& m) {
                m.mouseDown(at(0.5, 0.5), rect);
                return m.mouseMove({ -300, 50 }, rect);
            },
            { { 0, 0 }, { 0.01, 0.5 }, { 10, 1 } }, 2, true },
        { "a drag above the top keeps y at its maximum", set(three),
            [](ShapeModel& m) {
                m.mouseDown(at(0.5, 0.5), rect);
                // Row −40 is above the top, so y stops at the maximum 1 while x follows the
                // pointer to column 300, that is 0.3.
                return m.mouseMove({ 300, -40 }, rect);
            },
            { { 0, 0 }, { 0.3, 1 }, { 1, 1 } }, 2, true },
        { "moving without a press drags nothing", set(three),
            [](ShapeModel& m) { return m.mouseMove(at(0.3, 0.3), rect); }, {}, 1, false },
        { "after the release a move drags nothing", set(three),
            [](ShapeModel& m) {
                m.mouseDown(at(0.5, 0.5), rect);
                m.mouseUp();
                // mouseUp ends the drag begun on point 2, so this move returns false and point 2
                // stays current.
                return m.mouseMove(at(0.3, 0.3), rect);
            },
            {}, 2, false },
        { "a press on a point makes it current and adds nothing", set(three),
            [](ShapeModel& m) { return m.mouseDown(at(0.502, 0.1), rect); }, {}, 2, true },
        { "of two points in the pointer's columns the nearer row wins",
            set(curve({ { 0, 0 }, { 0.5, 0.2 }, { 0.502, 0.8 }, { 1, 1 } })),
            [](ShapeModel& m) { return m.mouseDown(at(0.501, 0.7), rect); }, {}, 3, true },
        { "a press between points inserts one there", set(three),
            [](ShapeModel& m) { return m.mouseDown(at(0.75, 0.25), rect); },
            { { 0, 0 }, { 0.5, 0.5 }, { 0.75, 0.25 }, { 1, 1 } }, 3, true },
        { "a press just below the area inserts at the lowest y", set(three),
            [](ShapeModel& m) {
                // Above, at(0.502, 0.1) picks point 2 at column 500 though its row is 40 away;
                // where columns 500 and 502 both hold points, row 30 lies nearer point 3's row 20
                // than point 2's row 80. Row 101 is one below the last row 100 yet still inside
                // the press area, so the new point takes the lowest y, 0, at x 0.25, and becomes
                // point 2.
                return m.mouseDown({ 250, 101 }, rect);
            },
            { { 0, 0 }, { 0.25, 0 }, { 0.5, 0.5 }, { 1, 1 } }, 2, true },
        { "a press beyond the enlarged area does nothing", set(three),
            [](ShapeModel& m) {
                // Row 103 lies outside even the enlarged press area, so nothing is inserted and
                // point 1 stays current.
                return m.mouseDown({ 250, 103 }, rect);
            },
            {}, 1, false },
        { "a press right of a moved-in last point inserts before it, within the neighbours", lastMovedTo(0.6),
            [](ShapeModel& m) { return m.mouseDown(at(0.8, 0.5), rect); }, { { 0, 0 }, { 0.599, 0.5 }, { 0.6, 1 } }, 2,
            true },
        { "no room before a moved-in last point: nothing is inserted nor dragged", lastMovedTo(0.0015),
            [](ShapeModel& m) {
                // In the row before, a press right of the last point at 0.6 inserts at 0.6 − 0.001
                // = 0.599, keeping y 0.5. Here the last point sits at 0.0015, so the gap after
                // (0,0) is under two spacings of 0.001. No inserted point could keep one spacing
                // from both, so the press makes no point and no drag, and the move returns false.
                m.mouseDown(at(0.8, 0.5), rect);
                return m.mouseMove(at(0.3, 0.3), rect);
            },
            {}, 2, false },
        { "with 500 points a press adds nothing and drags nothing", set(full()),
            [](ShapeModel& m) {
                // At the point limit, a press away from every point cannot insert, so there is
                // nothing to drag and point 1 stays current.
                m.mouseDown(at(0.7, 0.5), rect);
                return m.mouseMove(at(0.8, 0.8), rect);
            },
            {}, 1, false },
        { "with 500 points Add adds nothing", set(full()), [](ShapeModel& m) { return m.addPoint(); }, {}, 1, false },
        { "with point editing off a press adds nothing",
            [](ShapeModel& m) {
                m.setShape(three);
                m.setPointEditing(false);
            },
            [](ShapeModel& m) {
                m.mouseDown(at(0.75, 0.25), rect);
                // The || chain still calls all three, since each must return false; none edits the
                // points.
                return m.addPoint() || m.rightClick(at(0.5, 0.5), rect);
            },
            {}, 1, false },
        { "Add with the last point current inserts between the last two", current(three, 3),
            [](ShapeModel& m) { return m.addPoint(); }, { { 0, 0 }, { 0.5, 0.5 }, { 0.75, 0.75 }, { 1, 1 } }, 3, true },
        { "Add inserts after the current point", current(three, 1), [](ShapeModel& m) { return m.addPoint(); },
            { { 0, 0 }, { 0.25, 0.25 }, { 0.5, 0.5 }, { 1, 1 } }, 2, true },
        { "Add refuses a midpoint closer than the spacing", current(curve({ { 0, 0 }, { 0.0015, 0 }, { 1, 1 } }), 1),
            [](ShapeModel& m) { return m.addPoint(); }, {}, 1, false },
        { "Remove deletes an inner current point and steps back", current(four, 3),
            [](ShapeModel& m) { return m.removePoint(); }, { { 0, 0 }, { 0.25, 0.2 }, { 1, 1 } }, 2, true },
        { "Remove keeps the ends", current(four, 4), [](ShapeModel& m) { return m.removePoint() || m.removePoint(); }, {}, 4,
            false },
        { "a right click on an end deletes nothing", set(three),
            [](ShapeModel& m) { return m.rightClick(at(0, 0), rect) || m.rightClick(at(1, 1), rect); }, {}, 1, false },
        { "a right click before the current point deletes it and steps back", current(four, 3),
            [](ShapeModel& m) { return m.rightClick(at(0.25, 0.2), rect); }, { { 0, 0 }, { 0.5, 0.6 }, { 1, 1 } }, 2,
            true },
        { "a right click after the current point is still reported", current(four, 1),
            [](ShapeModel& m) { return m.rightClick(at(0.5, 0.6), rect); }, { { 0, 0 }, { 0.25, 0.2 }, { 1, 1 } }, 1,
            true },
        { "a right click while dragging deletes nothing", set(four),
            [](ShapeModel& m) {
                // Among the rows above, Add takes the midpoint after the current point: (0.75,
                // 0.75) between the last two, made point 3. A midpoint 0.00075 from (0,0) is under
                // the 0.001 spacing, so Add refuses. Remove and right clicks delete inner points
                // only, stepping the current number back when the deleted point came before it.
                // Here the press on point 2 starts a drag, during which the right click deletes
                // nothing.
                m.mouseDown(at(0.25, 0.2), rect);
                return m.rightClick(at(0.5, 0.6), rect);
            },
            {}, 2, false },
        { "a log axis from 20 to 20000 has 632.5 halfway across",
            [](ShapeModel& m) {
                // Log x from 20 to 20000: column 500 of 1000 is the geometric mean √(20 × 20000) ≈
                // 632.46, hence the 0.1 tolerance on x.
                m.setXAxis(Axis::Log);
                m.setXMin(20);
                m.setXMax(20000);
            },
            [](ShapeModel& m) { return m.mouseDown(at(0.5, 0.5), rect); }, { { 20, 0 }, { 632.5, 0.5 }, { 20000, 1 } },
            2, true, 0.1 },
        { "a profile outside 0 … 1 falls back to the default curve", current(four, 4),
            [](ShapeModel& m) { return m.setProfile("3 (0,0)(0.5,2)(1,1)"); }, { { 0, 0 }, { 1, 1 } }, 1, false },
        { "a profile is read into the ranges",
            [](ShapeModel& m) {
                // The profile's positions scale into x 0 … 10 and y −1 … 1, so (0.25, 0.5) reads
                // as (2.5, 0). In the row above, a y of 2 lies outside 0 … 1, so the text is
                // rejected and replaced by the default curve with point 1 current.
                m.setXMax(10);
                m.setYMin(-1);
            },
            [](ShapeModel& m) { return m.setProfile(" 3 (0,0)( 0.25, 0.5)(1,1)"); },
            { { 0, -1 }, { 2.5, 0 }, { 10, 1 } }, 1, true },
        { "setting a range keeps a fixed end on it", none,
            [](ShapeModel& m) {
                // With y fixed, each range change moves the ends along with it: x to −2 and 4, y
                // to −1, while the untouched yMax keeps 1.
                m.setYMove(MoveFlag::Fixed);
                m.setXMin(-2);
                m.setXMax(4);
                m.setYMin(-1);
                return false;
            },
            { { -2, -1 }, { 4, 1 } }, 1, false },
        { "a record whose x goes back takes the previous x",
            set(curve({ { 0, 0 }, { 0.6, 0.5 }, { 0.4, 0.7 }, { 1, 1 } })), [](ShapeModel&) { return false; },
            { { 0, 0 }, { 0.6, 0.5 }, { 0.6, 0.7 }, { 1, 1 } }, 1, false },
        { "an empty record shows the default curve", current(four, 4),
            [](ShapeModel& m) {
                // An empty point list gives the two default ends spanning the new x range 0 … 2;
                // in the row above, setShape lifts an x that goes back, 0.4, to the previous 0.6.
                m.setShape(curve({}, 0, 2));
                return false;
            },
            { { 0, 0 }, { 2, 1 } }, 1, false },
    };
    for (const EditCase& row : cases) {
        SCOPED_TRACE(row.name);
        ShapeModel model;
        row.setup(model);
        // Kept so that a row with an empty points list requires the points to be unchanged.
        std::vector<ShapePoint> before = model.points();
        EXPECT_EQ(row.act(model), row.event);
        const std::vector<ShapePoint>& expected = row.points.empty() ? before : row.points;
        // ASSERT returns from the whole test, so a count mismatch skips the remaining rows rather
        // than reading past the end of points().
        ASSERT_EQ(model.count(), static_cast<int>(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_NEAR(model.points()[i].x, expected[i].x, row.tolerance) << "point " << i + 1;
            EXPECT_NEAR(model.points()[i].y, expected[i].y, 1e-9) << "point " << i + 1;
        }
        EXPECT_EQ(model.currentPoint(), row.point);
    }
}

TEST(ShapeModel, ProfileReadingTable)
{
    struct Row {
        const char* name;
        const char* text;
        bool accepted;
    } rows[] = {
        { "three points", "3 (0,0)(0.5,0.25)(1,1)", true },
        { "equal x is allowed", "3 (0,0)(0.5,0)(0.5,1)", true },
        { "a y above 1", "3 (0,0)(0.5,2)(1,1)", false },
        { "a negative x", "3 (-0.1,0)(0.5,0.5)(1,1)", false },
        { "x going back", "3 (0,0)(0.6,0.5)(0.5,1)", false },
        { "fewer pairs than the count", "3 (0,0)(1,1)", false },
        { "a count below two", "1 (0,0)", false },
        { "a count above 500", "501 (0,0)(1,1)", false },
        { "no count", "(0,0)(1,1)", false },
        { "no pairs", "2", false },
        { "empty", "", false },
        { "a broken pair", "2 (0,0)(1 1)", false },
        { "nan", "2 (0,nan)(1,1)", false },
        { "inf", "2 (0,0)(inf,1)", false },
        { "infinity", "2 (0,0)(1,infinity)", false },
        { "a number too large for a double", "2 (0,0)(1e999,1)", false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ShapeModel model;
        // Each row starts from four points with point 3 current; accepted or not, a read must
        // leave finite points and point 1 current, and a rejected text must leave the default
        // curve.
        model.setShape(four);
        model.setPoint(3);
        EXPECT_EQ(model.setProfile(row.text), row.accepted);
        for (const ShapePoint& point : model.points())
            EXPECT_TRUE(std::isfinite(point.x) && std::isfinite(point.y));
        EXPECT_EQ(model.currentPoint(), 1);
        if (!row.accepted) {
            EXPECT_EQ(model.profile(), "2 (0,0)(1,1)");
        }
    }
}

TEST(ShapeModel, ProfileWritingTable)
{
    // Allows x moves so the last point keeps the given x, as the expected 0.3333 shows.
    auto moved = [](double x, double y) {
        ShapeModel model;
        model.setXMove(MoveFlag::CanMove);
        model.setShape(curve({ { 0, 0 }, { x, y } }));
        return model;
    };
    struct Row {
        const char* name;
        ShapeModel model;
        const char* text;
    } rows[] = {
        { "the default box", ShapeModel(), "2 (0,0)(1,1)" },
        { "four significant digits", moved(1.0 / 3, 2.0 / 3), "2 (0,0)(0.3333,0.6667)" },
        { "exponent form as printf writes it", moved(0.00001, 0.5), "2 (0,0)(1e-05,0.5)" },
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.model.profile(), row.text) << row.name;

    ShapeModel flat;
    flat.setXMin(5);
    flat.setXMax(5);
    flat.setYMin(2);
    flat.setYMax(2);
    EXPECT_EQ(flat.profile(), "2 (0,0)(0,0)") << "empty ranges write 0";
}

// The text must be what printf's "%.4g" gives in the C locale.
TEST(ShapeModel, NumberTextMatchesPrintf)
{
    // The values sit near the four-digit rounding boundary, at very small and subnormal
    // magnitudes, and where %g switches to exponent form.
    const double values[] = { 0, 1, 0.5, 1.0 / 3, 0.99995, 0.999949, 0.12345, 1e-5, 0.000123456, 1e-300, 5e-324, 123456,
        0.1, 0.25, 0.0001 };
    for (double value : values) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.4lg", value);
        EXPECT_EQ(shortNumberText(value), expected) << value;
    }
}

TEST(ShapeModel, ProfileRoundTripKeepsTheCurve)
{
    const ShapeCurve shapes[] = {
        curve({ { 0, 0 }, { 0.1, 0.9 }, { 0.12345, 0.5 }, { 0.5, 0.2 }, { 1, 1 } }),
        curve({ { 0, 1 }, { 3.25, 1.5 }, { 7, 0.25 }, { 12.5, 0 } }, 0, 12.5, 0, 1.5),
        curve({ { 20, -100 }, { 200, -40 }, { 5000, -3 }, { 20000, 0 } }, 20, 20000, -100, 0),
        full(),
    };
    for (const ShapeCurve& shape : shapes) {
        ShapeModel written;
        written.setShape(shape);
        ShapeModel read;
        // The profile stores positions within the ranges, so the reader must be given the same
        // ranges before the text is read.
        read.setXMin(shape.xMin);
        read.setXMax(shape.xMax);
        read.setYMin(shape.yMin);
        read.setYMax(shape.yMax);
        ASSERT_TRUE(read.setProfile(written.profile())) << written.profile();
        ASSERT_EQ(read.count(), written.count());
        for (int i = 0; i < read.count(); ++i) {
            // Four significant digits of the position within the range.
            EXPECT_NEAR(read.points()[i].x, written.points()[i].x, 5e-4 * (shape.xMax - shape.xMin)) << i;
            EXPECT_NEAR(read.points()[i].y, written.points()[i].y, 5e-4 * (shape.yMax - shape.yMin)) << i;
        }
    }
}

TEST(ShapeModel, MappingTable)
{
    // In the rows, 0.2506 on x 0 … 1 falls at column 250.6, rounded to 251, which reads back as
    // 0.251; y 0.5 on −1 … 1 lies three quarters up, at row 25. A log axis whose lowest x is 0 or
    // below maps linearly, and an empty range maps to the left or bottom edge.
    struct Row {
        const char* name;
        Axis axis;
        double xMin, xMax, yMin, yMax;
        ShapePoint point;
        ShapePixel pixel;
        ShapePoint back; // what the pixel maps back to
    } rows[] = {
        { "linear lowest", Axis::Linear, 0, 1, 0, 1, { 0, 0 }, { 0, 100 }, { 0, 0 } },
        { "linear highest", Axis::Linear, 0, 1, 0, 1, { 1, 1 }, { 1000, 0 }, { 1, 1 } },
        { "linear rounds to the nearest pixel", Axis::Linear, 0, 1, -1, 1, { 0.2506, 0.5 }, { 251, 25 },
            { 0.251, 0.5 } },
        { "log halfway", Axis::Log, 20, 20000, 0, 1, { 632.5, 0.5 }, { 500, 50 }, { 632.456, 0.5 } },
        { "log at 0.01 or less is at the left", Axis::Log, 0.001, 10, 0, 1, { 0.005, 0 }, { 0, 100 }, { 0.001, 0 } },
        { "log with a lowest x of 0 is linear", Axis::Log, 0, 100, 0, 1, { 50, 0 }, { 500, 100 }, { 50, 0 } },
        { "log with a negative lowest x is linear", Axis::Log, -100, 100, 0, 1, { 0, 0 }, { 500, 100 }, { 0, 0 } },
        { "empty x range: at the left", Axis::Linear, 5, 5, 0, 1, { 5, 1 }, { 0, 0 }, { 5, 1 } },
        { "empty y range: at the bottom", Axis::Linear, 0, 1, 2, 2, { 0.5, 2 }, { 500, 100 }, { 0.5, 2 } },
        { "empty log range: at the left", Axis::Log, 20, 20, 0, 1, { 20, 0 }, { 0, 100 }, { 20, 0 } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ShapeModel model;
        model.setXAxis(row.axis);
        model.setXMax(row.xMax);
        model.setXMin(row.xMin);
        model.setYMax(row.yMax);
        model.setYMin(row.yMin);
        // Converts both ways: the point to its rounded pixel, then the expected pixel back to a
        // value, which need not equal the original point since the pixel was rounded.
        ShapePixel pixel = model.toPoint(row.point.x, row.point.y, rect);
        EXPECT_EQ(pixel.x, row.pixel.x);
        EXPECT_EQ(pixel.y, row.pixel.y);
        ShapePoint back = model.toShapePoint(row.pixel, rect);
        EXPECT_NEAR(back.x, row.back.x, 1e-3);
        EXPECT_NEAR(back.y, row.back.y, 1e-9);
    }
}

} // namespace
