/*
 * Turns command-line step flags into BatchSteps. StepParser::take recognises one flag and consumes
 * its values from the argument array. It then either appends a new step or amends the last one,
 * when the flag qualifies it. Qualifying flags fail unless the step just before is of the matching
 * kind. Positions and numbers go through parseStepPosition and parseStepNumber, which accept only
 * whole, finite numbers in a fixed notation. Effect fields are checked against the editor's field
 * tables as they are read, so a bad NAME=VALUE fails while parsing.
 */
#include "tools/step_parser.h"

#include "effects/builtin_effects.h"
#include "effects/effect_manager.h"

#include <charconv>
#include <cmath>
#include <variant>

namespace {

// These flags take no value and map one to one onto a SimpleEdit kind. No match gives none, so
// take goes on to the other flags.
std::optional<EditCommand::Kind> simpleEditStep(std::string_view flag)
{
    static constexpr struct {
        const char* flag;
        EditCommand::Kind kind;
    } steps[] = {
        { "--copy", EditCommand::Copy },
        { "--cut", EditCommand::Cut },
        { "--paste", EditCommand::Paste },
        { "--overwrite", EditCommand::Overwrite },
        { "--replace", EditCommand::Replace },
        { "--delete", EditCommand::Delete },
        { "--trim", EditCommand::Trim },
        { "--mute", EditCommand::Mute },
    };
    for (const auto& step : steps)
        if (flag == step.flag)
            return step.kind;
    return std::nullopt;
}

BatchStep editStep(std::unique_ptr<EditCommand> edit)
{
    BatchStep step;
    step.kind = BatchStep::Edit;
    // The caption comes from the command itself, so the list shows the edit's own name.
    step.caption = edit->name();
    step.edit = std::move(edit);
    return step;
}

// "FIELD=VALUE" for the effect at location: the assignment, or why not.
std::optional<std::string> parseEffectField(const std::string& location, const char* text, FieldAssignment& into)
{
    EffectLocation where = splitEffectLocation(location);
    // Only locations in the editor's own module have a field table; any other location gets a
    // message instead of an assignment.
    const SettingsFields* record
        = where.module == builtinEffectModuleName ? builtinSettingsFields(where.displayName) : nullptr;
    if (!record)
        return location + " has no named settings";
    auto assignment = parseAssignment(*record, text);
    if (auto* failure = std::get_if<std::string>(&assignment))
        return *failure;
    into = std::get<FieldAssignment>(assignment);
    return std::nullopt;
}

// "NAME=VALUE" for a formula's n, t, f, x or y.
bool parseFormulaValue(const std::string& text, BatchStep::Formula& formula)
{
    double number = 0;
    // The text must be exactly one letter, then '=', then at least one character of number.
    // "f=440" sets f, while "ff=1", "f=" and "q=1" fail.
    if (text.size() < 3 || text[1] != '=' || std::string("ntfxy").find(text[0]) == std::string::npos
        || !parseStepNumber(text.substr(2), number))
        return false;
    ExpressionVariables& variables = formula.variables;
    switch (text[0]) {
    case 'n':
        variables.n = number;
        break;
    case 't':
        variables.t = number;
        // Setting t marks the time as given, so the runner keeps it instead of starting t at the
        // selection.
        formula.timeGiven = true;
        break;
    case 'f':
        variables.f = number;
        break;
    case 'x':
        variables.x = number;
        break;
    default:
        variables.y = number;
        break;
    }
    return true;
}

// A crossfade's curves "OUT,IN", each 0 (none), 1 (linear) or 2 (logarithmic).
bool parseCurves(const std::string& text, BatchStep::Fade& fade)
{
    auto curve = [](char c) { return c >= '0' && c <= '2'; };
    // The text must be exactly three characters. "2,1" gives out 2 and in 1, while "2, 1" and
    // "3,1" fail.
    if (text.size() != 3 || text[1] != ',' || !curve(text[0]) || !curve(text[2]))
        return false;
    fade.fadeOutCurve = text[0] - '0';
    fade.fadeInCurve = text[2] - '0';
    return true;
}

} // namespace

PositionSpec StepPosition::selectionPosition() const
{
    PositionSpec position;
    position.percent = unit == Percent;
    position.frames = unit == Frames;
    position.value = value;
    if (fromEnd) {
        position.origin = PositionSpec::FromEnd;
        // A percentage from the end becomes one from the beginning: -25% turns into 75% from the
        // beginning. Seconds and frames keep the FromEnd origin.
        if (position.percent) {
            position.value = 100.0 - value;
            position.origin = PositionSpec::FromBeginning;
        }
    }
    return position;
}

std::optional<StepPosition> parseStepPosition(std::string text)
{
    StepPosition position;
    // The unit suffix is stripped before the sign, so "-10%" reads as 10 percent from the end.
    // Only one suffix is stripped, so "5%s" leaves "5%", which the number parse refuses.
    if (!text.empty() && text.back() == '%') {
        position.unit = StepPosition::Percent;
        text.pop_back();
    } else if (!text.empty() && text.back() == 's') {
        position.unit = StepPosition::Frames;
        text.pop_back();
    }
    if (!text.empty() && text.front() == '-') {
        position.fromEnd = true;
        text.erase(0, 1);
    }
    // Once the '-' is removed, a negative value can only come from a second sign. "--3" reads as
    // -3 and is refused here.
    if (!parseStepNumber(text, position.value) || position.value < 0)
        return std::nullopt;
    return position;
}

bool parseStepNumber(std::string_view text, double& value)
{
    // std::from_chars does not take a leading '+', so one is skipped here. "+2" reads as 2, but
    // "++2" fails.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // All of the text must be used and the value must be finite, so "1.5x", "" and "inf" all fail,
    // and so does an out-of-range "1e400".
    return error == std::errc() && end == text.data() + text.size() && !text.empty() && std::isfinite(value);
}

StepParser::Outcome StepParser::fail(std::string message)
{
    failure_ = std::move(message);
    return Outcome::Failed;
}

StepParser::Outcome StepParser::take(int count, char** arguments, int& at)
{
    const std::string flag = arguments[at];
    std::string missing;
    // value moves `at` onto the next argument only when there is one. Otherwise it records which
    // value is missing and returns null, leaving `at` on the flag.
    auto value = [&](const char* what) -> const char* {
        if (at + 1 >= count) {
            missing = flag + " needs " + what;
            return nullptr;
        }
        return arguments[++at];
    };
    // after reports whether the step added last is of the given kind; the qualifying flags depend
    // on this.
    auto after = [&](BatchStep::Kind kind) { return !steps_.empty() && steps_.back().kind == kind; };

    if (std::optional<EditCommand::Kind> simple = simpleEditStep(flag)) {
        steps_.push_back(editStep(std::make_unique<SimpleEdit>(*simple)));
    } else if (flag == "--select") {
        const char* startText = value("a start and an end");
        // The end is read only when a start was there, so the message names the first missing
        // value.
        const char* endText = startText ? value("an end") : nullptr;
        auto start = startText ? parseStepPosition(startText) : std::nullopt;
        auto end = endText ? parseStepPosition(endText) : std::nullopt;
        if (!start || !end)
            return fail(missing.empty() ? "--select takes two positions: seconds, N% or Ns frames" : missing);
        steps_.push_back(editStep(std::make_unique<Selection>(start->selectionPosition(), end->selectionPosition())));
    } else if (flag == "--mix" || flag == "--insert-silence") {
        const char* text = value("a number");
        double number = 0;
        // A mix may be negative decibels, but silence may not be a negative length.
        if (!text || !parseStepNumber(text, number) || (flag == "--insert-silence" && number < 0))
            return fail(flag + " needs a number");
        if (flag == "--mix")
            steps_.push_back(editStep(std::make_unique<Mix>(std::pow(10.0, number * 0.05))));
        else
            steps_.push_back(editStep(std::make_unique<Silence>(number)));
    } else if (flag == "--effect" || flag == "--chain") {
        const char* text = value(flag == "--effect" ? "an effect location" : "a chain name");
        if (!text)
            return fail(missing);
        BatchStep step;
        step.kind = flag == "--effect" ? BatchStep::Effect : BatchStep::Chain;
        step.caption = text;
        // A bare display name means one of the editor's own effects.
        if (flag == "--effect" && step.caption.find('<') == std::string::npos)
            step.caption = effectLocation(step.caption, builtinEffectModuleName);
        steps_.push_back(step);
    } else if (flag == "--preset") {
        const char* text = value("a preset name");
        // When the value is missing, its message is reported; otherwise the failure is about flag
        // order.
        if (!text || !after(BatchStep::Effect))
            return fail(text ? "--preset follows --effect" : missing);
        steps_.back().preset = text;
    } else if (flag == "--set") {
        const char* text = value("NAME=VALUE");
        if (!text || !after(BatchStep::Effect))
            return fail(text ? "--set follows --effect" : missing);
        BatchStep& step = steps_.back();
        FieldAssignment assignment;
        // The caption is already a full location at this point, because --effect rewrote any bare
        // name.
        if (auto failure = parseEffectField(step.caption, text, assignment))
            return fail(*failure);
        step.settings.push_back(assignment);
    } else if (flag == "--expression") {
        const char* text = value("a formula");
        if (!text)
            return fail(missing);
        BatchStep step;
        step.kind = BatchStep::Expression;
        step.caption = evaluationCaption;
        step.formula = BatchStep::Formula {};
        step.formula->text = text;
        steps_.push_back(step);
    } else if (flag == "--let" || flag == "--only") {
        const char* text = value(flag == "--let" ? "NAME=VALUE" : "left or right");
        if (!text || !after(BatchStep::Expression))
            return fail(text ? flag + " follows --expression" : missing);
        // A step made by --expression always carries a formula, and after() has just matched that
        // kind.
        BatchStep::Formula& formula = *steps_.back().formula;
        std::string given = text;
        if (flag == "--only") {
            if (given != "left" && given != "right")
                return fail("--only takes left or right");
            formula.channels = given == "left" ? BatchStep::Channels::Left : BatchStep::Channels::Right;
        } else if (!parseFormulaValue(given, formula)) {
            return fail("--let takes n, t, f, x or y = a number, as f=440");
        }
    } else if (flag == "--crossfade") {
        const char* text = value("a length in seconds");
        BatchStep step;
        step.kind = BatchStep::Crossfade;
        step.caption = crossfadeCaption;
        step.fade = BatchStep::Fade {};
        // The length must read and be above zero; only then is the step added.
        if (!text || !parseStepNumber(text, step.fade->seconds) || !(step.fade->seconds > 0))
            return fail("--crossfade needs a length in seconds");
        steps_.push_back(step);
    } else if (flag == "--at-end" || flag == "--curves") {
        // --at-end takes no value, so flag order is checked before anything is read.
        if (!after(BatchStep::Crossfade))
            return fail(flag + " follows --crossfade");
        BatchStep::Fade& fade = *steps_.back().fade;
        if (flag == "--at-end") {
            fade.atEnd = true;
        } else {
            const char* text = value("two curves");
            if (!text || !parseCurves(text, fade))
                return fail("--curves takes OUT,IN: 0 none, 1 linear, 2 logarithmic");
        }
    } else {
        // An unknown flag is left for the caller, with `at` unchanged.
        return Outcome::NotAStep;
    }
    return Outcome::Taken;
}
