// The built-in effects' stored settings blocks, a preset, a chain and a batch
// list, held to the bytes an earlier release wrote (stored_settings_fixture.h):
// users' stores keep them for years.
#include "stored_settings_fixture.h"

#include "config/batch_settings.h"
#include "config/chains.h"
#include "config/presets.h"
#include "config/settings_stream.h"
#include "config/config_fixture.h"
#include "effects/builtin_effects.h"
#include "effects/effect_manager.h"
#include "effects/settings_fields.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <variant>

namespace {

// Reads the whole file from the folder named by STORED_SETTINGS_FIXTURE_DIR; a file that will not
// open yields an empty string.
std::string fixtureText(const char* name)
{
    std::ifstream file(std::string(STORED_SETTINGS_FIXTURE_DIR) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Parsed once for all tests; a parse failure is reported in the first test that asks, and an empty
// list is returned after that.
const std::vector<StoredEffectBlock>& storedBlocks()
{
    static const std::vector<StoredEffectBlock> blocks = [] {
        auto parsed = parseEffectBlocks(fixtureText("stored_settings_blocks.txt"));
        EXPECT_TRUE(parsed.has_value());
        // With an empty list the per-block tests pass vacuously, but
        // EveryEffectWithSettingsHasABlock then fails on the count.
        return parsed.value_or(std::vector<StoredEffectBlock> {});
    }();
    return blocks;
}

// The same deleter as the fixture's, since that one sits in the fixture's anonymous namespace.
struct EffectReleaser {
    void operator()(Ofx::Effect* effect) const { effect->Release(); }
};
using EffectHandle = std::unique_ptr<Ofx::Effect, EffectReleaser>;

// May hold null; callers assert it before use.
EffectHandle newEffect(const std::string& location)
{
    return EffectHandle(createEffect(builtinEffectModules(), splitEffectLocation(location)));
}

// A failed write is reported, and whatever bytes the writer holds are still returned.
std::vector<unsigned char> writtenBlock(Ofx::Effect& effect)
{
    SettingsWriter writer;
    EXPECT_TRUE(effect.WriteConfig(writer));
    return { writer.data(), writer.data() + writer.size() };
}

// On a miss it records a failure and returns an empty block, so callers go on and their byte
// comparison fails too.
const StoredEffectBlock& storedBlockOf(const std::string& location)
{
    for (const StoredEffectBlock& stored : storedBlocks())
        if (stored.location == location)
            return stored;
    ADD_FAILURE() << "no stored block for " << location;
    static const StoredEffectBlock none;
    return none;
}

// Every effect with settings has its block, so a new effect cannot slip by.
TEST(StoredSettings, EveryEffectWithSettingsHasABlock)
{
    // Unlike the generator, every built-in effect must have a settings record here.
    const Ofx::Interface& table = builtinEffectInterface();
    size_t withSettings = 0;
    for (int i = 0; i < table.count; ++i) {
        const SettingsFields* record = builtinSettingsFields(table.entries[i].name);
        ASSERT_NE(record, nullptr) << table.entries[i].name;
        if (record->fields.empty())
            continue;
        ++withSettings;
        // Used only for its failure on a missing block.
        storedBlockOf(effectLocation(table.entries[i].name, builtinEffectModuleName));
    }
    // Equal counts together with every lookup passing rule out extra blocks or duplicates.
    EXPECT_EQ(storedBlocks().size(), withSettings);
}

// Reading a stored block and writing it again must give the same bytes, as a user's old store
// expects.
TEST(StoredSettings, EachBlockIsReadAndWrittenBackUnchanged)
{
    for (const StoredEffectBlock& stored : storedBlocks()) {
        SCOPED_TRACE(stored.location);
        EffectHandle effect = newEffect(stored.location);
        ASSERT_TRUE(effect);
        SettingsReader reader(stored.block.data(), static_cast<int>(stored.block.size()));
        ASSERT_TRUE(effect->ReadConfig(reader));
        // Compared as hex so a mismatch shows readable text.
        EXPECT_EQ(hexOf(writtenBlock(*effect)), hexOf(stored.block));
    }
}

// Checks the decoder against the stored values text, field by field in record order.
TEST(StoredSettings, EachBlockDecodesToItsValues)
{
    for (const StoredEffectBlock& stored : storedBlocks()) {
        SCOPED_TRACE(stored.location);
        // The record is found by the display name split from the location.
        const SettingsFields* record = builtinSettingsFields(splitEffectLocation(stored.location).displayName);
        ASSERT_NE(record, nullptr);
        auto decoded = decodeSettings(*record, stored.block);
        ASSERT_TRUE(decoded.has_value());
        ASSERT_EQ(decoded->size(), stored.values.size());
        for (size_t field = 0; field < decoded->size(); ++field)
            EXPECT_EQ(std::string(record->fields[field].name) + "=" + valueText(record->fields[field], (*decoded)[field]),
                stored.values[field]);
    }
}

// Setting the fields by name on a new effect must give the very block:
// two fields of one type exchanged anywhere on the way show up here.
TEST(StoredSettings, TheValuesSetByNameWriteTheBlock)
{
    // A value that no longer parses fails at once and shows the parser's message.
    for (const StoredEffectBlock& stored : storedBlocks()) {
        SCOPED_TRACE(stored.location);
        const SettingsFields* record = builtinSettingsFields(splitEffectLocation(stored.location).displayName);
        ASSERT_NE(record, nullptr);
        std::vector<FieldAssignment> assignments;
        for (const std::string& text : stored.values) {
            auto parsed = parseAssignment(*record, text);
            ASSERT_TRUE(std::holds_alternative<FieldAssignment>(parsed)) << std::get<std::string>(parsed);
            assignments.push_back(std::get<FieldAssignment>(parsed));
        }
        EffectHandle effect = newEffect(stored.location);
        ASSERT_TRUE(effect);
        auto failure = changeEffectSettings(*effect, *record, assignments);
        ASSERT_FALSE(failure) << *failure;
        EXPECT_EQ(hexOf(writtenBlock(*effect)), hexOf(stored.block));
    }
}

using StoredConfigTest = ConfigTest;

// The fixture's saves must give the same store listing as the stored file, byte for byte.
TEST_F(StoredConfigTest, APresetAChainAndABatchListAreStoredAsBefore)
{
    auto failure = saveFixtureConfig(store(), storedBlocks());
    ASSERT_FALSE(failure) << *failure;
    EXPECT_EQ(fixtureConfigListing(store()), fixtureText("stored_settings_config.txt"));
}

// What a chain load hands each effect, kept as written blocks.
class RecordingBuilder : public ChainBuilder {
public:
    // Keeps the effect even when none was made, so effects and locations stay in step for
    // removeLastEffect.
    std::optional<std::string> appendEffect(const EffectLocation& location) override
    {
        effects.emplace_back(createEffect(builtinEffectModules(), location));
        locations.push_back(effectLocation(location.displayName, location.module));
        return effects.back() ? std::nullopt : std::optional<std::string>("no effect");
    }
    // Applies to the effect appended last, so the load must append before it reads.
    bool readSettings(Obase::ConfigRead& stream) override { return effects.back()->ReadConfig(stream); }
    void removeLastEffect() override
    {
        effects.pop_back();
        locations.pop_back();
    }
    std::vector<EffectHandle> effects;
    std::vector<std::string> locations;
};

// Loads back what saveFixtureConfig saved and compares each effect's written block with its stored
// block.
TEST_F(StoredConfigTest, ThePresetTheChainAndTheBatchListReadBack)
{
    ASSERT_FALSE(saveFixtureConfig(store(), storedBlocks()));

    EffectHandle preset = newEffect(fixturePresetEffect);
    ASSERT_TRUE(loadPreset(store(), effectPresetGroup, *preset, fixturePresetName));
    EXPECT_EQ(hexOf(writtenBlock(*preset)), hexOf(storedBlockOf(fixturePresetEffect).block));

    RecordingBuilder chain;
    auto failure = loadChain(store(), fixtureChainName, chain);
    ASSERT_FALSE(failure) << *failure;
    ASSERT_EQ(chain.effects.size(), fixtureChainEffects.size());
    for (size_t link = 0; link < chain.effects.size(); ++link) {
        // The location is rebuilt from display name and module, so it must match the fixture's
        // text exactly.
        EXPECT_EQ(chain.locations[link], fixtureChainEffects[link]);
        EXPECT_EQ(hexOf(writtenBlock(*chain.effects[link])), hexOf(storedBlockOf(fixtureChainEffects[link]).block))
            << fixtureChainEffects[link];
    }

    std::vector<StoredBatchStep> steps = loadBatchSteps(store(), fixtureBatchPreset);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].kind, StoredBatchStep::Effect);
    EXPECT_EQ(steps[0].caption, fixturePresetEffect);
    EXPECT_EQ(steps[0].preset, fixturePresetName);
    EXPECT_EQ(steps[1].kind, StoredBatchStep::Chain);
    EXPECT_EQ(steps[1].caption, fixtureChainName);
    EXPECT_EQ(steps[2].kind, StoredBatchStep::Edit);
    // The same bytes saveFixtureConfig passed for the Edit step, compared as hex.
    EXPECT_EQ(hexOf(steps[2].record), "010000009a9999999999e93f");
}

} // namespace
