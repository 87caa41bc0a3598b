#include "step_arguments.h"

#include "terminal.h"

#include "effects/builtin_effects.h"
#include "effects/effect_manager.h"

#include <variant>

std::optional<std::string> parseEffectField(const std::string& location, const char* text, FieldAssignment& into)
{
    EffectLocation where = splitEffectLocation(location);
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
