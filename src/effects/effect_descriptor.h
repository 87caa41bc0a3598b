#pragma once

#include "ostrevan/effect.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

// One declaration per editor effect: its location name, flags, icon,
// settings fields and factory. The module's table, the stored settings
// block, `--set`, `effects --settings` and the page choice all follow from
// it, so a field's name, place and range are written once.

// A field's value as scripts and the stored block see it.
struct FieldValue {
    double number = 0;
    std::vector<std::pair<double, double>> points; // shapes: x normalised 0..1, y
    std::vector<std::array<double, 3>> bands; // peaking bands: gain dB, centre Hz, width Hz
};

// One field of a settings record, in stored order: fields are packed one
// after the other, little-endian.
struct SettingsField {
    enum Type { Double, Byte, Int32, Shape, Bands };
    const char* name;
    Type type;
    // The page's range, which stored blocks are held to; for a shape, the
    // range of y.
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
    // A whole number outside the range is refused rather than brought into it.
    bool refusedOutside = false;
    // A word the block holds for itself, always written as `minimum`; a
    // block holding a later one is refused.
    bool versionWord = false;
    const char* unit = "";
    // Between the effect's Settings record and a value; none for a version
    // word, and for the effects that still read their blocks themselves.
    void (*load)(const void* record, FieldValue& value) = nullptr;
    void (*store)(void* record, const FieldValue& value) = nullptr;
};

// The fields of one effect's record, in stored order, packed.
struct SettingsFields {
    const char* effectName;
    std::span<const SettingsField> fields;

    int indexOf(std::string_view name) const;
};

struct EffectDescriptor {
    constexpr EffectDescriptor(const char* name, int flags, uint16_t icon, std::span<const SettingsField> fields,
        Ofx::Effect* (*create)())
        : name(name)
        , flags(flags)
        , icon(icon)
        , settings { name, fields }
        , create(create)
    {
    }
    // The display name: menus, presets, chains and locations know the
    // effect by it.
    const char* name;
    int flags; // Ofx::EffectFlags
    uint16_t icon;
    SettingsFields settings;
    // None for an effect listed but not made.
    Ofx::Effect* (*create)();
};

namespace FieldAccess {

template <typename Record, typename Value> Record recordOf(Value Record::*);
template <typename Record, typename Value> Value valueOf(Value Record::*);
template <auto member> using RecordOf = decltype(recordOf(member));
template <auto member> using ValueOf = decltype(valueOf(member));

template <auto member> void loadNumber(const void* record, FieldValue& value)
{
    value.number = static_cast<double>(static_cast<const RecordOf<member>*>(record)->*member);
}
template <auto member> void storeNumber(void* record, const FieldValue& value)
{
    static_cast<RecordOf<member>*>(record)->*member = static_cast<ValueOf<member>>(value.number);
}
template <auto member, size_t index> void loadElement(const void* record, FieldValue& value)
{
    value.number = (static_cast<const RecordOf<member>*>(record)->*member)[index];
}
template <auto member, size_t index> void storeElement(void* record, const FieldValue& value)
{
    (static_cast<RecordOf<member>*>(record)->*member)[index] = value.number;
}
template <auto member> void loadBands(const void* record, FieldValue& value)
{
    value.bands.clear();
    for (const auto& band : static_cast<const RecordOf<member>*>(record)->*member)
        value.bands.push_back({ band.gain, band.centre, band.width });
}
template <auto member> void storeBands(void* record, const FieldValue& value)
{
    auto& bands = static_cast<RecordOf<member>*>(record)->*member;
    bands.resize(value.bands.size());
    for (size_t i = 0; i < bands.size(); ++i) {
        bands[i].gain = value.bands[i][0];
        bands[i].centre = value.bands[i][1];
        bands[i].width = value.bands[i][2];
    }
}

template <typename Value> constexpr SettingsField::Type typeOf()
{
    if constexpr (std::is_same_v<Value, double>)
        return SettingsField::Double;
    else if constexpr (std::is_same_v<Value, uint8_t>)
        return SettingsField::Byte;
    else
        return SettingsField::Int32;
}

} // namespace FieldAccess

// A number field of the record: a double, a byte or an int32 member.
template <auto member>
constexpr SettingsField numberField(
    const char* name, double minimum, double maximum, const char* defaultText, const char* unit = "")
{
    using Value = FieldAccess::ValueOf<member>;
    static_assert(std::is_same_v<Value, double> || std::is_same_v<Value, uint8_t> || std::is_same_v<Value, int32_t>,
        "a stored number is a double, a byte or an int32");
    SettingsField field { name, FieldAccess::typeOf<Value>(), minimum, maximum, defaultText };
    field.unit = unit;
    field.load = FieldAccess::loadNumber<member>;
    field.store = FieldAccess::storeNumber<member>;
    return field;
}

// A switch: a byte member that is 0 or 1.
template <auto member> constexpr SettingsField switchField(const char* name, const char* defaultText)
{
    return numberField<member>(name, 0, 1, defaultText);
}

// A number whose range is the switched one while the switch field (its
// index in the record) is set.
template <auto member>
constexpr SettingsField switchedField(const char* name, double minimum, double maximum, const char* defaultText,
    int switchIndex, double switchedMinimum, double switchedMaximum, const char* unit = "")
{
    SettingsField field = numberField<member>(name, minimum, maximum, defaultText, unit);
    field.switchField = switchIndex;
    field.switchedMinimum = switchedMinimum;
    field.switchedMaximum = switchedMaximum;
    return field;
}

// A whole number that names one of a list of choices: any other is refused.
template <auto member>
constexpr SettingsField choiceField(const char* name, int first, int last, const char* defaultText)
{
    SettingsField field = numberField<member>(name, first, last, defaultText);
    field.refusedOutside = true;
    return field;
}

// One double of an array member.
template <auto member, size_t index>
constexpr SettingsField elementField(
    const char* name, double minimum, double maximum, const char* defaultText, const char* unit = "")
{
    SettingsField field { name, SettingsField::Double, minimum, maximum, defaultText };
    field.unit = unit;
    field.load = FieldAccess::loadElement<member, index>;
    field.store = FieldAccess::storeElement<member, index>;
    return field;
}

// Peaking bands: a vector member of {gain, centre, width}, stored as a
// count and three doubles a band.
template <auto member>
constexpr SettingsField bandsField(const char* name, double lowestGain, double highestGain, const char* defaultText)
{
    SettingsField field { name, SettingsField::Bands, lowestGain, highestGain, defaultText };
    field.unit = "dB:Hz:Hz";
    field.load = FieldAccess::loadBands<member>;
    field.store = FieldAccess::storeBands<member>;
    return field;
}

// A version word the block begins with; its value is `version`.
constexpr SettingsField versionField(int32_t version, const char* defaultText)
{
    SettingsField field { "version", SettingsField::Int32, static_cast<double>(version),
        static_cast<double>(version), defaultText };
    field.versionWord = true;
    return field;
}

// A shape, stored as a point count and x:y pairs.
constexpr SettingsField shapeField(
    const char* name, double lowestY, double highestY, const char* defaultText, bool normalisedY = false)
{
    SettingsField field { name, SettingsField::Shape, lowestY, highestY, defaultText };
    field.normalisedY = normalisedY;
    return field;
}
