/*
 * Lets a script change an effect's settings by field name. parseAssignment turns NAME=VALUE text
 * into a field index and value, checking what can be checked on its own. applyAssignments writes a
 * list of those into decoded values and checks each touched field again, now that switched ranges
 * are known. changeEffectSettings wraps both around the effect's own WriteConfig and ReadConfig
 * through the stored block. valueText and the parsers share one text form: numbers as to_chars
 * writes them, shapes as comma-separated x:y pairs and bands as comma-separated gain:centre:width
 * triples.
 */
#include "effects/settings_fields.h"

#include "config/settings_stream.h"
#include "effects/builtin_effects.h"
#include "effects/effect_shape.h"
#include "effects/filter_ranges.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace {

using Field = SettingsField;

// The ranges of a peaking band's gain, centre and width.
constexpr std::pair<double, double> bandRanges[3] = {
    { FilterRange::parametricLowestDb, FilterRange::parametricHighestDb },
    { FilterRange::centreLowestHz, FilterRange::centreHighestHz },
    { FilterRange::widthLowestHz, FilterRange::widthHighestHz },
};

std::string numberText(double value)
{
    char text[32];
    auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

// from_chars accepts no leading '+', so one is dropped first. The whole text must be a finite
// number, so empty text, trailing characters, inf and nan all fail.
bool parseDouble(std::string_view text, double& value)
{
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

std::string rangeText(double minimum, double maximum)
{
    return numberText(minimum) + " to " + numberText(maximum);
}

std::string outside(const Field& field, double minimum, double maximum, const std::string& value)
{
    return std::string(field.name) + " takes " + rangeText(minimum, maximum) + ", not " + value;
}

// The range in force, with the switch field's value.
std::pair<double, double> rangeOf(
    const SettingsFields& record, const Field& field, const std::vector<FieldValue>* values)
{
    if (field.switchField >= 0 && values && (*values)[field.switchField].number != 0)
        return { field.switchedMinimum, field.switchedMaximum };
    return { field.minimum, field.maximum };
}

std::optional<std::string> checkNumber(const Field& field, double value, double minimum, double maximum)
{
    // Byte and Int32 values must be whole before their range is checked: 2.5 fails even inside 0
    // to 10.
    if (field.type != Field::Double && value != std::floor(value))
        return std::string(field.name) + " takes a whole number from " + rangeText(minimum, maximum);
    if (value < minimum || value > maximum)
        return outside(field, minimum, maximum, numberText(value));
    return std::nullopt;
}

std::optional<std::string> checkShape(const Field& field, const FieldValue& value)
{
    const std::string pointsText
        = "points x:y, x from 0 to 1 not going back, y from " + rangeText(field.minimum, field.maximum);
    if (value.points.size() < 2 || value.points.size() > static_cast<size_t>(ShapeRecord::maxPoints))
        return std::string(field.name) + " takes 2 to " + std::to_string(ShapeRecord::maxPoints) + " " + pointsText;
    // previous starts at 0, so the first x must be at least 0, and equal x values in a row pass.
    double previous = 0;
    for (auto [x, y] : value.points) {
        if (x < previous || x > 1 || y < field.minimum || y > field.maximum)
            return std::string(field.name) + " takes " + pointsText + ", not " + numberText(x) + ":" + numberText(y);
        previous = x;
    }
    return std::nullopt;
}

std::optional<std::string> checkBands(const Field& field, const FieldValue& value)
{
    const std::string bandsText = " bands gain:centre:width, gain "
        + rangeText(bandRanges[0].first, bandRanges[0].second) + " dB, centre "
        + rangeText(bandRanges[1].first, bandRanges[1].second) + " Hz, width "
        + rangeText(bandRanges[2].first, bandRanges[2].second) + " Hz";
    // The band count may be 0, unlike a shape's point count.
    if (value.bands.size() > static_cast<size_t>(FilterRange::mostBands))
        return std::string(field.name) + " takes 0 to " + std::to_string(FilterRange::mostBands) + bandsText;
    for (const auto& band : value.bands)
        for (int part = 0; part < 3; ++part)
            if (band[part] < bandRanges[part].first || band[part] > bandRanges[part].second)
                return std::string(field.name) + " takes" + bandsText + ", not " + numberText(band[0]) + ":"
                    + numberText(band[1]) + ":" + numberText(band[2]);
    return std::nullopt;
}

// "g:c:w,g:c:w"; nothing for no bands.
bool parseBands(std::string_view text, FieldValue& value)
{
    // Splits the text on commas and each band on its first two colons; the third part is
    // everything left, so 1:2:3:4 fails because 3:4 does not parse. Empty text gives no bands and
    // succeeds, while a trailing comma fails.
    while (!text.empty()) {
        size_t comma = text.find(',');
        std::string_view band = text.substr(0, comma);
        std::array<double, 3> parts {};
        for (int part = 0; part < 3; ++part) {
            size_t colon = part < 2 ? band.find(':') : band.size();
            if (colon == std::string_view::npos || !parseDouble(band.substr(0, colon), parts[part]))
                return false;
            // min keeps the last part from removing past the band's end, where colon equals the
            // band's size.
            band.remove_prefix(std::min(colon + 1, band.size()));
        }
        value.bands.push_back(parts);
        if (comma == std::string_view::npos)
            return true;
        text.remove_prefix(comma + 1);
        if (text.empty())
            return false;
    }
    return true;
}

bool parseShape(std::string_view text, FieldValue& value)
{
    // Unlike parseBands, empty text fails here, because the loop is skipped and false is returned.
    // y is everything after the first colon, so 0:1:2 fails.
    while (!text.empty()) {
        size_t comma = text.find(',');
        std::string_view point = text.substr(0, comma);
        size_t colon = point.find(':');
        double x = 0, y = 0;
        if (colon == std::string_view::npos || !parseDouble(point.substr(0, colon), x)
            || !parseDouble(point.substr(colon + 1), y))
            return false;
        value.points.emplace_back(x, y);
        if (comma == std::string_view::npos)
            return true;
        text.remove_prefix(comma + 1);
        if (text.empty())
            return false;
    }
    return false;
}

} // namespace

// Returns the first field with exactly that name, or -1.
int SettingsFields::indexOf(std::string_view name) const
{
    for (size_t i = 0; i < fields.size(); ++i)
        if (name == fields[i].name)
            return static_cast<int>(i);
    return -1;
}

const SettingsFields* builtinSettingsFields(std::string_view displayName)
{
    // Looks the descriptor up by display name and gives nullptr when builtinEffect finds none.
    const EffectDescriptor* descriptor = builtinEffect(displayName);
    return descriptor ? &descriptor->settings : nullptr;
}

const char* typeName(SettingsField::Type type)
{
    switch (type) {
    case Field::Double:
        return "double";
    case Field::Byte:
        return "byte";
    case Field::Int32:
        return "int32";
    case Field::Shape:
        return "shape";
    case Field::Bands:
        return "bands";
    }
    return "";
}

// Writes the value in the text form that parseAssignment reads back; every type other than shape
// and bands goes through numberText.
std::string valueText(const SettingsField& field, const FieldValue& value)
{
    if (field.type == Field::Bands) {
        std::string text;
        for (const auto& band : value.bands)
            text += (text.empty() ? "" : ",") + numberText(band[0]) + ":" + numberText(band[1]) + ":"
                + numberText(band[2]);
        return text;
    }
    if (field.type != Field::Shape)
        return numberText(value.number);
    std::string text;
    for (auto [x, y] : value.points)
        text += (text.empty() ? "" : ",") + numberText(x) + ":" + numberText(y);
    return text;
}

std::variant<FieldAssignment, std::string> parseAssignment(const SettingsFields& record, std::string_view text)
{
    // Without '=' the whole text is the name, so an unknown name is reported before a missing
    // value.
    size_t equals = text.find('=');
    std::string_view name = text.substr(0, equals);
    FieldAssignment assignment;
    assignment.field = record.indexOf(name);
    if (assignment.field < 0) {
        std::string known;
        for (const Field& field : record.fields)
            known += (known.empty() ? "" : ", ") + std::string(field.name);
        return "no field " + std::string(name) + " in the settings of " + record.effectName
            + (known.empty() ? " (it has none)" : " (fields: " + known + ")");
    }
    const Field& field = record.fields[assignment.field];
    if (equals == std::string_view::npos)
        return std::string(field.name) + " needs a value: " + field.name + "=VALUE";
    std::string_view valueText = text.substr(equals + 1);
    if (field.type == Field::Bands) {
        if (!parseBands(valueText, assignment.value))
            return std::string(field.name) + " takes bands gain:centre:width,..., not " + std::string(valueText);
        if (auto failure = checkBands(field, assignment.value))
            return *failure;
        return assignment;
    }
    if (field.type == Field::Shape) {
        if (!parseShape(valueText, assignment.value))
            return std::string(field.name) + " takes points x:y,x:y,..., not " + std::string(valueText);
        if (auto failure = checkShape(field, assignment.value))
            return *failure;
        return assignment;
    }
    // Byte and Int32 values are read as doubles too; checkNumber then demands a whole number.
    if (!parseDouble(valueText, assignment.value.number))
        return std::string(field.name) + " takes a number from " + rangeText(field.minimum, field.maximum) + ", not "
            + std::string(valueText);
    // A switched range is only known once every field is set.
    if (field.switchField < 0)
        if (auto failure = checkNumber(field, assignment.value.number, field.minimum, field.maximum))
            return *failure;
    return assignment;
}

std::optional<std::string> applyAssignments(
    const SettingsFields& record, std::vector<FieldValue>& values, const std::vector<FieldAssignment>& assignments)
{
    // Applies the assignments in order, so a later one for the same field replaces an earlier one.
    // values.at throws std::out_of_range for an index past values.
    std::vector<bool> touched(record.fields.size());
    for (const FieldAssignment& assignment : assignments) {
        values.at(assignment.field) = assignment.value;
        touched[assignment.field] = true;
    }
    for (size_t i = 0; i < record.fields.size(); ++i) {
        const Field& field = record.fields[i];
        // A field is checked when it was set or when its switch field was set. Setting a switch to
        // 1 therefore checks its dependent fields against the switched range even if they kept
        // their old values.
        bool switched = field.switchField >= 0 && touched[field.switchField];
        if (!touched[i] && !switched)
            continue;
        if (field.type == Field::Shape) {
            if (auto failure = checkShape(field, values[i]))
                return failure;
            continue;
        }
        if (field.type == Field::Bands) {
            if (auto failure = checkBands(field, values[i]))
                return failure;
            continue;
        }
        auto [minimum, maximum] = rangeOf(record, field, &values);
        if (auto failure = checkNumber(field, values[i].number, minimum, maximum)) {
            // The failure then ends with the switch field's name and value, such as "... while
            // NAME is 1".
            if (field.switchField >= 0)
                *failure += " while " + std::string(record.fields[field.switchField].name) + " is "
                    + numberText(values[field.switchField].number);
            return failure;
        }
    }
    return std::nullopt;
}

std::optional<std::string> changeEffectSettings(
    Ofx::Effect& effect, const SettingsFields& record, const std::vector<FieldAssignment>& assignments)
{
    // The effect's current block is the starting point, so unassigned fields keep their present
    // values.
    SettingsWriter written;
    try {
        // A false return and a ConfigException from WriteConfig give the same failure.
        if (!effect.WriteConfig(written))
            return "the effect does not write its settings";
    } catch (const Obase::ConfigException&) {
        return "the effect does not write its settings";
    }
    // Bytes after the declared fields are dropped by the round trip, since decodeSettings ignores
    // them and encodeSettings writes only the fields.
    auto values = decodeSettings(record, { written.data(), static_cast<size_t>(written.size()) });
    if (!values)
        return "the effect's settings are shorter than their fields";
    if (auto failure = applyAssignments(record, *values, assignments))
        return failure;
    std::vector<unsigned char> block = encodeSettings(record, *values);
    SettingsReader reader(block.data(), static_cast<int>(block.size()));
    try {
        // ReadConfig gets the whole re-encoded block; a false result and a ConfigException both
        // count as refused.
        if (effect.ReadConfig(reader))
            return std::nullopt;
    } catch (const Obase::ConfigException&) {
    }
    return "the effect refused the settings";
}
