#pragma once

#include "document/edit_command.h"
#include "effects/settings_fields.h"
#include "tools/expression.h"

#include <optional>
#include <string>

// What process and batch read alike from their step arguments.

// A position as typed: seconds ("1.5"), a percentage ("10%") or frames
// ("4410s"); a negative one counts back from the end.
struct TypedPosition {
    enum Unit { Seconds, Percent, Frames } unit = Seconds;
    double value = 0;
    bool fromEnd = false;

    // As a selection step takes it, for a sound of rate frames a second.
    PositionSpec in(int rate) const;
};
std::optional<TypedPosition> parsePosition(std::string text);

// The plain edit step a flag names ("--copy", "--trim", …), or none.
std::optional<EditCommand::Kind> simpleEditStep(std::string_view flag);

// "FIELD=VALUE" for the effect at location: the assignment, or why not.
std::optional<std::string> parseEffectField(const std::string& location, const char* text, FieldAssignment& into);

// "NAME=VALUE" for a formula's n, t, f, x or y; timeGiven is set when it
// names t. False when it is not such a text.
bool parseFormulaValue(const std::string& text, ExpressionVariables& variables, bool& timeGiven);
