/*
 * Turns a settings record into its stored byte block and back, guided by the record's field list.
 * Each field's bytes follow the previous field's, with fixed-size numbers copied as they lie in
 * memory and shapes and bands as an int32 count followed by their doubles. valuesOf and
 * assignValues move values between a live Settings struct and a FieldValue vector through each
 * field's load and store. encodeSettings and decodeSettings move that vector to and from bytes.
 * The read functions pair these with stream reads and with holdSettings, which brings a record
 * into its declared ranges.
 */
#include "effects/settings_block.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A byte cursor over a stored block.
struct Cursor {
    std::span<const unsigned char> block;
    size_t at = 0;
    // Copies the next sizeof(T) bytes into value and advances past them; when fewer remain it
    // returns false and leaves at where it was. The size check subtracts, so it relies on at never
    // passing the block's end, which each successful take keeps.
    template <typename T> bool take(T& value)
    {
        if (block.size() - at < sizeof value)
            return false;
        std::memcpy(&value, block.data() + at, sizeof value);
        at += sizeof value;
        return true;
    }
};

template <typename T> void put(std::vector<unsigned char>& block, T value)
{
    unsigned char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    block.insert(block.end(), bytes, bytes + sizeof value);
}

// Bytes a field takes in the block; -1 for shapes and bands, whose length depends on their stored
// count.
int sizeOf(SettingsField::Type type)
{
    switch (type) {
    case SettingsField::Double:
        return 8;
    case SettingsField::Byte:
        return 1;
    case SettingsField::Int32:
        return 4;
    case SettingsField::Shape:
    case SettingsField::Bands:
        break;
    }
    return -1;
}

bool isNumber(const SettingsField& field)
{
    return sizeOf(field.type) > 0;
}

} // namespace

// Decodes the fields in order and returns nullopt as soon as a field's bytes run out or a count is
// negative. Bytes left after the last field are ignored.
std::optional<std::vector<FieldValue>> decodeSettings(
    const SettingsFields& record, std::span<const unsigned char> block)
{
    Cursor cursor { block };
    std::vector<FieldValue> values(record.fields.size());
    for (size_t i = 0; i < record.fields.size(); ++i) {
        FieldValue& value = values[i];
        const SettingsField& field = record.fields[i];
        switch (field.type) {
        case SettingsField::Double:
            if (!cursor.take(value.number))
                return std::nullopt;
            break;
        case SettingsField::Byte: {
            uint8_t byte = 0;
            if (!cursor.take(byte))
                return std::nullopt;
            value.number = byte;
            break;
        }
        case SettingsField::Int32: {
            int32_t number = 0;
            if (!cursor.take(number))
                return std::nullopt;
            value.number = number;
            break;
        }
        case SettingsField::Shape: {
            int32_t count = 0;
            if (!cursor.take(count) || count < 0)
                return std::nullopt;
            for (int32_t point = 0; point < count; ++point) {
                double x = 0, y = 0;
                if (!cursor.take(x) || !cursor.take(y))
                    return std::nullopt;
                // A normalised y is stored as a fraction of the field's range: with minimum -1 and
                // maximum 1, a stored 0.25 becomes -1 + 0.25 * 2 = -0.5.
                if (field.normalisedY)
                    y = field.minimum + y * (field.maximum - field.minimum);
                value.points.emplace_back(x, y);
            }
            break;
        }
        case SettingsField::Bands: {
            int32_t count = 0;
            if (!cursor.take(count) || count < 0)
                return std::nullopt;
            for (int32_t band = 0; band < count; ++band) {
                std::array<double, 3> parts {};
                if (!cursor.take(parts[0]) || !cursor.take(parts[1]) || !cursor.take(parts[2]))
                    return std::nullopt;
                value.bands.push_back(parts);
            }
            break;
        }
        }
    }
    return values;
}

// values needs one entry per field, in the record's order. The block is built from them with no
// range check.
std::vector<unsigned char> encodeSettings(const SettingsFields& record, const std::vector<FieldValue>& values)
{
    std::vector<unsigned char> block;
    for (size_t i = 0; i < record.fields.size(); ++i) {
        const FieldValue& value = values[i];
        const SettingsField& field = record.fields[i];
        switch (field.type) {
        case SettingsField::Double:
            put(block, value.number);
            break;
        case SettingsField::Byte:
            // The casts truncate toward zero, so a Byte or Int32 value of 2.7 is stored as 2.
            put(block, static_cast<uint8_t>(value.number));
            break;
        case SettingsField::Int32:
            put(block, static_cast<int32_t>(value.number));
            break;
        case SettingsField::Shape:
            put(block, static_cast<int32_t>(value.points.size()));
            for (auto [x, y] : value.points) {
                put(block, x);
                put(block, field.normalisedY ? (y - field.minimum) / (field.maximum - field.minimum) : y);
            }
            break;
        case SettingsField::Bands:
            put(block, static_cast<int32_t>(value.bands.size()));
            for (const auto& band : value.bands)
                for (double part : band)
                    put(block, part);
            break;
        }
    }
    return block;
}

// A field without load gets its minimum as its number, so its slot is still filled for
// encodeSettings.
std::vector<FieldValue> valuesOf(const SettingsFields& record, const void* settings)
{
    std::vector<FieldValue> values(record.fields.size());
    for (size_t i = 0; i < record.fields.size(); ++i) {
        const SettingsField& field = record.fields[i];
        if (field.load)
            field.load(settings, values[i]);
        else
            values[i].number = field.minimum;
    }
    return values;
}

void assignValues(const SettingsFields& record, const std::vector<FieldValue>& values, void* settings)
{
    for (size_t i = 0; i < record.fields.size(); ++i)
        if (record.fields[i].store)
            record.fields[i].store(settings, values[i]);
}

// Sums the sizes of the fields before the given index: for Double, Byte, Int32, field 2 starts at
// 8 + 1 = 9. Returns nullopt when any of those earlier fields is a shape or bands.
std::optional<int> fieldOffset(const SettingsFields& record, int field)
{
    int offset = 0;
    for (int i = 0; i < field; ++i) {
        int size = sizeOf(record.fields[i].type);
        if (size < 0)
            return std::nullopt;
        offset += size;
    }
    return offset;
}

// Stops at the first shape or bands field, so a record that begins with a shape has size 0.
int fixedBlockSize(const SettingsFields& record)
{
    int size = 0;
    for (const SettingsField& field : record.fields) {
        if (!isNumber(field))
            break;
        size += sizeOf(field.type);
    }
    return size;
}

bool writeSettingsBlock(const SettingsFields& record, const void* settings, Obase::ConfigWrite& stream)
{
    std::vector<unsigned char> block = encodeSettings(record, valuesOf(record, settings));
    return stream.writeData(block.data(), static_cast<int>(block.size()));
}

BlockRead readSettingsBlock(const SettingsFields& record, Obase::ConfigRead& stream, void* settings)
{
    // The whole block at once, so that a short one leaves the stream as it
    // was for an earlier layout to be tried.
    std::vector<unsigned char> block(static_cast<size_t>(fixedBlockSize(record)));
    // Only fixedBlockSize bytes are read, so a record holding a shape or bands field finds no
    // count left in this block. decodeSettings then fails and the result is Short.
    if (!stream.readData(block.data(), static_cast<int>(block.size())))
        return BlockRead::Short;
    auto values = decodeSettings(record, block);
    if (!values)
        return BlockRead::Short;
    // Every value is checked before any is stored, so a Refused block leaves settings as they
    // were.
    for (size_t i = 0; i < record.fields.size(); ++i) {
        const SettingsField& field = record.fields[i];
        const double number = (*values)[i].number;
        if (field.type == SettingsField::Double && !std::isfinite(number))
            return BlockRead::Refused;
        if (field.versionWord && number > field.maximum)
            return BlockRead::Refused;
    }
    assignValues(record, *values, settings);
    return BlockRead::Read;
}

BlockRead readSettingsByField(const SettingsFields& record, Obase::ConfigRead& stream, void* settings,
    const std::function<bool(int field)>& taken)
{
    for (size_t i = 0; i < record.fields.size(); ++i) {
        const SettingsField& field = record.fields[i];
        // Eight bytes hold the largest fixed field, a Double. A shape or bands field has size -1
        // and ends the read as Short before anything is read for it.
        unsigned char bytes[8];
        const int size = sizeOf(field.type);
        if (size < 0 || !stream.readData(bytes, size))
            return BlockRead::Short;
        const SettingsFields one { record.effectName, record.fields.subspan(i, 1) };
        // This decode cannot fail, since the bytes given are exactly the one field's size.
        auto value = decodeSettings(one, std::span<const unsigned char>(bytes, static_cast<size_t>(size)));
        if (field.type == SettingsField::Double && !std::isfinite((*value)[0].number))
            return BlockRead::Refused;
        if (field.store)
            field.store(settings, (*value)[0]);
        // Fields stored before a failure stay stored, because holdSettings and taken run after
        // each field rather than once at the end.
        if (!holdSettings(record, settings) || !taken(static_cast<int>(i)))
            return BlockRead::Refused;
    }
    return BlockRead::Read;
}

bool holdSettings(const SettingsFields& record, void* settings)
{
    // Works on a copy of the values and stores them only when every field passes, so a false
    // return leaves settings unchanged.
    std::vector<FieldValue> values = valuesOf(record, settings);
    for (size_t i = 0; i < record.fields.size(); ++i) {
        const SettingsField& field = record.fields[i];
        double& number = values[i].number;
        switch (field.type) {
        case SettingsField::Double: {
            if (!std::isfinite(number))
                return false;
            // The switch is read from the copy, which already holds 0 or 1 when the switch field
            // comes earlier in the record. A Double from 0 to 10 holding 12 becomes 10; with its
            // switch set, the switched bounds are used instead.
            const bool switched = field.switchField >= 0 && values[field.switchField].number != 0;
            number = switched ? std::clamp(number, field.switchedMinimum, field.switchedMaximum)
                              : std::clamp(number, field.minimum, field.maximum);
            break;
        }
        case SettingsField::Byte:
            number = number != 0;
            break;
        case SettingsField::Int32:
            if (field.refusedOutside && (number < field.minimum || number > field.maximum))
                return false;
            number = std::clamp(number, field.minimum, field.maximum);
            break;
        case SettingsField::Shape:
        case SettingsField::Bands:
            break;
        }
    }
    assignValues(record, values, settings);
    return true;
}
