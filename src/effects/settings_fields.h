#pragma once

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
// the command line, presets and chains all go through that one block.

struct SettingsField {
    enum Type { Double, Byte, Int32, Shape, Bands };
    const char* name;
    Type type;
    // The page's range; for a shape, the range of y.
    double minimum;
    double maximum;
    // As `effects --settings` prints it: a number, X:Y pairs for a shape, or
    // GAIN:CENTRE:WIDTH triples for peaking bands.
    const char* defaultText;
    // A field whose range follows a byte field: when that field (its index)
    // is not 0, the range is the switched one.
    int switchField = -1;
    double switchedMinimum = 0;
    double switchedMaximum = 0;
    // A shape whose y is stored normalised over its range.
    bool normalisedY = false;
};

// The fields of one effect's record, in stored order, packed.
struct SettingsFields {
    const char* effectName;
    std::span<const SettingsField> fields;

    int indexOf(std::string_view name) const;
};

struct FieldValue {
    double number = 0;
    std::vector<std::pair<double, double>> points; // shapes: x normalised 0..1, y
    std::vector<std::array<double, 3>> bands; // peaking bands: gain dB, centre Hz, width Hz
};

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

// The values of a stored block, or none when it is short.
std::optional<std::vector<FieldValue>> decodeSettings(
    const SettingsFields& record, std::span<const unsigned char> block);
std::vector<unsigned char> encodeSettings(const SettingsFields& record, const std::vector<FieldValue>& values);

// Sets the fields and checks every field they touch against its range, the
// switched range when its switch field is set; the failure says why.
std::optional<std::string> applyAssignments(
    const SettingsFields& record, std::vector<FieldValue>& values, const std::vector<FieldAssignment>& assignments);

// Reads the effect's block, applies the assignments and hands the block back
// to the effect's ReadConfig. The failure says why.
std::optional<std::string> changeEffectSettings(
    Ofx::Effect& effect, const SettingsFields& record, const std::vector<FieldAssignment>& assignments);
