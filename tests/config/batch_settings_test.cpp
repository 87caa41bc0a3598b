/*
 * Round-trips batch conversion settings and stored step lists through the store that the
 * ConfigTest fixture opens in a fresh directory, and checks the stored form directly with
 * SettingsKey. saveBatchSettings and loadBatchSettings must give back every field, while a stored
 * rate the loader rejects falls back to 44100. saveBatchSteps writes a named list under
 * "Batch\\Preset\\<name>", and loadBatchSteps reads it back in order.
 */
#include "config/batch_settings.h"
#include "config/settings_key.h"
#include "config_fixture.h"

#include <gtest/gtest.h>

namespace {

using BatchSettingsTest = ConfigTest;

TEST_F(BatchSettingsTest, ChoicesReadBackAsWritten)
{
    // Nothing is stored yet, so this is the default the loader supplies.
    EXPECT_EQ(loadBatchSettings(store()).rate, 44100) << "the default rate";
    BatchSettings settings;
    settings.convertAll = true;
    settings.rateBox = true;
    settings.rate = 22050;
    settings.commonFolder = true;
    // Non-ASCII text checks that strings pass through the store byte for byte.
    settings.folder = "/tmp/выход";
    settings.overwrite = true;
    settings.replaceInfo = true;
    settings.addFolder = "/music";
    settings.type = "Apple";
    settings.attributes = "PCM signed 16 bit, stereo";
    saveBatchSettings(store(), settings);
    BatchSettings back = loadBatchSettings(store());
    EXPECT_TRUE(back.convertAll && back.rateBox && back.commonFolder && back.overwrite && back.replaceInfo);
    EXPECT_EQ(back.rate, 22050);
    EXPECT_EQ(back.folder, settings.folder);
    EXPECT_EQ(back.addFolder, settings.addFolder);
    EXPECT_EQ(back.type, settings.type);
    EXPECT_EQ(back.attributes, settings.attributes);

    // The rate is written straight into the key, bypassing saveBatchSettings, so only the loader's
    // own range check stands between 5 and the result, which must be 44100.
    SettingsKey(store(), batchKey).writeInteger("Rate", 5);
    EXPECT_EQ(loadBatchSettings(store()).rate, 44100) << "a stored rate out of range";
}

TEST_F(BatchSettingsTest, StepKindsFollowTheirValuesAndReadingStopsAtAGap)
{
    // One step of each kind, each filling only the field its kind uses: the effect its preset, the
    // edit a record of four integers, and the chain only its caption.
    std::vector<StoredBatchStep> steps(3);
    steps[0] = {StoredBatchStep::Effect, "Эхо <Ostrevan*>", "Зал", {}, {}};
    steps[1] = {StoredBatchStep::Chain, "Мастеринг", {}, {}, {}};
    steps[2] = {StoredBatchStep::Edit, "Trim", {}, {6, 0, 0, 0}, {}};
    saveBatchSteps(store(), steps, "Test");
    std::vector<StoredBatchStep> back = loadBatchSteps(store(), "Test");
    ASSERT_EQ(back.size(), 3u);
    for (size_t n = 0; n < back.size(); ++n) {
        EXPECT_EQ(back[n].kind, steps[n].kind) << n;
        EXPECT_EQ(back[n].caption, steps[n].caption) << n;
        EXPECT_EQ(back[n].preset, steps[n].preset) << n;
        EXPECT_EQ(back[n].record, steps[n].record) << n;
        EXPECT_EQ(back[n].settings, steps[n].settings) << n;
    }

    // A shorter list replaces the longer one whole.
    saveBatchSteps(store(), {steps[1]}, "Test");
    // Saving one step over three must drop the values at positions 1 and 2; otherwise the load
    // would still return three steps.
    EXPECT_EQ(loadBatchSteps(store(), "Test").size(), 1u);

    // A value "2" with no "1" before it is written into the list's own key; loading stops at the
    // first missing position, so the count stays one.
    SettingsKey key(store(), "Batch\\Preset\\Test");
    key.writeText("2", "after a gap");
    EXPECT_EQ(loadBatchSteps(store(), "Test").size(), 1u);
    // A list never saved loads as empty instead of failing.
    EXPECT_TRUE(loadBatchSteps(store(), "None").empty());
}

// An effect's fields set by name lie in "NS", one "NAME=VALUE" a line; a
// step without them writes no such value, so lists stored before keep
// their values exactly.
TEST_F(BatchSettingsTest, AnEffectsFieldsLieInALineEachBesideItsPreset)
{
    std::vector<StoredBatchStep> steps(2);
    // The first step's two fields must be stored joined by a newline in the value "0S".
    steps[0] = {StoredBatchStep::Effect, "Громкость <Ostrevan*>", "Тише", {}, {"volume=0.5", "shape=0:1,1:0.5"}};
    steps[1] = {StoredBatchStep::Effect, "Эхо <Ostrevan*>", "Зал", {}, {}};
    saveBatchSteps(store(), steps, "Fields");
    SettingsKey key(store(), "Batch\\Preset\\Fields");
    EXPECT_EQ(key.readText("0S", ""), "volume=0.5\nshape=0:1,1:0.5");
    // A step with no fields writes no "1S" value at all, not an empty one.
    EXPECT_FALSE(key.valueExists("1S"));
    std::vector<StoredBatchStep> back = loadBatchSteps(store(), "Fields");
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].settings, steps[0].settings);
    EXPECT_TRUE(back[1].settings.empty());
    EXPECT_EQ(back[1].preset, "Зал");
}

} // namespace
