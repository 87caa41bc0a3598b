#pragma once

#include "effects/settings_fields.h"
#include "tools/expression.h"

#include <optional>
#include <string>

// What process and batch read alike from their step arguments.

// "FIELD=VALUE" for the effect at location: the assignment, or why not.
std::optional<std::string> parseEffectField(const std::string& location, const char* text, FieldAssignment& into);

// "NAME=VALUE" for a formula's n, t, f, x or y; timeGiven is set when it
// names t. False when it is not such a text.
bool parseFormulaValue(const std::string& text, ExpressionVariables& variables, bool& timeGiven);
