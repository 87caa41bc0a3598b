#pragma once

#include "effects/effect_descriptor.h"
#include "ostrevan/config_stream.h"

#include <functional>
#include <optional>
#include <span>
#include <vector>

// An effect's stored settings block from its declared fields: the fields
// packed in their order, little-endian, with no framing. The same fields
// give the record's values by name, so the block, `--set` and the record
// cannot disagree on where a field lies.

// The values of a stored block, or none when it is short.
std::optional<std::vector<FieldValue>> decodeSettings(
    const SettingsFields& record, std::span<const unsigned char> block);
std::vector<unsigned char> encodeSettings(const SettingsFields& record, const std::vector<FieldValue>& values);

// The values of a Settings record (settings points to one), and back.
std::vector<FieldValue> valuesOf(const SettingsFields& record, const void* settings);
void assignValues(const SettingsFields& record, const std::vector<FieldValue>& values, void* settings);

// Where a fixed-size field begins in the block; none after a shape or bands.
std::optional<int> fieldOffset(const SettingsFields& record, int field);
// The size of the fields before the first shape or bands.
int fixedBlockSize(const SettingsFields& record);

// Writes the record as its block; false when the stream refuses it.
bool writeSettingsBlock(const SettingsFields& record, const void* settings, Obase::ConfigWrite& stream);

enum class BlockRead {
    Read,
    // The block ends before its fixed fields do; nothing was consumed.
    Short,
    // A number is no number, or the version word is a later one.
    Refused,
};
// Reads a block of fixed-size fields into settings, which keep their values
// unless Read.
BlockRead readSettingsBlock(const SettingsFields& record, Obase::ConfigRead& stream, void* settings);

// A ReadConfig's answer to what a block read gave: true when it was read,
// false when refused; a block too short for its fields raises
// ConfigException.
inline bool readOrRaise(BlockRead outcome)
{
    if (outcome == BlockRead::Short)
        throw Obase::ConfigException();
    return outcome == BlockRead::Read;
}

// Reads the block one field at a time, holds the record after each and
// hands the field's index to `taken`, for the effects that have always kept
// what they read before a fault. Short when a field is cut, Refused when a
// number is no number, a choice is outside its list or `taken` says false.
BlockRead readSettingsByField(const SettingsFields& record, Obase::ConfigRead& stream, void* settings,
    const std::function<bool(int field)>& taken);

// Brings every field into the range in force, the switched range while its
// switch is set, and every switch to 0 or 1. False for a number that is no
// number, or a choice outside its list.
bool holdSettings(const SettingsFields& record, void* settings);

// How an effect has always answered a block too short for its fields: by
// raising ConfigException, or by refusing it.
enum class ShortBlock { Raised, Refused };

// Reads the block into `read` and holds it to the fields' ranges; false for
// a block refused. What the effect adds to the fields' own ranges is the
// caller's.
template <typename Settings>
bool readHeldSettings(
    const EffectDescriptor& descriptor, Obase::ConfigRead& stream, Settings& read, ShortBlock shortBlock)
{
    switch (readSettingsBlock(descriptor.settings, stream, &read)) {
    case BlockRead::Read:
        return holdSettings(descriptor.settings, &read);
    case BlockRead::Refused:
        return false;
    case BlockRead::Short:
        break;
    }
    if (shortBlock == ShortBlock::Raised)
        throw Obase::ConfigException();
    return false;
}

// Writes the record as the descriptor's block; raises when the stream
// cannot take it.
template <typename Settings>
void writeSettings(const EffectDescriptor& descriptor, const Settings& settings, Obase::ConfigWrite& stream)
{
    if (!writeSettingsBlock(descriptor.settings, &settings, stream))
        throw Obase::ConfigException();
}
