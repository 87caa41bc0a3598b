/*
 * Reads and writes the fixed-size binary settings blocks of the built-in visuals. Each block holds
 * a 32-bit version and packed fields, which Record copies to and from a byte array with memcpy in
 * the host's byte order. A reader returns false without touching the settings when the stream is
 * short or the version or scheme is unknown. Otherwise it clamps or replaces bad values. Writers
 * always write the newest version.
 */
#include "visuals/visual_settings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Little-endian fields, packed, read from and written to one record.
class Record {
public:
    explicit Record(uint8_t* bytes)
        : at_(bytes)
    {
    }
    // The cursor moves by sizeof T with no alignment. The caller's array must hold every field
    // taken or put.
    template <typename T> T take()
    {
        T value;
        std::memcpy(&value, at_, sizeof value);
        at_ += sizeof value;
        return value;
    }
    template <typename T> void put(T value)
    {
        std::memcpy(at_, &value, sizeof value);
        at_ += sizeof value;
    }

private:
    uint8_t* at_;
};

bool readVersion(Obase::ConfigRead& stream, int32_t& version)
{
    return stream.readData(&version, sizeof version);
}

float clampedTime(float value, float minimum, float maximum, float fallback)
{
    // NaN and infinities give the fallback, because clamp cannot place them.
    if (!std::isfinite(value))
        return fallback;
    // For example, a decay of 0.001 s becomes 0.01 s.
    return std::clamp(value, minimum, maximum);
}

} // namespace

bool readLevelSettings(Obase::ConfigRead& stream, LevelSettings& settings)
{
    int32_t version = 0;
    if (!readVersion(stream, version))
        return false;
    // A version 1 block holds only the scale byte, so the two times keep their current values.
    if (version == 1) {
        uint8_t scale = 0;
        if (!stream.readData(&scale, 1))
            return false;
        settings.showScale = scale != 0;
        return true;
    }
    if (version != 2)
        return false;
    // One flag byte and two floats: 1 + 4 + 4 = 9.
    uint8_t bytes[9];
    if (!stream.readData(bytes, sizeof bytes))
        return false;
    Record record(bytes);
    const LevelSettings defaults;
    settings.showScale = record.take<uint8_t>() != 0;
    settings.decayTime = clampedTime(record.take<float>(), decayTimeMinimum, decayTimeMaximum, defaults.decayTime);
    settings.peakTime = clampedTime(record.take<float>(), 0.0f, peakTimeMaximum, defaults.peakTime);
    return true;
}

void writeLevelSettings(Obase::ConfigWrite& stream, const LevelSettings& settings)
{
    // The version takes 4 bytes, so the block is 4 + 9 = 13.
    uint8_t bytes[13];
    Record record(bytes);
    record.put<int32_t>(2);
    record.put<uint8_t>(settings.showScale ? 1 : 0);
    record.put<float>(settings.decayTime);
    record.put<float>(settings.peakTime);
    stream.writeData(bytes, sizeof bytes);
}

bool readWaveSettings(Obase::ConfigRead& stream, WaveSettings& settings)
{
    int32_t version = 0;
    if (!readVersion(stream, version))
        return false;
    if (version != 1 && version != 2)
        return false;
    // Version 1 stores only the style byte. The zeroed bytes after it are read only for version 2.
    uint8_t bytes[4] = {};
    if (!stream.readData(bytes, version == 1 ? 1 : 4))
        return false;
    // Any non-zero style byte means dots.
    settings.style = bytes[0] ? WaveStyle::ColouredDots : WaveStyle::Line;
    if (version == 2) {
        settings.swap = bytes[1] != 0;
        settings.slowFade = bytes[2] != 0;
        settings.grid = bytes[3] != 0;
    }
    return true;
}

void writeWaveSettings(Obase::ConfigWrite& stream, const WaveSettings& settings)
{
    // 4 version bytes and 4 flag bytes.
    uint8_t bytes[8];
    Record record(bytes);
    record.put<int32_t>(2);
    record.put<uint8_t>(static_cast<uint8_t>(settings.style));
    record.put<uint8_t>(settings.swap);
    record.put<uint8_t>(settings.slowFade);
    record.put<uint8_t>(settings.grid);
    stream.writeData(bytes, sizeof bytes);
}

bool readRangeSettings(Obase::ConfigRead& stream, FrequencyRange& range)
{
    int32_t version = 0;
    // Only version 2 is read; any other version is refused.
    if (!readVersion(stream, version) || version != 2)
        return false;
    // Two flag bytes and two 32-bit limits: 1 + 1 + 4 + 4 = 10.
    uint8_t bytes[10];
    if (!stream.readData(bytes, sizeof bytes))
        return false;
    Record record(bytes);
    // Filled in a local so range stays untouched when the read fails.
    FrequencyRange read;
    read.fixed = record.take<uint8_t>() != 0;
    read.showAxis = record.take<uint8_t>() != 0;
    read.fromHz = record.take<int32_t>();
    read.toHz = record.take<int32_t>();
    // A pair that rangeError rejects falls back to the default range, but the axis flag read from
    // the block is kept.
    if (!rangeError(read.fromHz, read.toHz).empty()) {
        const FrequencyRange defaults;
        read.fixed = defaults.fixed;
        read.fromHz = defaults.fromHz;
        read.toHz = defaults.toHz;
    }
    range = read;
    return true;
}

void writeRangeSettings(Obase::ConfigWrite& stream, const FrequencyRange& range)
{
    uint8_t bytes[14];
    Record record(bytes);
    record.put<int32_t>(2);
    record.put<uint8_t>(range.fixed);
    record.put<uint8_t>(range.showAxis);
    record.put<int32_t>(range.fromHz);
    record.put<int32_t>(range.toHz);
    stream.writeData(bytes, sizeof bytes);
}

bool readColourScheme(Obase::ConfigRead& stream, int32_t& scheme)
{
    int32_t record[2];
    // record[0] is the version, record[1] the scheme index.
    if (!stream.readData(record, sizeof record) || record[0] != 1)
        return false;
    // Only indexes 0 to 6 pass.
    if (record[1] < 0 || record[1] >= colourSchemeCount)
        return false;
    scheme = record[1];
    return true;
}

void writeColourScheme(Obase::ConfigWrite& stream, int32_t scheme)
{
    const int32_t record[2] = { 1, scheme };
    stream.writeData(record, sizeof record);
}

bool readBulgeSettings(Obase::ConfigRead& stream, BulgeSettings& settings)
{
    // The whole block is read before the version is checked, so a bad block still consumes 9
    // bytes.
    uint8_t bytes[9];
    if (!stream.readData(bytes, sizeof bytes))
        return false;
    Record record(bytes);
    const int32_t version = record.take<int32_t>();
    const int32_t scheme = record.take<int32_t>();
    const uint8_t logarithmic = record.take<uint8_t>();
    if (version != 1 || scheme < 0 || scheme >= colourSchemeCount)
        return false;
    settings.scheme = scheme;
    settings.logarithmic = logarithmic != 0;
    return true;
}

void writeBulgeSettings(Obase::ConfigWrite& stream, const BulgeSettings& settings)
{
    uint8_t bytes[9];
    Record record(bytes);
    record.put<int32_t>(1);
    record.put<int32_t>(settings.scheme);
    record.put<uint8_t>(settings.logarithmic);
    stream.writeData(bytes, sizeof bytes);
}
