/*
 * Tests value helpers that hold no widget state: time text and its parser, number text and field
 * checks, rounding and arrow stepping, slider thumb geometry, decibel conversion, and axis step,
 * tick and label placement. Most tests are tables pairing inputs with the exact text or number
 * expected, so each row stands alone.
 */
#include "controls/axis_ticks.h"
#include "controls/number_rules.h"
#include "base/time_text.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct TimeTextCase {
    const char* name;
    double seconds;
    // A negative value counts decimals after the point, −3 giving 1:05.250, and 0 gives none. A
    // positive value is frames per second, so 2.5 s at 75 shows 0.5 × 75 = 37.5, rounded to frame
    // 38, as 2.38/75.
    int decimals;
    TimeTextForm form;
    const char* text;
};

TEST(TimeText, FormsTable)
{
    const TimeTextCase cases[] = {
        { "minutes with milliseconds", 65.25, -3, TimeTextForm::Auto, "1:05.250" },
        { "hours, no fraction", 3725, 0, TimeTextForm::Auto, "01:02:05" },
        { "trim keeps a fraction", 5.5, -2, TimeTextForm::AutoTrim, "5.50" },
        { "trim drops a zero fraction", 5, -2, TimeTextForm::AutoTrim, "5" },
        { "compact-disc frames", 2.5, 75, TimeTextForm::Auto, "2.38/75" },
        { "forced minutes past an hour", 3600, -1, TimeTextForm::Minutes, "60:00.0" },
        { "tiny rounds to zero", 0.00004, -4, TimeTextForm::Auto, "0.0000" },
        { "rounds up into a minute", 59.99996, -4, TimeTextForm::Auto, "1:00.0000" },
        { "negative seconds", -5.25, -2, TimeTextForm::Auto, "-5.25" },
        { "negative below a second shows no sign", -0.5, -1, TimeTextForm::Auto, "0.5" },
        { "negative minutes", -65, 0, TimeTextForm::Auto, "-1:05" },
        { "negative hours: %02d of a negative number", -3725, 0, TimeTextForm::Full, "-1:02:05" },
        { "forced seconds", 125, -1, TimeTextForm::Seconds, "125.0" },
        { "forced full", 5, 0, TimeTextForm::Full, "00:00:05" },
    };
    // 59.99996 with four decimals rounds to 60.0000, which carries into the minute as 1:00.0000;
    // −0.5 shows as 0.5 with no sign, while −5.25 keeps it.
    for (const auto& row : cases)
        EXPECT_EQ(timeText(row.seconds, row.decimals, row.form), row.text) << row.name;
}

// Lengths in frames: enough digits to tell one frame from none, in the
// rulers' forms (an hour reads as hours there and here).
TEST(TimeText, FramesTable)
{
    struct Row {
        const char* name;
        int64_t frames;
        int rate;
        TimeTextForm form;
        const char* text;
    };
    // Digits follow the rate: one frame at 44.1 kHz is about 0.0000227 s, so five decimals give
    // 0.00002 and ten frames give 0.00023. At 8 kHz one frame is 0.000125 s, which takes four
    // decimals, and at 1 kHz three. With no rate, three decimals are used.
    const Row rows[] = {
        { "ten frames at 44.1 kHz", 10, 44100, TimeTextForm::Auto, "0.00023" },
        { "one frame at 44.1 kHz", 1, 44100, TimeTextForm::Auto, "0.00002" },
        { "one frame at 192 kHz", 1, 192000, TimeTextForm::Auto, "0.00001" },
        { "one frame at 8 kHz", 1, 8000, TimeTextForm::Auto, "0.0001" },
        { "one frame at 1 kHz", 1, 1000, TimeTextForm::Auto, "0.001" },
        { "none", 0, 44100, TimeTextForm::Auto, "0.00000" },
        { "a second and a half", 12000, 8000, TimeTextForm::Auto, "1.5000" },
        { "an hour reads as the ruler reads it", 3600LL * 44100, 44100, TimeTextForm::Auto, "01:00:00.00000" },
        { "minutes", 65LL * 8000, 8000, TimeTextForm::Auto, "1:05.0000" },
        { "forced minutes", 3600LL * 8000, 8000, TimeTextForm::Minutes, "60:00.0000" },
        { "trimmed forms keep the digits", 8000, 8000, TimeTextForm::AutoTrim, "1.0000" },
        { "no rate", 10, 0, TimeTextForm::Auto, "0.000" },
    };
    for (const Row& row : rows)
        EXPECT_EQ(framesTimeText(row.frames, row.rate, row.form), row.text) << row.name;
}

struct ParseCase {
    const char* text;
    bool ok;
    double seconds;
    const char* messageStart; // the message's second line
};

TEST(TimeParser, Table)
{
    // 99999 parses but 100000 does not, and five fraction digits pass while six do not: a run of
    // six digits asks for separators. Values after a colon must stay under 60, a field after a
    // colon holds at most two digits, a decimal point may only appear in the last field, and a
    // sign is refused.
    const ParseCase cases[] = {
        { "1:30", true, 90, "" },
        { "90", true, 90, "" },
        { "1.5", true, 1.5, "" },
        { "125:00", true, 7500, "" },
        { "", true, 0, "" },
        { "60", true, 60, "" },
        { "99999", true, 99999, "" },
        { "1:02:03.25", true, 3723.25, "" },
        { ".00001", true, 0.00001, "" },
        { "100:00:00", true, 360000, "" },
        { "100000", false, 0, "Please separate time" },
        { "0:60", false, 0, "A value greater than 59" },
        { "1:75", false, 0, "A value greater than 59" },
        { "1:2:3:4", false, 0, "Too many colons" },
        { "1:123", false, 0, "Only 2 numbers may appear" },
        { "1:30.5.2", false, 0, "Decimal point should only" },
        { "1.2:30", false, 0, "Decimal point should only" },
        { "1:3x", false, 0, "Please enter the time in one of" },
        { "-5", false, 0, "Please enter the time in one of" },
        { "1.123456", false, 0, "Please separate time" },
    };
    for (const auto& row : cases) {
        TimeParse parsed = parseTime(row.text);
        EXPECT_EQ(parsed.ok, row.ok) << row.text;
        if (row.ok) {
            EXPECT_NEAR(parsed.seconds, row.seconds, 1e-9) << row.text;
        } else {
            // rfind from position 0 can match only at the start, so this checks that the message
            // begins with the header line.
            EXPECT_EQ(parsed.message.rfind("entry error.\n", 0), 0u) << row.text;
            EXPECT_NE(parsed.message.find(row.messageStart), std::string::npos) << row.text << ": " << parsed.message;
        }
    }
}

TEST(TimeParser, FreeStandingValuesReadTheFirstWordOnly)
{
    // With the second argument true only the first word is read; false requires the whole text to
    // be a time.
    EXPECT_DOUBLE_EQ(parseTime("1:30 intro", true).seconds, 90);
    EXPECT_FALSE(parseTime("1:30 intro", false).ok);
}

TEST(TimeParser, ReadsBackEveryTimeText)
{
    // Every form at two decimals must parse back within 0.005, half the last digit, including
    // values past an hour.
    for (double seconds : { 0.0, 0.5, 59.25, 61.5, 3599.75, 3600.0, 86399.5 })
        for (TimeTextForm form : { TimeTextForm::Auto, TimeTextForm::Full, TimeTextForm::Minutes, TimeTextForm::Seconds }) {
            TimeParse parsed = parseTime(timeText(seconds, -2, form));
            EXPECT_TRUE(parsed.ok) << seconds;
            EXPECT_NEAR(parsed.seconds, seconds, 0.005) << seconds << " " << static_cast<int>(form);
        }
}

TEST(NumberText, RefusesWhatIsNotAFiniteNumber)
{
    // A leading sign or space is accepted, but trailing space, a comma as decimal point, hex,
    // non-finite spellings in any case and overflow to infinity give no value.
    const std::pair<const char*, std::optional<double>> cases[] = {
        { "12.5", 12.5 },
        { "-3", -3.0 },
        { "+7", 7.0 },
        { " 4", 4.0 },
        { "1e3", 1000.0 },
        { "", {} },
        { "nan", {} },
        { "inf", {} },
        { "-inf", {} },
        { "INF", {} },
        { "NaN", {} },
        { "1e999", {} },
        { "12abc", {} },
        { "1,5", {} },
        { "+-3", {} },
        { "4 ", {} },
        { "0x10", {} },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(textToNumber(text), expected) << '"' << text << '"';
}

TEST(NumberText, PrintfFormsWithoutTheLocale)
{
    // −1 asks for six significant digits with a capital E, as %G writes; other counts are fixed
    // decimals, and −0.125 with none keeps printf's −0.
    EXPECT_EQ(numberText(192000, -1), "192000");
    EXPECT_EQ(numberText(0.5, -1), "0.5");
    EXPECT_EQ(numberText(1e-5, -1), "1E-05");
    EXPECT_EQ(numberText(1234567, -1), "1.23457E+06");
    EXPECT_EQ(numberText(3.14159, 2), "3.14");
    EXPECT_EQ(numberText(-0.125, 0), "-0");
}

struct FieldCase {
    const char* name;
    const char* text;
    double min, max;
    int decimals;
    bool ok;
    double value;
    const char* message;
};

TEST(NumberField, ValidationTable)
{
    const double last = 44100;
    // With decimals d ≥ 0, a value beyond a limit by less than half the last place passes as
    // typed: 192000.4 with none, 1.004 with two. 192001 and 1.006 are clamped to the nearer limit
    // and reported, and with negative decimals any excess is clamped. Blank or invalid text
    // returns the last value, 44100, and the limits print with d decimals.
    const FieldCase cases[] = {
        { "within the tolerance above", "192000.4", 1000, 192000, 0, true, 192000.4, "" },
        { "beyond it, %G range", "192001", 1000, 192000, 0, false, 192000,
            "is not in the range of 1000 to 192000.\nValue has been adjusted." },
        { "below, %G range", "10", 1000, 192000, 0, false, 1000,
            "is not in the range of 1000 to 192000.\nValue has been adjusted." },
        { "two decimals within tolerance", "1.004", 0, 1, 2, true, 1.004, "" },
        { "two decimals beyond", "1.006", 0, 1, 2, false, 1,
            "is not in the range of 0.00 to 1.00.\nValue has been adjusted." },
        { "blank", "", 0, 100, 0, false, last, "is blank.\nPlease enter a number." },
        { "junk", "12q", 0, 100, 0, false, last, "is not a valid number.\nPlease enter a number." },
        { "nan escapes no more", "nan", 0, 100, 0, false, last, "is not a valid number.\nPlease enter a number." },
        { "inf escapes no more", "inf", 0, 100, 0, false, last, "is not a valid number.\nPlease enter a number." },
        { "negative decimals: no tolerance", "100.0001", 0, 100, -1, false, 100,
            "is not in the range of 0 to 100.\nValue has been adjusted." },
    };
    for (const auto& row : cases) {
        FieldCheck check = checkNumberField(row.text, last, row.min, row.max, row.decimals);
        EXPECT_EQ(check.ok, row.ok) << row.name;
        EXPECT_DOUBLE_EQ(check.value, row.value) << row.name;
        EXPECT_EQ(check.message, row.message) << row.name;
    }
    EXPECT_TRUE(checkNumberField("", last, 0, 1, 0).rewrite) << "a blank field shows its last value again";
}

TEST(TimeField, ValidationTable)
{
    struct Row {
        const char* text;
        bool report;
        bool ok;
        double value;
        const char* message;
    } rows[] = {
        { "0:05.5", true, true, 5.5, "" },
        { "10.00004", true, true, 10, "" },
        { "10.0001", true, false, 10, "is not in the range of 1.0000 to 10.0000.\nValue has been adjusted." },
        { "10.0001", false, true, 10.0001, "" },
        { "0.99996", true, true, 1, "" },
        { "0.5", true, false, 1, "is not in the range of 1.0000 to 10.0000.\nValue has been adjusted." },
        { "0:75", true, false, 5,
            "entry error.\nA value greater than 59 is not allowed for minutes or seconds in the "
            "given format." },
    };
    for (const auto& row : rows) {
        // Last value 5, range 1 … 10, four decimals: 10.00004 and 0.99996 lie within half the last
        // place and snap to the limit. 10.0001 is clamped and reported only when report is true,
        // and otherwise passes unchanged. A parse error returns the last value with the parser's
        // message.
        FieldCheck check = checkTimeField(row.text, 5, 1, 10, -4, row.report);
        EXPECT_EQ(check.ok, row.ok) << row.text;
        EXPECT_NEAR(check.value, row.value, 1e-9) << row.text;
        EXPECT_EQ(check.message, row.message) << row.text;
    }
}

TEST(transfer, IntegersRoundHalfUpOnBothSides)
{
    // Halves round toward +∞ on both signs: −1.5 gives −1 while 2.5 gives 3.
    const std::pair<double, int32_t> cases[]
        = { { 1.5, 2 }, { 1.4, 1 }, { -1.4, -1 }, { -1.5, -1 }, { -1.6, -2 }, { 0, 0 }, { 2.5, 3 }, { -0.4, 0 } };
    for (auto [value, expected] : cases)
        EXPECT_EQ(roundToInt(value), expected) << value;
}

TEST(Steps, GoUpAndDownTable)
{
    struct Row {
        double value, step, up, down;
    } rows[] = {
        { 9.95, 1, 11, 9 },
        { 10.05, 1, 11, 9 },
        { 7, 5, 10, 5 },
        { 0, 1, 1, -1 },
        { -3, 1, -2, -4 },
        { -2.5, 1, -2, -3 },
        { -2.95, 1, -2, -4 },
        { -2.05, 1, -1, -3 },
        { 10, 10, 20, 0 },
        { 0.5, 0.1, 0.6, 0.4 },
    };
    // In these rows a value within 0.05 of a multiple counts as on it, so 9.95 and 10.05 both step
    // to 11 and 9, as 10 would; −2.5, midway, goes to −2 and −3.
    for (const auto& row : rows) {
        EXPECT_NEAR(goUp(row.value, row.step), row.up, 1e-9) << "up from " << row.value;
        EXPECT_NEAR(goDown(row.value, row.step), row.down, 1e-9) << "down from " << row.value;
    }
}

TEST(Steps, ArrowButtonsSnapToTheLineStepAndDoNotStickBelowZero)
{
    struct Row {
        double value, line, up, down;
    } rows[] = {
        { 7, 5, 10, 0 },
        { 44150, 100, 44200, 44000 },
        { 0, 1, 1, -1 },
        { -10, 5, -5, -15 },
        { -7, 5, -5, -15 },
        { -0.5, 1, 0, -2 },
    };
    // Up goes to the next multiple of the line step; down goes one step below the multiple at or
    // under the value, so 7 with 5 gives 0, 44150 with 100 gives 44000, and −0.5 with 1 gives −2.
    for (const auto& row : rows) {
        EXPECT_DOUBLE_EQ(buddyStep(row.value, row.line, true), row.up) << row.value;
        EXPECT_DOUBLE_EQ(buddyStep(row.value, row.line, false), row.down) << row.value;
    }
    // Pressing down repeatedly keeps moving.
    double value = 0;
    // From 0 each press goes a full step further down, so five presses reach −25.
    for (int i = 0; i < 5; ++i)
        value = buddyStep(value, 5, false);
    EXPECT_DOUBLE_EQ(value, -25);
}

TEST(SliderGeometry, MapsTheThumbTravel)
{
    // 60 × 16 client: inner 58 × 14 at (1, 1); travel 1 + 21 = 22 to 59 − 21 = 38.
    SliderGeometry slider = SliderGeometry::ofClient(60, 16, 0, 100);
    // Travel 22 … 38 spans 0 … 100, so column 30 is 50, and columns outside the travel clamp to
    // the ends.
    EXPECT_DOUBLE_EQ(slider.toPosition(22), 0);
    EXPECT_DOUBLE_EQ(slider.toPosition(38), 100);
    EXPECT_DOUBLE_EQ(slider.toPosition(30), 50);
    EXPECT_DOUBLE_EQ(slider.toPosition(0), 0);
    EXPECT_DOUBLE_EQ(slider.toPosition(100), 100);
    EXPECT_EQ(slider.toScreen(50), 30);
    EXPECT_EQ(slider.toScreen(0), 22);
    EXPECT_EQ(slider.region(3, 5, 50), 2);
    EXPECT_EQ(slider.region(56, 5, 50), 1);
    EXPECT_EQ(slider.region(30, 5, 50), 4);
    EXPECT_EQ(slider.region(18, 5, 50), 3);
    EXPECT_EQ(slider.region(30, 0, 50), 0);
    // No travel (too narrow) and equal limits map without dividing by zero.
    SliderGeometry narrow = SliderGeometry::ofClient(20, 16, 0, 100);
    EXPECT_DOUBLE_EQ(narrow.toPosition(10), 0);
    SliderGeometry flat = SliderGeometry::ofClient(60, 16, 5, 5);
    EXPECT_EQ(flat.toScreen(5), 22);
}

TEST(Volume, DecibelsAndGain)
{
    // Gain is 10^(dB / 20): −6.02 dB halves it, and a gain of 0 gives −200 dB rather than −∞.
    EXPECT_NEAR(decibelsToGain(-6.02), 0.5, 1e-3);
    EXPECT_DOUBLE_EQ(gainToDecibels(0), -200);
    EXPECT_NEAR(gainToDecibels(2), 6.0206, 1e-4);
}

TEST(Axis, StepIsTheFirstWhoseSpacingExceedsTheLabel)
{
    struct Row {
        const char* name;
        double min, max;
        int length;
        double charWidth;
        double major;
        int minor;
        int decimals;
    } rows[] = {
        // 0..100 over 200 px, ch 5: w = 5 × (3 + 0 + 0 + 1) + 1 = 21 for steps ≥ 1; step 10 spaces 20,
        // step 20 spaces 40 > 21 → 20, minor 10 (spacing ≥ 20).
        { "integers", 0, 100, 200, 5, 20, 10, 0 },
        // 0..1 over 100 px: step 0.2 needs 5 × (1 + 1 + 1 + 1) + 1 = 21 and spaces 20; 0.5 spaces 50.
        { "fractions", 0, 1, 100, 5, 0.5, 5, 1 },
        // -60..0: digits 2 + 1 for the sign, w = 21; step 2 spaces 10 px, step 5 spaces 25.
        { "negative", -60, 0, 300, 5, 5, 5, 0 },
        // major spacing under 20 px divides into 2: 0..1000 over 100 px, step 200 spaces 20,
        // w = 5 × 5 + 1 = 26, so 500 (5-step: 5 minor).
        { "five step", 0, 1000, 100, 5, 500, 5, 0 },
    };
    for (const auto& row : rows) {
        // numericAxisStep returns whether it found a step, so each row must yield one.
        AxisStep step;
        ASSERT_TRUE(numericAxisStep(row.min, row.max, row.length, row.charWidth, false, step)) << row.name;
        EXPECT_DOUBLE_EQ(step.major, row.major) << row.name;
        EXPECT_EQ(step.minorDivisions, row.minor) << row.name;
        EXPECT_EQ(step.decimals, row.decimals) << row.name;
    }
}

TEST(Axis, EmptyRangesAndAxesHaveNoTicks)
{
    AxisStep step;
    // An empty range or an axis of length 0 gives no step, and an empty range gives no ticks.
    EXPECT_FALSE(numericAxisStep(5, 5, 100, 5, false, step));
    EXPECT_FALSE(numericAxisStep(0, 1, 0, 5, false, step));
    EXPECT_FALSE(timeAxisStep(3, 3, 100, 5, step));
    EXPECT_TRUE(axisTicks(3, 3, step, true).empty());
}

TEST(Axis, TicksLandOnMultiplesAndLabelTheMajorOnes)
{
    AxisStep step;
    ASSERT_TRUE(numericAxisStep(0, 100, 200, 5, false, step));
    auto ticks = axisTicks(0, 100, step, false);
    // A major step of 20 split into 10 gives ticks every 2 from 0 to 100, 51 in all; only every
    // tenth tick, a major one, carries a label, so index 10 reads 20 and index 11 has none.
    ASSERT_EQ(ticks.size(), 51u); // every 2 from 0 to 100
    EXPECT_EQ(ticks.front().label, "0");
    EXPECT_EQ(ticks[10].label, "20");
    EXPECT_TRUE(ticks[11].label.empty());
    ASSERT_TRUE(timeAxisStep(0, 150, 400, 5, step));
    // Times are labelled as minutes and seconds, so a 150 s span shows 1:00.
    auto times = axisTicks(0, 150, step, true);
    bool sawMinute = false;
    for (const auto& tick : times)
        sawMinute |= tick.label == "1:00";
    EXPECT_TRUE(sawMinute) << "a 150 s axis labels a whole minute";
}

// Labels are centred on their ticks, moved inside at the ends, and left
// out when they would come within the gap of one already placed; the two
// ends are placed first.
TEST(Axis, LabelsArePlacedWithoutTouching)
{
    struct Row {
        const char* name;
        std::vector<AxisLabel> labels;
        int length;
        std::vector<int> lefts;
    };
    // Each label is a tick and a width, and −1 marks a label left out. With a gap of 4, {100, 20}
    // centred starts at 90, and {199, 20} is moved inside to start at 180. In the second row the
    // ends at 0 and 170 are placed first, so the label at 20, spanning 5 … 35, overlaps and is
    // dropped.
    const Row rows[] = {
        { "room for all", { { 0, 20 }, { 100, 20 }, { 199, 20 } }, 200, { 0, 90, 180 } },
        { "the ends pushed onto their neighbours", { { 0, 30 }, { 20, 30 }, { 180, 30 }, { 199, 30 } }, 200,
            { 0, -1, -1, 170 } },
        { "a middle label too close to both", { { 0, 20 }, { 30, 20 }, { 60, 20 } }, 60, { 0, -1, 40 } },
        { "wider than the axis", { { 50, 120 } }, 100, { -1 } },
        { "none", {}, 100, {} },
    };
    for (const Row& row : rows)
        EXPECT_EQ(placeAxisLabels(row.labels, row.length, 4), row.lefts) << row.name;
}

} // namespace
