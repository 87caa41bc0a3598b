/*
 * Turns the stored effect blocks into text and back, and writes the fixture's preset, chain and
 * batch list into a settings store. formatEffectBlocks and parseEffectBlocks share one line
 * format, and hexOf and bytesOf carry each block's bytes inside it. saveFixtureConfig builds each
 * effect it saves by handing it the stored block for its location, so every location it uses needs
 * a block in the list. fixtureConfigListing then dumps the store, so the result can be compared as
 * text.
 */
#include "stored_settings_fixture.h"

#include "config/batch_settings.h"
#include "config/chains.h"
#include "config/config_store.h"
#include "config/dump.h"
#include "config/presets.h"
#include "config/settings_stream.h"
#include "effects/effect_manager.h"
#include "effects/settings_fields.h"

#include <memory>
#include <sstream>
#include <variant>

// Must equal the location of one of the blocks, or saveFixtureConfig fails with "no block for" and
// this location.
const char* const fixturePresetEffect = "Эхо <Ostrevan*>";
// Saved into the chain in this order, and each entry needs its own block, as the preset's does.
const std::vector<const char*> fixtureChainEffects
    = { "Эхо <Ostrevan*>", "ПМ Эквалайзер <Ostrevan*>", "Нарастание <Ostrevan*>", "Скорость <Ostrevan*>" };

// Writes two lowercase digits per byte, high half first: 0x9a becomes "9a" and 0x3f becomes "3f".
std::string hexOf(const std::vector<unsigned char>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

// The inverse of hexOf; it accepts only lowercase digits, so "3F" gives no result, as do odd
// lengths.
std::optional<std::vector<unsigned char>> bytesOf(const std::string& hex)
{
    auto digit = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    // Checked before the loop so that hex[i + 1] is always in range.
    if (hex.size() % 2 != 0)
        return std::nullopt;
    std::vector<unsigned char> bytes;
    for (size_t i = 0; i < hex.size(); i += 2) {
        int high = digit(hex[i]), low = digit(hex[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // For "3f": 3 * 16 + 15 = 63.
        bytes.push_back(static_cast<unsigned char>(high * 16 + low));
    }
    return bytes;
}

// Writes three lines per block; each value gets a leading space, so a block without values still
// writes a bare "values" line.
std::string formatEffectBlocks(const std::vector<StoredEffectBlock>& blocks)
{
    std::string text;
    for (const StoredEffectBlock& stored : blocks) {
        text += "effect " + stored.location + "\nvalues";
        for (const std::string& value : stored.values)
            text += " " + value;
        text += "\nblock " + hexOf(stored.block) + "\n";
    }
    return text;
}

// Skips blank lines and lines starting with '#'. A "values" or "block" line applies to the latest
// "effect" line, and a later "block" line replaces an earlier one. Values are split at whitespace.
std::optional<std::vector<StoredEffectBlock>> parseEffectBlocks(const std::string& text)
{
    std::vector<StoredEffectBlock> blocks;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        // rfind with position 0 only tests for the prefix; substr(7) keeps the rest of the line,
        // spaces included, as the location.
        if (line.rfind("effect ", 0) == 0) {
            blocks.push_back({ line.substr(7), {}, {} });
            continue;
        }
        // A values or block line before any effect line has no block to go to.
        if (blocks.empty())
            return std::nullopt;
        if (line.rfind("values", 0) == 0) {
            std::istringstream words(line.substr(6));
            std::string word;
            while (words >> word)
                blocks.back().values.push_back(word);
        } else if (line.rfind("block ", 0) == 0) {
            // One bad hex digit or an odd length fails the whole parse, not just this block.
            auto bytes = bytesOf(line.substr(6));
            if (!bytes)
                return std::nullopt;
            blocks.back().block = *bytes;
        } else {
            return std::nullopt;
        }
    }
    return blocks;
}

namespace {

// Returns the first block with this location, so a later duplicate is never used.
const StoredEffectBlock* blockOf(const std::vector<StoredEffectBlock>& blocks, const std::string& location)
{
    for (const StoredEffectBlock& stored : blocks)
        if (stored.location == location)
            return &stored;
    return nullptr;
}

// Lets unique_ptr end an effect through Release instead of delete.
struct EffectReleaser {
    void operator()(Ofx::Effect* effect) const { effect->Release(); }
};
using EffectHandle = std::unique_ptr<Ofx::Effect, EffectReleaser>;

// A new effect handed the fixture's block for it.
std::variant<EffectHandle, std::string> fixtureEffect(
    const std::vector<StoredEffectBlock>& blocks, const std::string& location)
{
    // Each failure comes back as text naming the location, checked in order: missing block, no
    // effect made, block refused.
    const StoredEffectBlock* stored = blockOf(blocks, location);
    if (!stored)
        return "no block for " + location;
    EffectHandle effect(createEffect(builtinEffectModules(), splitEffectLocation(location)));
    if (!effect)
        return "no effect at " + location;
    // The reader gets the block's bytes and their count as an int.
    SettingsReader reader(stored->block.data(), static_cast<int>(stored->block.size()));
    if (!effect->ReadConfig(reader))
        return location + " refused its block";
    return effect;
}

} // namespace

// Saves the preset, then the chain, then the batch list, and stops at the first failure. Anything
// already saved stays in the store.
std::optional<std::string> saveFixtureConfig(ConfigStore& store, const std::vector<StoredEffectBlock>& blocks)
{
    auto preset = fixtureEffect(blocks, fixturePresetEffect);
    if (auto* failure = std::get_if<std::string>(&preset))
        return *failure;
    if (!savePreset(store, effectPresetGroup, *std::get<EffectHandle>(preset), fixturePresetName))
        return std::string("the preset was not saved");

    // Keeps every chain effect alive until saveChain has run, because the lambdas below hold only
    // raw pointers. Moving a unique_ptr as the vector grows keeps its pointee, so those pointers
    // stay valid.
    std::vector<EffectHandle> effects;
    std::vector<ChainLink> links;
    for (const char* location : fixtureChainEffects) {
        auto made = fixtureEffect(blocks, location);
        if (auto* failure = std::get_if<std::string>(&made))
            return *failure;
        effects.push_back(std::move(std::get<EffectHandle>(made)));
        Ofx::Effect* effect = effects.back().get();
        // saveChain calls this to write each link's current settings into its stream.
        links.push_back({ location, [effect](Obase::ConfigWrite& stream) { return effect->WriteConfig(stream); } });
    }
    if (!saveChain(store, fixtureChainName, links))
        return std::string("the chain was not saved");

    // Its result is not checked. The Edit step's record is passed as raw bytes, and the test
    // compares them by hex.
    saveBatchSteps(store,
        {
            { StoredBatchStep::Effect, fixturePresetEffect, fixturePresetName, {} },
            { StoredBatchStep::Chain, fixtureChainName, {}, {} },
            { StoredBatchStep::Edit, "Normalize", {}, { 1, 0, 0, 0, 0x9a, 0x99, 0x99, 0x99, 0x99, 0x99, 0xe9, 0x3f } },
        },
        fixtureBatchPreset);
    return std::nullopt;
}

// Collects dumpConfig's output for the whole store into one string.
std::string fixtureConfigListing(ConfigStore& store)
{
    std::string listing;
    dumpConfig(store, "", listing);
    return listing;
}
