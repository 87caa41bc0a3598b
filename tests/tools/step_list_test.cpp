/*
 * Tests turning command-line arguments into a list of edit steps, and that list's stored form. The
 * parse helper feeds every argument to one StepParser and keeps either its steps or the first
 * refusal. The tests then check the start position bytes a selection stores, the refusal messages,
 * and a round trip through storedStepOf and batchStepFrom for every kind of step. They also check
 * that altered stored records are refused and what text each step's description shows.
 */
#include "tools/step_list.h"
#include "tools/step_parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

// Holds either the parsed steps or the first refusal, never both: on a refusal the steps stay
// empty.
struct Parsed {
    StepList steps;
    std::string failure; // empty when every argument was a step
};

// Takes the arguments by value so the char pointers handed to the parser point into strings that
// live until parsing ends.
Parsed parse(std::vector<std::string> arguments)
{
    // The vector is not resized after this, so these pointers stay valid through the loop.
    std::vector<char*> pointers;
    for (std::string& argument : arguments)
        pointers.push_back(argument.data());
    StepParser parser;
    Parsed parsed;
    int count = static_cast<int>(pointers.size());
    for (int at = 0; at < count; ++at) {
        // The parser sees the whole array and the current index, so a flag can read the values
        // that follow it.
        StepParser::Outcome outcome = parser.take(count, pointers.data(), at);
        if (outcome == StepParser::Outcome::Failed) {
            parsed.failure = parser.failure();
            return parsed;
        }
        // A flag the parser does not know, such as "--jobs", gives "not a step: --jobs", as the
        // last refusal case expects.
        if (outcome == StepParser::Outcome::NotAStep) {
            parsed.failure = "not a step: " + arguments[static_cast<size_t>(at)];
            return parsed;
        }
    }
    // Steps are copied out only after every argument was accepted.
    parsed.steps = parser.steps();
    return parsed;
}

// A selection's stored bytes: the unit and value of its start and end.
struct StoredPosition {
    // The unit code the cases expect: 0 seconds, 1 percentage, 2 frames.
    uint8_t unit;
    double value;
    int32_t origin;
};

// A position takes 13 bytes from at: a unit byte, then an 8-byte value at at+1 and a 4-byte origin
// at at+9. memcpy reads these unaligned fields, and the record must hold at least at+13 bytes,
// since nothing checks its length.
StoredPosition storedPosition(const std::vector<uint8_t>& record, size_t at)
{
    StoredPosition position;
    position.unit = record[at];
    std::memcpy(&position.value, record.data() + at + 1, sizeof position.value);
    std::memcpy(&position.origin, record.data() + at + 9, sizeof position.origin);
    return position;
}

// Every position form, as a selection step stores it: the form is kept, so
// that a stored list names the same places in files of every rate.
TEST(StepParser, PositionsKeepTheirForm)
{
    // Only the start position varies, and the end is always "0". Seconds and frames back from the
    // end keep a positive value with the FromEnd origin. A percentage back from the end is stored
    // from the beginning instead, so "-20%" becomes 100 - 20 = 80.
    struct Case {
        const char* name;
        const char* typed;
        uint8_t unit;
        double value;
        int32_t origin;
    } cases[] = {
        { "seconds", "1.5", 0, 1.5, PositionSpec::FromBeginning },
        { "a percentage", "10%", 1, 10, PositionSpec::FromBeginning },
        { "frames", "4410s", 2, 4410, PositionSpec::FromBeginning },
        { "seconds back from the end", "-2.5", 0, 2.5, PositionSpec::FromEnd },
        { "frames back from the end", "-1000s", 2, 1000, PositionSpec::FromEnd },
        { "a percentage back from the end", "-20%", 1, 80, PositionSpec::FromBeginning },
        { "a plus sign", "+3", 0, 3, PositionSpec::FromBeginning },
    };
    for (const Case& c : cases) {
        Parsed parsed = parse({ "--select", c.typed, "0" });
        ASSERT_EQ(parsed.failure, "") << c.name;
        ASSERT_EQ(parsed.steps.size(), 1u) << c.name;
        // The start position's bytes begin at offset 8 of the selection's record.
        StoredPosition start = storedPosition(parsed.steps[0].edit->record(), 8);
        EXPECT_EQ(start.unit, c.unit) << c.name;
        EXPECT_EQ(start.value, c.value) << c.name;
        EXPECT_EQ(start.origin, c.origin) << c.name;
    }
}

// Each refusal names the flag and what it takes, or the flag it must follow.
TEST(StepParser, RefusalsSayWhatTheFlagTakes)
{
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string failure;
    } cases[] = {
        { "a position of nothing", { "--select", "1x", "2" },
            "--select takes two positions: seconds, N% or Ns frames" },
        { "a negative frame count twice", { "--select", "--1s", "2" },
            "--select takes two positions: seconds, N% or Ns frames" },
        { "a selection without its end", { "--select", "1" }, "--select needs an end" },
        { "negative silence", { "--insert-silence", "-1" }, "--insert-silence needs a number" },
        { "a preset before an effect", { "--preset", "x" }, "--preset follows --effect" },
        { "a field after a chain", { "--chain", "c", "--set", "volume=1" }, "--set follows --effect" },
        { "a field of no effect of ours", { "--effect", "Gain <Other>", "--set", "gain=1" },
            "Gain <Other> has no named settings" },
        { "a value before a formula", { "--let", "f=1" }, "--let follows --expression" },
        { "a value the formula lacks", { "--expression", "x", "--let", "z=1" },
            "--let takes n, t, f, x or y = a number, as f=440" },
        { "a channel of none", { "--expression", "x", "--only", "both" }, "--only takes left or right" },
        { "a crossfade of no length", { "--crossfade", "0" }, "--crossfade needs a length in seconds" },
        { "curves without a crossfade", { "--curves", "1,1" }, "--curves follows --crossfade" },
        { "a curve of none", { "--crossfade", "1", "--curves", "1,3" },
            "--curves takes OUT,IN: 0 none, 1 linear, 2 logarithmic" },
        { "a flag of no step", { "--jobs", "2" }, "not a step: --jobs" },
    };
    // Only the failure text is compared, not the steps.
    for (const Case& c : cases)
        EXPECT_EQ(parse(c.arguments).failure, c.failure) << c.name;
}

// A list of every kind, stored and read back, stores the same again: the
// stored form keeps everything typed.
TEST(StepList, EveryKindOfStepReadsBackAsStored)
{
    // Gives 8 steps: select, copy, mix, insert-silence, effect, chain, expression and crossfade.
    // --preset and --set join the effect, --let and --only join the expression, and --at-end and
    // --curves join the crossfade.
    Parsed parsed = parse({ "--select", "4410s", "-10%", "--copy", "--mix", "-6", "--insert-silence", "0.25",
        "--effect", "Громкость", "--preset", "Тише", "--set", "volume=0.5", "--chain", "Мастеринг", "--expression",
        "sin(2*pi*f*t)*x", "--let", "f=440", "--let", "x=0.125", "--let", "t=2", "--only", "right", "--crossfade",
        "0.75", "--at-end", "--curves", "2,0" });
    ASSERT_EQ(parsed.failure, "");
    ASSERT_EQ(parsed.steps.size(), 8u);
    // Stores each step, reads it back, then stores it again. The stored forms are compared field
    // by field, because the steps themselves are compared only by kind and caption.
    for (const BatchStep& step : parsed.steps) {
        StoredBatchStep stored = storedStepOf(step);
        std::optional<BatchStep> back = batchStepFrom(stored);
        ASSERT_TRUE(back) << step.caption;
        EXPECT_EQ(back->kind, step.kind) << step.caption;
        EXPECT_EQ(back->caption, step.caption) << step.caption;
        StoredBatchStep again = storedStepOf(*back);
        EXPECT_EQ(again.kind, stored.kind) << step.caption;
        EXPECT_EQ(again.preset, stored.preset) << step.caption;
        EXPECT_EQ(again.record, stored.record) << step.caption;
        EXPECT_EQ(again.settings, stored.settings) << step.caption;
    }
    // steps[4] is the effect, whose --set value is kept as typed text.
    EXPECT_EQ(storedStepOf(parsed.steps[4]).settings, std::vector<std::string> { "volume=0.5" });
    std::optional<BatchStep> evaluation = batchStepFrom(storedStepOf(parsed.steps[6]));
    ASSERT_TRUE(evaluation && evaluation->formula);
    const BatchStep::Formula& formula = *evaluation->formula;
    EXPECT_EQ(formula.text, "sin(2*pi*f*t)*x");
    EXPECT_EQ(formula.variables.f, 440);
    EXPECT_EQ(formula.variables.x, 0.125);
    EXPECT_EQ(formula.variables.t, 2);
    // Set because --let gave t a value.
    EXPECT_TRUE(formula.timeGiven);
    EXPECT_EQ(formula.channels, BatchStep::Channels::Right);
    std::optional<BatchStep> crossfade = batchStepFrom(storedStepOf(parsed.steps[7]));
    ASSERT_TRUE(crossfade && crossfade->fade);
    const BatchStep::Fade& fade = *crossfade->fade;
    EXPECT_EQ(fade.seconds, 0.75);
    // "--curves 2,0" is OUT then IN: fade-out curve 2, fade-in curve 0.
    EXPECT_EQ(fade.fadeOutCurve, 2);
    EXPECT_EQ(fade.fadeInCurve, 0);
    EXPECT_TRUE(fade.atEnd);
}

// Stored lists come from a file anyone can edit: a record or field no
// command line or dialog writes is refused, never run.
TEST(StepList, ImpossibleStoredStepsAreRefused)
{
    // Three steps: the expression with its --only, the crossfade and the effect.
    Parsed parsed = parse({ "--expression", "x", "--only", "left", "--crossfade", "1", "--effect", "Громкость" });
    ASSERT_EQ(parsed.failure, "");
    StoredBatchStep formula = storedStepOf(parsed.steps[0]);
    StoredBatchStep crossfade = storedStepOf(parsed.steps[1]);
    StoredBatchStep effect = storedStepOf(parsed.steps[2]);
    // Takes the stored step by value, so each case alters its own copy and the originals stay as
    // written.
    auto changed = [](StoredBatchStep stored, size_t at, std::vector<uint8_t> bytes) {
        std::memcpy(stored.record.data() + at, bytes.data(), bytes.size());
        return stored;
    };
    auto withSettings = [](StoredBatchStep stored, std::vector<std::string> settings) {
        stored.settings = std::move(settings);
        return stored;
    };
    auto shortened = [](StoredBatchStep stored) {
        stored.record.pop_back();
        return stored;
    };
    // An effect whose settings the parser refuses, with a field that fits none of ours.
    StoredBatchStep other = effect;
    other.caption = "Gain <Other>";
    // The NaN's bytes go over the formula's value at offset 16.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<uint8_t> nanBytes(sizeof nan);
    std::memcpy(nanBytes.data(), &nan, sizeof nan);
    struct Case {
        const char* name;
        StoredBatchStep stored;
        bool accepted;
    } cases[] = {
        { "a formula as written", formula, true },
        { "a formula's channel of 3", changed(formula, 49, { 3, 0, 0, 0 }), false },
        { "a formula's t-given flag of 2", changed(formula, 48, { 2 }), false },
        { "a formula's value that is no number", changed(formula, 16, nanBytes), false },
        { "a formula's size that is not its own", changed(formula, 4, { 99, 0, 0, 0 }), false },
        { "a formula without its text", shortened(formula), false },
        { "a crossfade as written", crossfade, true },
        { "a crossfade curve of 3", changed(crossfade, 16, { 3, 0, 0, 0 }), false },
        { "a crossfade of no length", changed(crossfade, 8, std::vector<uint8_t>(8, 0)), false },
        { "a crossfade's at-end flag of 2", changed(crossfade, 24, { 2 }), false },
        { "a crossfade a byte short", shortened(crossfade), false },
        { "an effect's field", withSettings(effect, { "volume=0.5" }), true },
        { "an effect's field it lacks", withSettings(effect, { "bogus=1" }), false },
        { "an effect's field that is no assignment", withSettings(effect, { "volume" }), false },
        { "fields of an effect not ours", withSettings(other, { "gain=1" }), false },
    };
    // Accepted means batchStepFrom returns a step.
    for (const Case& c : cases)
        EXPECT_EQ(batchStepFrom(c.stored).has_value(), c.accepted) << c.name;
}

// A selection's positions in seconds read as the editor's time text.
TEST(StepList, SelectionPositionsReadAsTimes)
{
    // The first flag of a PositionSpec marks a percentage and the fourth marks frames, as the
    // expected texts show.
    struct Case {
        PositionSpec position;
        const char* text;
    } cases[] = {
        { { false, 0.0, PositionSpec::FromBeginning }, "0.000" },
        { { false, 1.0, PositionSpec::FromEnd }, "T-1.000" },
        { { false, 59.9996, PositionSpec::FromBeginning }, "1:00.000" },
        { { false, 90.5, PositionSpec::FromBeginning }, "1:30.500" },
        { { false, 3725.25, PositionSpec::FromSelectionStart }, "|+01:02:05.250" },
        { { true, 12.5, PositionSpec::FromBeginning }, "12.5%" },
        { { false, 4410, PositionSpec::FromBeginning, true }, "4410s" },
    };
    for (const Case& c : cases) {
        // A start of 0% makes every description begin "[0.0%] - [".
        const PositionSpec start { true, 0.0, PositionSpec::FromBeginning };
        EXPECT_EQ(editStepDescription(Selection(start, c.position).record()), std::string("[0.0%] - [") + c.text + "]")
            << c.text;
    }
}

TEST(StepList, DescriptionsShowWhatEachStepDoes)
{
    // Gives 8 steps: two selects, mix, insert-silence, effect with preset, expression, crossfade
    // and copy.
    Parsed parsed = parse({ "--select", "4410s", "-1", "--select", "10%", "-3s", "--mix", "-6", "--insert-silence",
        "0.25", "--effect", "Громкость", "--preset", "Тише", "--expression", "x*2", "--crossfade", "0.5", "--copy" });
    ASSERT_EQ(parsed.failure, "");
    std::vector<std::string> descriptions;
    for (const BatchStep& step : parsed.steps)
        descriptions.push_back(stepDescription(step));
    // An end typed "-1" reads "T-1.000" and one typed "-3s" reads "T-3s". The effect shows its
    // preset's name, and copy has no description.
    EXPECT_EQ(descriptions,
        (std::vector<std::string> {
            "[4410s] - [T-1.000]", "[10.0%] - [T-3s]", "-6.000dB", "0.250", "Тише", "x*2", "0.500", "" }));
}

} // namespace
