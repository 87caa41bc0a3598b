#pragma once

#include <optional>
#include <string>
#include <vector>

// The stored settings blocks of the editor's own effects as one release
// wrote them, kept as text so that every later release can be held to the
// same bytes. stored_settings_blocks.txt holds, per effect with settings,
//   effect <location>
//   values <name>=<value> ...   every field, none at its default
//   block <hex>                 what the effect writes with those values
// and stored_settings_config.txt the settings store's listing after
// saveFixtureConfig().

struct StoredEffectBlock {
    std::string location;
    std::vector<std::string> values;
    std::vector<unsigned char> block;
};

std::string hexOf(const std::vector<unsigned char>& bytes);
std::optional<std::vector<unsigned char>> bytesOf(const std::string& hex);

std::string formatEffectBlocks(const std::vector<StoredEffectBlock>& blocks);
// None when the text is not in the format above.
std::optional<std::vector<StoredEffectBlock>> parseEffectBlocks(const std::string& text);

class ConfigStore;

// The fixture's preset, chain and batch list, saved into the store from
// effects given the blocks' values; the failure says why.
std::optional<std::string> saveFixtureConfig(ConfigStore& store, const std::vector<StoredEffectBlock>& blocks);
// The store's listing of what saveFixtureConfig saves.
std::string fixtureConfigListing(ConfigStore& store);

// The effects the preset and the chain are saved from, in chain order.
extern const char* const fixturePresetEffect;
extern const std::vector<const char*> fixtureChainEffects;
constexpr const char* fixturePresetName = "Fixture";
constexpr const char* fixtureChainName = "Fixture chain";
constexpr const char* fixtureBatchPreset = "Fixture";
