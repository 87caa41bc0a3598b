#pragma once

#include "effects/effect_descriptor.h"
#include "effects/settings_block.h"
#include "ostrevan/effect.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// The fields of an effect's settings record by name, so that scripts can
// change settings without a page. A record is read from the effect's own
// settings block, changed field by field and handed back to its ReadConfig:
// the command line, presets and chains all go through that one block, whose
// fields the effect's descriptor declares.

struct FieldAssignment {
    int field = -1;
    FieldValue value;
};

// The record of one of the editor's own effects by display name; none for
// an effect the editor does not make. An effect without settings has a
// record of no fields.
const SettingsFields* builtinSettingsFields(std::string_view displayName);

const char* typeName(SettingsField::Type type);
std::string valueText(const SettingsField& field, const FieldValue& value);

// "NAME=VALUE" as typed; the failure names the field and its range. A range
// that follows a switch field is checked when the assignments are applied.
std::variant<FieldAssignment, std::string> parseAssignment(const SettingsFields& record, std::string_view text);

// Sets the fields and checks every field they touch against its range, the
// switched range when its switch field is set; the failure says why.
std::optional<std::string> applyAssignments(
    const SettingsFields& record, std::vector<FieldValue>& values, const std::vector<FieldAssignment>& assignments);

// Reads the effect's block, applies the assignments and hands the block back
// to the effect's ReadConfig. The failure says why.
std::optional<std::string> changeEffectSettings(
    Ofx::Effect& effect, const SettingsFields& record, const std::vector<FieldAssignment>& assignments);
