/*
 * Turns the text of step arguments into values: positions with their unit and direction, the edit
 * kind a plain flag names, assignments to named settings of built-in effects, and values for a
 * formula's variables. Each parser reports failure by an empty optional, a message or false.
 */
#include "step_arguments.h"

#include "terminal.h"

#include "effects/builtin_effects.h"
#include "effects/effect_manager.h"

#include <variant>

PositionSpec TypedPosition::in(int rate) const
{
    PositionSpec position;
    position.percent = unit == Percent;
    // Frames are turned into seconds: "4410s" at 44100 Hz gives 0.1.
    position.value = unit == Frames ? value / rate : value;
    if (fromEnd) {
        position.origin = PositionSpec::FromEnd;
        // A percentage from the end becomes one from the beginning: "-10%" gives 90%.
        if (position.percent) {
            position.value = 100.0 - value;
            position.origin = PositionSpec::FromBeginning;
        }
    }
    return position;
}

std::optional<TypedPosition> parsePosition(std::string text)
{
    TypedPosition position;
    // The suffix is stripped before the sign, so "-10%" and "-4410s" parse; a trailing s means
    // frames, not seconds.
    if (!text.empty() && text.back() == '%') {
        position.unit = TypedPosition::Percent;
        text.pop_back();
    } else if (!text.empty() && text.back() == 's') {
        position.unit = TypedPosition::Frames;
        text.pop_back();
    }
    if (!text.empty() && text.front() == '-') {
        position.fromEnd = true;
        text.erase(0, 1);
    }
    // A second minus, as in "--5", leaves a negative number and is rejected.
    if (!parseNumber(text, position.value) || position.value < 0)
        return std::nullopt;
    return position;
}

std::optional<EditCommand::Kind> simpleEditStep(std::string_view flag)
{
    static constexpr struct {
        const char* flag;
        EditCommand::Kind kind;
    } steps[] = {
        {"--copy", EditCommand::Copy}, {"--cut", EditCommand::Cut}, {"--paste", EditCommand::Paste},
        {"--overwrite", EditCommand::Overwrite}, {"--replace", EditCommand::Replace},
        {"--delete", EditCommand::Delete}, {"--trim", EditCommand::Trim}, {"--mute", EditCommand::Mute},
    };
    for (const auto& step : steps)
        if (flag == step.flag)
            return step.kind;
    return std::nullopt;
}

std::optional<std::string> parseEffectField(const std::string& location, const char* text, FieldAssignment& into)
{
    EffectLocation where = splitEffectLocation(location);
    // Only effects of the built-in module have named settings; any other location is refused with
    // a message.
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

bool parseFormulaValue(const std::string& text, ExpressionVariables& variables, bool& timeGiven)
{
    double number = 0;
    // Needs one of n, t, f, x or y, then '=', then a finite number: "t=1.5" sets t and timeGiven.
    if (text.size() < 3 || text[1] != '=' || std::string("ntfxy").find(text[0]) == std::string::npos
        || !parseNumber(text.substr(2), number))
        return false;
    switch (text[0]) {
    case 'n': variables.n = number; break;
    case 't': variables.t = number; timeGiven = true; break;
    case 'f': variables.f = number; break;
    case 'x': variables.x = number; break;
    default: variables.y = number; break;
    }
    return true;
}
