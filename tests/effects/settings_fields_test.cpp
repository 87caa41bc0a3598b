/*
 * Tests the field tables that describe each built-in effect's settings block. parseAssignment
 * turns "name=value" text into a FieldAssignment or failure text; applyAssignments and
 * changeEffectSettings then apply a set of them and check ranges that depend on other fields with
 * the final values in force. encodeSettings and decodeSettings convert between field values and
 * the bytes an effect's WriteConfig produces, and valueText prints a value as it would be typed.
 * Shape and band fields are checked against the stored layouts the effects themselves read.
 */
#include "config/settings_stream.h"
#include "effects/builtin_effects.h"
#include "effects/effect_shape.h"
#include "effects/fade.h"
#include "effects/noise_reduction.h"
#include "effects/settings_fields.h"
#include "effects/auto_trim.h"
#include "effects/channel_mix.h"
#include "effects/doppler.h"
#include "effects/echo.h"
#include "effects/flanger.h"
#include "effects/interpolate.h"
#include "effects/invert.h"
#include "effects/level_match.h"
#include "effects/mechanize.h"
#include "effects/offset.h"
#include "effects/parametric_eq.h"
#include "effects/remove_vocals.h"
#include "effects/reverb.h"
#include "effects/reverse.h"
#include "effects/shape_effects.h"
#include "effects/smoother.h"
#include "effects/volume.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <variant>

namespace {

const SettingsFields& recordOf(const char* name)
{
    // A missing record is reported with the effect's name so the failing table is named in the
    // output.
    const SettingsFields* record = builtinSettingsFields(name);
    EXPECT_NE(record, nullptr) << name;
    return *record;
}

// The failure text, or "" when the assignment parses.
std::string parseFailure(const SettingsFields& record, const std::string& text)
{
    auto parsed = parseAssignment(record, text);
    // parseAssignment returns a variant; holding a string means the text was rejected, otherwise
    // it holds the FieldAssignment.
    auto* failure = std::get_if<std::string>(&parsed);
    return failure ? *failure : "";
}

// Both volume bounds are inclusive (10 passes, 10.5 and 0 fail), a leading + is accepted, field
// names are case-sensitive, and a missing "=" gives a different message from an empty value.
TEST(SettingsFields, AssignmentsAreCheckedByNameAndRange)
{
    struct Case {
        const char* effect;
        const char* text;
        const char* failureHas; // "" when it must parse
    } cases[] = {
        { volumeDescriptor.name, "volume=0.5", "" },
        { volumeDescriptor.name, "volume=+2", "" },
        { volumeDescriptor.name, "volume=10", "" },
        { volumeDescriptor.name, "volume=10.5", "volume takes 1e-08 to 10" },
        { volumeDescriptor.name, "volume=0", "volume takes 1e-08 to 10" },
        { volumeDescriptor.name, "volume=nan", "volume takes a number" },
        { volumeDescriptor.name, "volume=1x", "volume takes a number" },
        { volumeDescriptor.name, "volume=", "volume takes a number" },
        { volumeDescriptor.name, "volume", "volume needs a value" },
        { volumeDescriptor.name, "gain=1", "no field gain" },
        { volumeDescriptor.name, "Volume=1", "no field Volume" },
        { fadeInDescriptor.name, "logarithmic=1", "" },
        { fadeInDescriptor.name, "logarithmic=2", "logarithmic takes 0 to 1" },
        { fadeInDescriptor.name, "logarithmic=0.5", "logarithmic takes a whole number" },
        // The level's range follows the curve byte: checked when applied.
        { fadeInDescriptor.name, "from=-20", "" },
        { invertDescriptor.name, "volume=1", "(it has none)" },
    };
    for (const Case& c : cases) {
        std::string failure = parseFailure(recordOf(c.effect), c.text);
        // failureHas is never null; an empty string marks a case that must parse.
        if (*c.failureHas == 0)
            EXPECT_EQ(failure, "") << c.text;
        else
            EXPECT_NE(failure.find(c.failureHas), std::string::npos) << c.text << ": " << failure;
    }
}

// The ranges of the fades' levels follow the curve byte, also when only the
// byte is set and the levels come from before.
TEST(SettingsFields, SwitchedRangesAreCheckedWithTheSwitchInForce)
{
    struct Case {
        std::vector<const char*> set;
        const char* failureHas;
    } cases[] = {
        { { "from=0.5" }, "" },
        { { "from=-20" }, "from takes 0 to 1, not -20 while logarithmic is 0" },
        { { "logarithmic=1", "from=-20", "to=0" }, "" },
        { { "from=-20", "to=0", "logarithmic=1" }, "" },
        { { "logarithmic=1", "from=-20" }, "to takes -160 to 0, not 1 while logarithmic is 1" },
        { { "logarithmic=1", "from=-170", "to=0" }, "from takes -160 to 0" },
    };
    const SettingsFields& record = recordOf(fadeInDescriptor.name);
    for (const Case& c : cases) {
        // Field 1 starts at 1.0 and the rest at zero, the levels left from before; the fifth
        // case's message shows field 1 is to, failing on that old 1 once logarithmic is 1.
        std::vector<FieldValue> values(3);
        values[1].number = 1.0;
        std::vector<FieldAssignment> assignments;
        for (const char* text : c.set)
            assignments.push_back(std::get<FieldAssignment>(parseAssignment(record, text)));
        // Ranges are checked after every assignment is applied, so logarithmic=1 given last still
        // admits from=-20, as the fourth case shows.
        auto failure = applyAssignments(record, values, assignments);
        if (*c.failureHas == 0)
            EXPECT_FALSE(failure) << c.set[0] << ": " << failure.value_or("");
        else
            EXPECT_NE(failure.value_or("").find(c.failureHas), std::string::npos)
                << c.set[0] << ": " << failure.value_or("none");
    }
}

// Each table describes the block its effect writes, whole, with the
// effect's own defaults.
TEST(SettingsFields, TablesDescribeWhatTheEffectsWrite)
{
    for (const auto* entry : { &volumeDescriptor, &fadeInDescriptor, &fadeOutDescriptor,
             &invertDescriptor, &reverseDescriptor, &echoDescriptor, &reverbDescriptor,
             &flangerDescriptor, &mechanizeDescriptor, &offsetDescriptor, &channelMixDescriptor,
             &panDescriptor, &removeVocalsDescriptor, &smootherDescriptor, &matchDescriptor,
             &volumeShapeDescriptor, &dopplerDescriptor, &maxMatchDescriptor,
             &interpolateDescriptor, &autoTrimDescriptor }) {
        const SettingsFields& record = recordOf(entry->name);
        // Built-in effects are released through Release, so the unique_ptr carries that as its
        // deleter.
        std::unique_ptr<Ofx::Effect, void (*)(Ofx::Effect*)> effect(
            createBuiltinEffect(entry->name), [](Ofx::Effect* e) { e->Release(); });
        ASSERT_TRUE(effect);
        SettingsWriter written;
        bool writes = effect->WriteConfig(written);
        // An effect whose table has no fields must report that it writes nothing, and one with
        // fields must write.
        EXPECT_EQ(writes, !record.fields.empty()) << entry->name;
        auto values = decodeSettings(record, { written.data(), static_cast<size_t>(written.size()) });
        ASSERT_TRUE(values) << entry->name;
        // Re-encoding the decoded values must give the same byte count, so the table accounts for
        // the whole block.
        EXPECT_EQ(encodeSettings(record, *values).size(), static_cast<size_t>(written.size())) << entry->name;
        // Each decoded default, printed as typed, must match the table's defaultText.
        for (size_t i = 0; i < record.fields.size(); ++i)
            EXPECT_EQ(valueText(record.fields[i], (*values)[i]), record.fields[i].defaultText)
                << entry->name << " " << record.fields[i].name;
    }
}

TEST(SettingsFields, ChangedSettingsReachTheEffectThroughItsBlock)
{
    FadeEffect fade;
    const SettingsFields& record = recordOf(fade.Name());
    std::vector<FieldAssignment> assignments;
    for (const char* text : { "logarithmic=1", "from=-20", "to=-6" })
        assignments.push_back(std::get<FieldAssignment>(parseAssignment(record, text)));
    // A false result means no failure text: all three values reached the effect.
    EXPECT_FALSE(changeEffectSettings(fade, record, assignments));
    EXPECT_EQ(fade.settings().from, -20.0);
    EXPECT_EQ(fade.settings().to, -6.0);
    EXPECT_EQ(fade.settings().logarithmic, 1);

    assignments = { std::get<FieldAssignment>(parseAssignment(record, "logarithmic=0")) };
    // logarithmic=0 leaves from at -20, outside 0 to 1, so the change is refused and the effect
    // keeps logarithmic 1; nothing is applied when the check fails.
    auto failure = changeEffectSettings(fade, record, assignments);
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->find("from takes 0 to 1"), std::string::npos) << *failure;
    EXPECT_EQ(fade.settings().logarithmic, 1);
}

// A record with a shape followed by another field, as the shape effects
// store theirs.
constexpr SettingsField shapeFields[] = {
    { "shape", SettingsField::Shape, 0, 1.5, "0:1,1:1" },
    { "gain", SettingsField::Double, 0, 2, "1" },
};
// Here x is normalised to 0 to 1 and y may run from 0 to 1.5, as the parse cases show; gain
// follows the points.
const SettingsFields shapeRecord { "shaped", shapeFields };

TEST(SettingsFields, ShapesParseAsNormalisedPoints)
{
    struct Case {
        std::string text;
        const char* failureHas;
    } cases[] = {
        { "shape=0:1,0.5:0.2,1:1.5", "" },
        { "shape=0:0,0:1", "" }, // a step: two points at one time
        { "shape=0:1", "shape takes 2 to 500 points" },
        { "shape=0.5:1,0.2:1", "not 0.2:1" },
        { "shape=-0.1:1,1:1", "not -0.1:1" },
        { "shape=0:1,1.5:1", "not 1.5:1" },
        { "shape=0:1,1:1.6", "not 1:1.6" },
        { "shape=0:1,1", "shape takes points x:y" },
        { "shape=0:1,", "shape takes points x:y" },
        { "shape=", "shape takes points x:y" },
        { "shape=0:1;1:1", "shape takes points x:y" },
    };
    for (const Case& c : cases) {
        std::string failure = parseFailure(shapeRecord, c.text);
        if (*c.failureHas == 0)
            EXPECT_EQ(failure, "") << c.text;
        else
            EXPECT_NE(failure.find(c.failureHas), std::string::npos) << c.text << ": " << failure;
    }
    std::string many = "shape=";
    // One point more than maxPoints, each x a thousandth further on so they stay ascending, so
    // only the count can fail.
    for (int i = 0; i <= ShapeRecord::maxPoints; ++i)
        many += (i ? "," : "") + std::to_string(i / 1000.0) + ":1";
    EXPECT_NE(parseFailure(shapeRecord, many).find("2 to 500"), std::string::npos);
}

// The encoded shape is the stored form the shape effects read, and the
// field after it starts where the points end.
TEST(SettingsFields, ShapesEncodeAsTheStoredShapeRecord)
{
    std::vector<FieldValue> values(2);
    std::vector<FieldAssignment> assignments {
        std::get<FieldAssignment>(parseAssignment(shapeRecord, "shape=0:1,0.25:0.5,1:1.5")),
        std::get<FieldAssignment>(parseAssignment(shapeRecord, "gain=0.75")),
    };
    ASSERT_FALSE(applyAssignments(shapeRecord, values, assignments));
    std::vector<unsigned char> block = encodeSettings(shapeRecord, values);
    // 4 + 3 × 16 + 8 = 60 bytes: a 4-byte head, 16 bytes per point and the 8-byte gain.
    EXPECT_EQ(block.size(), 4u + 3 * 16 + 8);

    SettingsReader reader(block.data(), static_cast<int>(block.size()));
    // The record read into sets the time span, so normalised x values are scaled by it: 0.25
    // becomes 1.0 over 4 seconds.
    ShapeRecord shape = ShapeRecord::flat(0, 4, 1, 0, 1.5);
    ASSERT_TRUE(shape.read(reader, false));
    ASSERT_EQ(shape.count, 3);
    EXPECT_EQ(shape.points[1].x, 1.0); // 0.25 of the 4 seconds
    EXPECT_EQ(shape.points[1].y, 0.5);
    EXPECT_EQ(shape.points[2].y, 1.5);
    double gain = 0;
    // The gain starts right where the last point ends.
    ASSERT_TRUE(reader.readData(&gain, 8));
    EXPECT_EQ(gain, 0.75);

    auto decoded = decodeSettings(shapeRecord, block);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(valueText(shapeFields[0], (*decoded)[0]), "0:1,0.25:0.5,1:1.5");
    // Dropping the last byte cuts the gain short, so decoding fails rather than giving partial
    // values.
    EXPECT_FALSE(decodeSettings(shapeRecord, std::span(block).first(block.size() - 1)));
}

} // namespace

// The noise-reduction envelope stores its levels normalised over -100 to 0
// dB; they are typed and shown in dB.
TEST(SettingsFields, ANormalisedShapeIsTypedInItsOwnUnits)
{
    NoiseReductionEffect noise;
    const SettingsFields& record = recordOf(noise.Name());
    SettingsWriter written;
    ASSERT_TRUE(noise.WriteConfig(written));
    auto values = decodeSettings(record, { written.data(), static_cast<size_t>(written.size()) });
    ASSERT_TRUE(values);
    // The stored default is flat at the bottom of the -100 to 0 range, so it prints as -100 at
    // both ends.
    EXPECT_EQ(valueText(record.fields[0], (*values)[0]), "0:-100,1:-100");
    std::vector<FieldAssignment> assignments {
        std::get<FieldAssignment>(parseAssignment(record, "envelope=0:-60,0.5:-80,1:-40")),
        std::get<FieldAssignment>(parseAssignment(record, "printSource=0")),
    };
    EXPECT_FALSE(changeEffectSettings(noise, record, assignments));
    const ShapeRecord envelope = noise.shape();
    ASSERT_EQ(envelope.count, 3);
    struct Point {
        double hz, db;
    };
    // Typed x is normalised over 20 Hz to 20 kHz: 0.5 gives 20 + 0.5 × 19980 = 10010 Hz, while y
    // is stored and read in dB.
    const Point expected[] = { { 20, -60 }, { 10010, -80 }, { 20000, -40 } };
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(envelope.points[i].x, expected[i].hz, 1e-9) << i;
        EXPECT_NEAR(envelope.points[i].y, expected[i].db, 1e-9) << i;
    }
    // -101 lies below the -100 floor, so the point is rejected by its text.
    EXPECT_NE(parseFailure(record, "envelope=0:-101,1:0").find("not 0:-101"), std::string::npos);
}

TEST(SettingsFields, ParametricBandsParseAsTriplesInTheirRanges)
{
    // Gain runs to 20 (21 fails, -100 passes), centre from 20 to 20000 (19 fails) and width up to
    // 10000 (10001 fails); an empty list is allowed.
    const SettingsFields& record = recordOf(parametricEqDescriptor.name);
    struct Case {
        std::string text;
        const char* failureHas;
    } cases[] = {
        { "bands=6:1000:100,-3.5:200:20", "" },
        { "bands=", "" }, // no bands: the sound passes unchanged
        { "bands=-100:20:20,20:20000:10000", "" },
        { "bands=1:1000", "bands takes bands gain:centre:width" },
        { "bands=1:1000:20:5", "bands takes bands gain:centre:width" },
        { "bands=1:1000:20,", "bands takes bands gain:centre:width" },
        { "bands=a:b:c", "bands takes bands gain:centre:width" },
        { "bands=21:1000:20", "not 21:1000:20" },
        { "bands=0:19:20", "not 0:19:20" },
        { "bands=0:1000:10001", "not 0:1000:10001" },
    };
    for (const Case& c : cases) {
        std::string failure = parseFailure(record, c.text);
        if (*c.failureHas == 0)
            EXPECT_EQ(failure, "") << c.text;
        else
            EXPECT_NE(failure.find(c.failureHas), std::string::npos) << c.text << ": " << failure;
    }
    std::string many = "bands=";
    // 41 bands, one over the limit of 40 that the message names.
    for (int i = 0; i <= 40; ++i)
        many += (i ? "," : "") + std::string("1:1000:20");
    EXPECT_NE(parseFailure(record, many).find("0 to 40"), std::string::npos);
}

TEST(SettingsFields, ParametricBandsEncodeAsTheStoredRecord)
{
    const SettingsFields& record = recordOf(parametricEqDescriptor.name);
    std::vector<FieldValue> values(1);
    std::vector<FieldAssignment> assignments {
        std::get<FieldAssignment>(parseAssignment(record, "bands=6:1000:100,-3.5:200:20")),
    };
    ASSERT_FALSE(applyAssignments(record, values, assignments));
    std::vector<unsigned char> block = encodeSettings(record, values);
    // A 4-byte count, then 24 bytes per band as three doubles (gain, centre, width): 4 + 48 = 52.
    ASSERT_EQ(block.size(), 4u + 2 * 24);
    int32_t count = 0;
    double third = 0;
    std::memcpy(&count, block.data(), 4);
    // Offset 4 + 24 + 16 skips the count, the whole first band and the second band's gain and
    // centre.
    std::memcpy(&third, block.data() + 4 + 24 + 16, 8);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(third, 20.0); // the second band's width
    auto decoded = decodeSettings(record, block);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(valueText(record.fields[0], (*decoded)[0]), "6:1000:100,-3.5:200:20");
    // Byte 3 is the high byte of the little-endian count, so 0x80 sets its sign bit.
    block[3] = 0x80; // a negative count is no record
    EXPECT_FALSE(decodeSettings(record, block));
}
