#include "effects/settings_fields.h"

#include "config/settings_stream.h"
#include "effects/builtin_effects.h"
#include "effects/declick.h"
#include "effects/doppler.h"
#include "effects/echo.h"
#include "effects/effect_shape.h"
#include "effects/expander.h"
#include "effects/filter_ranges.h"
#include "effects/flanger.h"
#include "effects/level_match.h"
#include "effects/maximize.h"
#include "effects/mechanize.h"
#include "effects/noise_reduction.h"
#include "effects/offset.h"
#include "effects/pitch.h"
#include "effects/remove_vocals.h"
#include "effects/reverb.h"
#include "effects/silencer.h"
#include "effects/smoother.h"
#include "effects/time_warp.h"
#include "effects/volume.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

using Field = SettingsField;

// The fades' levels are gains 0 to 1, or -160 to 0 dB when logarithmic.
constexpr Field fadeInFields[] = {
    { "from", Field::Double, 0, 1, "0", 2, -160, 0 },
    { "to", Field::Double, 0, 1, "1", 2, -160, 0 },
    { "logarithmic", Field::Byte, 0, 1, "0" },
};
constexpr Field fadeOutFields[] = {
    { "from", Field::Double, 0, 1, "1", 2, -160, 0 },
    { "to", Field::Double, 0, 1, "0", 2, -160, 0 },
    { "logarithmic", Field::Byte, 0, 1, "0" },
};
constexpr Field volumeFields[] = {
    { "volume", Field::Double, quietestGain, loudestGain, "1" },
};

// Echo's block begins with its version word, which only takes 1.
constexpr Field echoFields[] = {
    { "version", Field::Int32, EchoEffect::blockVersion, EchoEffect::blockVersion, "1" },
    { "delay", Field::Double, EchoEffect::shortestDelay, EchoEffect::longestDelay, "0.5" },
    { "volume", Field::Double, EchoEffect::quietestGain, 1, "0.501187233627" },
    { "feedback", Field::Double, 0, 1, "0.001" },
    { "echoes", Field::Int32, 1, EchoEffect::mostEchoes, "1" },
    { "stereo", Field::Byte, 0, 1, "0" },
    { "makeTail", Field::Byte, 0, 1, "0" },
};
constexpr Field reverbFields[] = {
    { "volume", Field::Double, ReverbEffect::quietestGain, 1, "0.0891250938" },
    { "time", Field::Double, ReverbEffect::shortestTime, ReverbEffect::longestTime, "1" },
    { "delayScale", Field::Double, ReverbEffect::smallestScale, ReverbEffect::largestScale, "1" },
};

// Cutoffs and edges in Hz; the effects keep them below half the rate.
constexpr Field passFields[] = {
    { "initial", Field::Double, FilterRange::lowestHz, FilterRange::highestHz, "1000" },
    { "final", Field::Double, FilterRange::lowestHz, FilterRange::highestHz, "1000" },
    { "steepness", Field::Int32, FilterRange::leastSteepness, FilterRange::mostSteepness, "5" },
    { "highPass", Field::Byte, 0, 1, "0" },
};
constexpr Field bandFields[] = {
    { "initialFrom", Field::Double, FilterRange::lowestHz, FilterRange::highestHz, "250" },
    { "initialTo", Field::Double, FilterRange::lowestHz, FilterRange::highestHz, "500" },
    { "finalFrom", Field::Double, FilterRange::lowestHz, FilterRange::highestHz, "250" },
    { "finalTo", Field::Double, FilterRange::lowestHz, FilterRange::highestHz, "500" },
    { "steepness", Field::Int32, FilterRange::leastSteepness, FilterRange::mostSteepness, "5" },
    { "bandPass", Field::Byte, 0, 1, "1" },
    { "dynamic", Field::Byte, 0, 1, "0" },
};
// The faders' -24 to +12 dB as gains.
constexpr double equalizerLowest = 0.063095734448019331;
constexpr double equalizerHighest = 3.9810717055349727;
constexpr Field equalizerFields[] = {
    { "band1", Field::Double, equalizerLowest, equalizerHighest, "1" },
    { "band2", Field::Double, equalizerLowest, equalizerHighest, "1" },
    { "band3", Field::Double, equalizerLowest, equalizerHighest, "1" },
    { "band4", Field::Double, equalizerLowest, equalizerHighest, "1" },
    { "band5", Field::Double, equalizerLowest, equalizerHighest, "1" },
    { "band6", Field::Double, equalizerLowest, equalizerHighest, "1" },
    { "band7", Field::Double, equalizerLowest, equalizerHighest, "1" },
    { "level", Field::Double, equalizerLowest, equalizerHighest, "1" },
};
// The range of gain; centre and width have theirs in bandRanges.
constexpr Field parametricFields[] = {
    { "bands", Field::Bands, FilterRange::parametricLowestDb, FilterRange::parametricHighestDb, "0:1000:20" },
};
constexpr std::pair<double, double> bandRanges[3] = {
    { FilterRange::parametricLowestDb, FilterRange::parametricHighestDb },
    { FilterRange::centreLowestHz, FilterRange::centreHighestHz },
    { FilterRange::widthLowestHz, FilterRange::widthHighestHz },
};

// The transfer curve: x is the input sample from -1 to 1, stored over 0..1
// like every shape's x; y the output sample, stored normalised too.
constexpr Field dynamicsFields[] = {
    { "shape", Field::Shape, -1, 1, "0:-1,1:1", -1, 0, 0, true },
};
// The compressor's block begins with its version word, which only takes 2.
constexpr Field expanderFields[] = {
    { "version", Field::Int32, ExpanderEffect::blockVersion, ExpanderEffect::blockVersion, "2" },
    { "multiplier", Field::Double, ExpanderEffect::smallestMultiplier, ExpanderEffect::largestMultiplier, "1" },
    { "threshold", Field::Double, ExpanderEffect::lowestThreshold, 1, "0.1778279410038923" },
    { "attack", Field::Double, 0, ExpanderEffect::longestTime, "0.1" },
    { "release", Field::Double, 0, ExpanderEffect::longestTime, "0.1" },
    { "expand", Field::Byte, 0, 1, "1" },
    { "anticipate", Field::Byte, 0, 1, "1" },
    { "smooth", Field::Byte, 0, 1, "1" },
};
constexpr Field maximizeFields[] = {
    { "target", Field::Double, MaximizeEffect::quietestTarget, 1, "1" },
};
// The join is held to at most the length kept.
constexpr Field silencerFields[] = {
    { "version", Field::Int32, SilencerEffect::blockVersion, SilencerEffect::blockVersion, "1" },
    { "keepLength", Field::Double, SilencerEffect::shortestLength, SilencerEffect::longestLength, "1" },
    { "joinLength", Field::Double, SilencerEffect::shortestLength, SilencerEffect::longestLength, "0.25" },
    { "threshold", Field::Double, SilencerEffect::lowestThreshold, 1, "0.003981071705534973" },
};
constexpr Field declickFields[] = {
    { "sensitivity", Field::Double, DeclickEffect::leastSensitivity, DeclickEffect::mostSensitivity, "10" },
};

// Flanger: the levels in the page's -200 to 200 %, the delays in seconds.
constexpr Field flangerFields[] = {
    { "sourceVolume", Field::Double, -FlangerEffect::largestFactor, FlangerEffect::largestFactor, "1" },
    { "flangerVolume", Field::Double, -FlangerEffect::largestFactor, FlangerEffect::largestFactor, "0" },
    { "feedback", Field::Double, -FlangerEffect::largestFactor, FlangerEffect::largestFactor, "0" },
    { "fixedDelay", Field::Double, 0, FlangerEffect::longestFixed, "0" },
    { "variableDelay", Field::Double, 0, FlangerEffect::longestVariable, "0" },
    { "frequency", Field::Double, FlangerEffect::lowestFrequency, FlangerEffect::highestFrequency, "0.01" },
    { "sine", Field::Byte, 0, 1, "1" },
    { "stereo", Field::Byte, 0, 1, "0" },
};
// 0 sine, 1 triangle, 2 square, 3 the clipboard sound.
constexpr Field mechanizeFields[] = {
    { "waveform", Field::Int32, 0, 3, "0" },
    { "frequency", Field::Double, MechanizeEffect::lowestFrequency, MechanizeEffect::highestFrequency, "100" },
};
constexpr Field offsetFields[] = {
    { "leftOffset", Field::Double, -OffsetEffect::largestOffset, OffsetEffect::largestOffset, "0" },
    { "rightOffset", Field::Double, -OffsetEffect::largestOffset, OffsetEffect::largestOffset, "0" },
};
// The page's nine ways of making a channel, from "Левый" (0) to the root of L x R (8).
constexpr Field channelMixFields[] = {
    { "leftMode", Field::Int32, 0, 8, "0" },
    { "rightMode", Field::Int32, 0, 8, "1" },
};
constexpr Field panFields[] = {
    { "shape", Field::Shape, -1, 1, "0:0,1:0" },
    { "mix", Field::Byte, 0, 1, "1" },
};
// Gains of the level boxes, 0 meaning off; the band in Hz.
constexpr Field removeVocalsFields[] = {
    { "cancellation", Field::Double, 0, RemoveVocalsEffect::loudestGain, "1" },
    { "bandstopLevel", Field::Double, 0, RemoveVocalsEffect::loudestGain, "1e-10" },
    { "fromFrequency", Field::Double, RemoveVocalsEffect::lowestHz, RemoveVocalsEffect::highestHz, "20" },
    { "toFrequency", Field::Double, RemoveVocalsEffect::lowestHz, RemoveVocalsEffect::highestHz, "20" },
};
constexpr Field smootherFields[] = {
    { "length", Field::Int32, SmootherEffect::shortest, SmootherEffect::longest, "2" },
    { "volume", Field::Double, SmootherEffect::quietestGain, SmootherEffect::loudestGain, "1" },
};
constexpr Field matchFields[] = {
    { "target", Field::Double, MatchEffect::quietestTarget, MatchEffect::loudestTarget, "0.12589254117941673" },
};
constexpr Field volumeShapeFields[] = {
    { "shape", Field::Shape, 0, 1.5, "0:1,1:1" },
};
constexpr Field dopplerFields[] = {
    { "shape", Field::Shape, DopplerEffect::slowest, DopplerEffect::fastest, "0:1,1:1" },
};

constexpr Field pitchFields[] = {
    { "factor", Field::Double, PitchEffect::lowestFactor, PitchEffect::highestFactor, "1" },
    { "fftBits", Field::Int32, PitchEffect::fewestBits, PitchEffect::mostBits, "11" },
    { "overlapPercent", Field::Int32, PitchEffect::leastOverlap, PitchEffect::mostOverlap, "88" },
    { "preserveLength", Field::Byte, 0, 1, "0" },
    { "bySemitone", Field::Byte, 0, 1, "0" },
};
// The value is a length in seconds, or a speed factor while bySpeed is set.
constexpr Field timeWarpFields[] = {
    { "algorithm", Field::Int32, TimeWarpEffect::Rate, TimeWarpEffect::Vocoder, "0" },
    { "value", Field::Double, TimeWarpEffect::shortestLength, TimeWarpEffect::longestLength, "1", 7,
        TimeWarpEffect::slowest, TimeWarpEffect::fastest },
    { "windowSize", Field::Double, TimeWarpEffect::smallestWindow, TimeWarpEffect::largestWindow, "0.03" },
    { "searchRange", Field::Double, TimeWarpEffect::smallestSearch, TimeWarpEffect::largestSearch, "0.005" },
    { "fftBits", Field::Int32, TimeWarpEffect::fewestBits, TimeWarpEffect::mostBits, "11" },
    { "overlapPercent", Field::Int32, TimeWarpEffect::leastOverlap, TimeWarpEffect::mostOverlap, "88" },
    { "synthesis", Field::Byte, 0, 1, "0" },
    { "bySpeed", Field::Byte, 0, 1, "1" },
};
// The envelope's x runs over 20 to 20000 Hz; its y, in dB, is stored
// normalised over its range.
constexpr Field noiseReductionFields[] = {
    { "envelope", Field::Shape, NoiseReductionEffect::quietestDb, 0, "0:-100,1:-100", -1, 0, 0, true },
    { "printSource", Field::Int32, NoiseReductionEffect::Envelope, NoiseReductionEffect::Clipboard, "1" },
    { "fftBits", Field::Int32, NoiseReductionEffect::fewestBits, NoiseReductionEffect::mostBits, "11" },
    { "overlap", Field::Int32, NoiseReductionEffect::leastOverlap, NoiseReductionEffect::mostOverlap, "8" },
    { "scale", Field::Double, NoiseReductionEffect::smallestScale, NoiseReductionEffect::largestScale, "1" },
};

const SettingsFields builtinRecords[] = {
    { BuiltinEffect::echo.name, echoFields },
    { BuiltinEffect::reverb.name, reverbFields },
    { BuiltinEffect::pass.name, passFields },
    { BuiltinEffect::band.name, bandFields },
    { BuiltinEffect::equalizer.name, equalizerFields },
    { BuiltinEffect::parametricEq.name, parametricFields },
    { BuiltinEffect::volume.name, volumeFields },
    { BuiltinEffect::fadeIn.name, fadeInFields },
    { BuiltinEffect::fadeOut.name, fadeOutFields },
    { BuiltinEffect::invert.name, {} },
    { BuiltinEffect::reverse.name, {} },
    { BuiltinEffect::dynamics.name, dynamicsFields },
    { BuiltinEffect::expander.name, expanderFields },
    { BuiltinEffect::maximize.name, maximizeFields },
    { BuiltinEffect::silencer.name, silencerFields },
    { BuiltinEffect::declick.name, declickFields },
    { BuiltinEffect::flanger.name, flangerFields },
    { BuiltinEffect::mechanize.name, mechanizeFields },
    { BuiltinEffect::offset.name, offsetFields },
    { BuiltinEffect::channelMix.name, channelMixFields },
    { BuiltinEffect::pan.name, panFields },
    { BuiltinEffect::removeVocals.name, removeVocalsFields },
    { BuiltinEffect::smoother.name, smootherFields },
    { BuiltinEffect::match.name, matchFields },
    { BuiltinEffect::volumeShape.name, volumeShapeFields },
    { BuiltinEffect::doppler.name, dopplerFields },
    { BuiltinEffect::maxMatch.name, {} },
    { BuiltinEffect::interpolate.name, {} },
    { BuiltinEffect::autoTrim.name, {} },
    { BuiltinEffect::pitch.name, pitchFields },
    { BuiltinEffect::timeWarp.name, timeWarpFields },
    { BuiltinEffect::noiseReduction.name, noiseReductionFields },
};

std::string numberText(double value)
{
    char text[32];
    auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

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
    while (!text.empty()) {
        size_t comma = text.find(',');
        std::string_view band = text.substr(0, comma);
        std::array<double, 3> parts {};
        for (int part = 0; part < 3; ++part) {
            size_t colon = part < 2 ? band.find(':') : band.size();
            if (colon == std::string_view::npos || !parseDouble(band.substr(0, colon), parts[part]))
                return false;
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

// A byte cursor over a stored block.
struct Cursor {
    std::span<const unsigned char> block;
    size_t at = 0;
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

} // namespace

int SettingsFields::indexOf(std::string_view name) const
{
    for (size_t i = 0; i < fields.size(); ++i)
        if (name == fields[i].name)
            return static_cast<int>(i);
    return -1;
}

const SettingsFields* builtinSettingsFields(std::string_view displayName)
{
    for (const SettingsFields& record : builtinRecords)
        if (displayName == record.effectName)
            return &record;
    return nullptr;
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
    if (!parseDouble(valueText, assignment.value.number))
        return std::string(field.name) + " takes a number from " + rangeText(field.minimum, field.maximum) + ", not "
            + std::string(valueText);
    // A switched range is only known once every field is set.
    if (field.switchField < 0)
        if (auto failure = checkNumber(field, assignment.value.number, field.minimum, field.maximum))
            return *failure;
    return assignment;
}

std::optional<std::vector<FieldValue>> decodeSettings(
    const SettingsFields& record, std::span<const unsigned char> block)
{
    Cursor cursor { block };
    std::vector<FieldValue> values(record.fields.size());
    for (size_t i = 0; i < record.fields.size(); ++i) {
        FieldValue& value = values[i];
        switch (record.fields[i].type) {
        case Field::Double:
            if (!cursor.take(value.number))
                return std::nullopt;
            break;
        case Field::Byte: {
            uint8_t byte = 0;
            if (!cursor.take(byte))
                return std::nullopt;
            value.number = byte;
            break;
        }
        case Field::Int32: {
            int32_t number = 0;
            if (!cursor.take(number))
                return std::nullopt;
            value.number = number;
            break;
        }
        case Field::Shape: {
            int32_t count = 0;
            if (!cursor.take(count) || count < 0)
                return std::nullopt;
            for (int32_t point = 0; point < count; ++point) {
                double x = 0, y = 0;
                if (!cursor.take(x) || !cursor.take(y))
                    return std::nullopt;
                if (record.fields[i].normalisedY)
                    y = record.fields[i].minimum + y * (record.fields[i].maximum - record.fields[i].minimum);
                value.points.emplace_back(x, y);
            }
            break;
        }
        case Field::Bands: {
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

std::vector<unsigned char> encodeSettings(const SettingsFields& record, const std::vector<FieldValue>& values)
{
    std::vector<unsigned char> block;
    for (size_t i = 0; i < record.fields.size(); ++i) {
        const FieldValue& value = values[i];
        switch (record.fields[i].type) {
        case Field::Double:
            put(block, value.number);
            break;
        case Field::Byte:
            put(block, static_cast<uint8_t>(value.number));
            break;
        case Field::Int32:
            put(block, static_cast<int32_t>(value.number));
            break;
        case Field::Shape:
            put(block, static_cast<int32_t>(value.points.size()));
            for (auto [x, y] : value.points) {
                const Field& field = record.fields[i];
                put(block, x);
                put(block, field.normalisedY ? (y - field.minimum) / (field.maximum - field.minimum) : y);
            }
            break;
        case Field::Bands:
            put(block, static_cast<int32_t>(value.bands.size()));
            for (const auto& band : value.bands)
                for (double part : band)
                    put(block, part);
            break;
        }
    }
    return block;
}

std::optional<std::string> applyAssignments(
    const SettingsFields& record, std::vector<FieldValue>& values, const std::vector<FieldAssignment>& assignments)
{
    std::vector<bool> touched(record.fields.size());
    for (const FieldAssignment& assignment : assignments) {
        values.at(assignment.field) = assignment.value;
        touched[assignment.field] = true;
    }
    for (size_t i = 0; i < record.fields.size(); ++i) {
        const Field& field = record.fields[i];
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
    SettingsWriter written;
    try {
        if (!effect.WriteConfig(written))
            return "the effect does not write its settings";
    } catch (const Obase::ConfigException&) {
        return "the effect does not write its settings";
    }
    auto values = decodeSettings(record, { written.data(), static_cast<size_t>(written.size()) });
    if (!values)
        return "the effect's settings are shorter than their fields";
    if (auto failure = applyAssignments(record, *values, assignments))
        return failure;
    std::vector<unsigned char> block = encodeSettings(record, *values);
    SettingsReader reader(block.data(), static_cast<int>(block.size()));
    try {
        if (effect.ReadConfig(reader))
            return std::nullopt;
    } catch (const Obase::ConfigException&) {
    }
    return "the effect refused the settings";
}
