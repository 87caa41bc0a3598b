/*
 * Tests saving, loading, listing and deleting presets for plugin objects, using FakeEffect, whose
 * settings block is a 4-byte version followed by an 8-byte gain. Presets live under a key that
 * presetKeyPath builds from the group, the object's module name and the object's name; a group
 * that starts with a backslash is placed at the top instead of below Presets. A load without a
 * name reads the preset named Default, names match without regard to case, and a load that fails
 * leaves the object's settings as they were.
 */
#include "config/presets.h"
#include "config/settings_key.h"
#include "config_fixture.h"

#include <gtest/gtest.h>

namespace {

using PresetsTest = ConfigTest;

const std::string product = "Software\\Ostrevan\\Ostrevan";

// An effect-like object whose settings are a version word and a gain, and
// which refuses blocks of a newer version.
class FakeEffect : public Obase::PluginObject {
public:
    explicit FakeEffect(const char* name, int flags = objectHasSettings)
        : name_(name)
        , flags_(flags)
    {
        // This module name becomes the part of the path after the group, so every preset here
        // lands under Ostrevan*.
        moduleName = "Ostrevan*";
    }
    const char* Name() override { return name_; }
    int Flags() override { return flags_; }
    bool WriteConfig(Obase::ConfigWrite& stream) override
    {
        if (refuseWrite)
            return false;
        // Writes 12 bytes, the version and then the gain, and stops at the first failed write; the
        // Python checks below expect this layout.
        return stream.writeData(&version, 4) && stream.writeData(&gain, 8);
    }
    bool ReadConfig(Obase::ConfigRead& stream) override
    {
        ++reads;
        int32_t readVersion;
        double readGain;
        // A version above 1 is refused only after both fields are read. gain is set only when
        // every check passes, so a failed load leaves it unchanged.
        if (!stream.readData(&readVersion, 4) || !stream.readData(&readGain, 8) || readVersion > 1)
            return false;
        gain = readGain;
        return true;
    }

    int32_t version = 1;
    double gain = 0;
    bool refuseWrite = false;
    // Counts ReadConfig calls, so a test can prove that no read happened.
    int reads = 0;

private:
    const char* name_;
    int flags_;
};

struct PathRow {
    const char* group;
    const char* module;
    const char* name;
    bool withName;
    const char* expected;
};

TEST(PresetPaths, FollowTheGroupModuleAndName)
{
    // An empty module leaves an empty part, giving two backslashes in a row. A group starting with
    // a backslash drops Presets, and withName false stops at the module's key.
    const PathRow rows[] = {
        { "Effect\\", "Ostrevan*", "Эхо", true, "Presets\\Effect\\Ostrevan*\\Эхо" },
        { "Effect\\", "Ostrevan*", "Эхо", false, "Presets\\Effect\\Ostrevan*" },
        { "File\\", "Ostrevan*", "PCM", true, "Presets\\File\\Ostrevan*\\PCM" },
        { "Effect\\", "", "Plain", true, "Presets\\Effect\\\\Plain" },
        { "\\Control\\Visual\\Left\\", "Ostrevan*", "Level", true, "Control\\Visual\\Left\\Ostrevan*\\Level" },
        { "\\Control\\Visual\\Left\\", "Ostrevan*", "Level", false, "Control\\Visual\\Left\\Ostrevan*" },
    };
    for (const PathRow& row : rows)
        EXPECT_EQ(presetKeyPath(row.group, row.module, row.name, row.withName), row.expected) << row.expected;
}

TEST_F(PresetsTest, SavedPresetsLoadBackAndTheDefaultIsTheLastUsed)
{
    FakeEffect effect("Сужение/Расширение");
    effect.gain = 0.25;
    ASSERT_TRUE(savePreset(store(), "Effect\\", effect, "Default"));
    effect.gain = 0.75;
    ASSERT_TRUE(savePreset(store(), "Effect\\", effect, "Loud"));
    effect.gain = 0;
    // With no name the load reads Default, so the gain returns to 0.25 even though Loud was saved
    // last.
    EXPECT_TRUE(loadPreset(store(), "Effect\\", effect));
    EXPECT_EQ(effect.gain, 0.25);
    // LOUD finds Loud because lookups ignore case; the delete below with "loud" relies on the same
    // rule.
    EXPECT_TRUE(loadPreset(store(), "Effect\\", effect, "LOUD"));
    EXPECT_EQ(effect.gain, 0.75);
    EXPECT_EQ(listPresets(store(), "Effect\\", effect), (std::vector<std::string> { "Default", "Loud" }));
    EXPECT_TRUE(deletePreset(store(), "Effect\\", effect, "loud"));
    EXPECT_FALSE(loadPreset(store(), "Effect\\", effect, "Loud"));
    EXPECT_EQ(listPresets(store(), "Effect\\", effect), std::vector<std::string> { "Default" });

    // The effect's name is one key, "/" and all, at the place other programs expect.
    std::string script = std::string(pythonStoreHelpers) + R"py(
print(values(sys.argv[2]) == [('Default', 'blob', struct.pack('<id', 1, 0.25))])
)py";
    // After Loud is deleted, the only value left must be the blob packed from int 1 and double
    // 0.25.
    EXPECT_EQ(
        runPython(script, { databasePath(), product + "\\Presets\\Effect\\Ostrevan*\\Сужение/Расширение" }), "True\n");
}

TEST_F(PresetsTest, LoadsThatCannotApplyFailAndKeepTheSettings)
{
    FakeEffect effect("Эхо");
    effect.gain = 0.5;
    EXPECT_FALSE(loadPreset(store(), "Effect\\", effect)) << "no Default stored yet";
    EXPECT_FALSE(loadPreset(store(), "Effect\\", effect, "Missing"));

    // Version 2 is saved without complaint, but ReadConfig refuses it, so the load fails and the
    // gain stays 0.5.
    effect.version = 2;
    ASSERT_TRUE(savePreset(store(), "Effect\\", effect, "Newer"));
    effect.version = 1;
    effect.gain = 0.5;
    EXPECT_FALSE(loadPreset(store(), "Effect\\", effect, "Newer"));
    EXPECT_EQ(effect.gain, 0.5);

    // These four bytes hold a version but no gain, so reading the gain fails.
    SettingsKey(store(), "Presets\\Effect\\Ostrevan*\\Эхо").writeBinary("Short", "\x01\x00\x00\x00", 4);
    EXPECT_FALSE(loadPreset(store(), "Effect\\", effect, "Short"));
    EXPECT_EQ(effect.gain, 0.5);
}

TEST_F(PresetsTest, ObjectsWithoutSettingsLoadNothing)
{
    FakeEffect reverse("Реверс", 0);
    // Without objectHasSettings the load succeeds without calling ReadConfig at all.
    EXPECT_TRUE(loadPreset(store(), "Effect\\", reverse));
    EXPECT_EQ(reverse.reads, 0);
}

TEST_F(PresetsTest, ARefusedSaveStoresNothing)
{
    FakeEffect effect("Эхо");
    ASSERT_TRUE(savePreset(store(), "Effect\\", effect, "Keep"));
    effect.refuseWrite = true;
    // A refused write keeps the stored Keep as it was and creates no New.
    EXPECT_FALSE(savePreset(store(), "Effect\\", effect, "Keep"));
    EXPECT_FALSE(savePreset(store(), "Effect\\", effect, "New"));
    EXPECT_EQ(listPresets(store(), "Effect\\", effect), std::vector<std::string> { "Keep" });
}

TEST_F(PresetsTest, VisualPresetsLiveBelowTheirAbsolutePath)
{
    FakeEffect visual("Level");
    visual.gain = 2;
    ASSERT_TRUE(savePreset(store(), "\\Control\\Visual\\Left\\", visual, "Default"));
    EXPECT_TRUE(SettingsKey(store(), "Control\\Visual\\Left\\Ostrevan*\\Level").valueExists("Default"));
    EXPECT_FALSE(SettingsKey(store()).keyExists("Presets"));
}

} // namespace
