#include "app/factory_presets.h"

#include "config/presets.h"
#include "config/settings_key.h"
#include "effects/builtin_effects.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <vector>

namespace {

// Settings blocks are little-endian whatever the machine.
void appendDouble(ConfigBytes& block, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i)
        block.push_back(static_cast<unsigned char>(bits >> (8 * i)));
}

ConfigBytes volumeBlock(double decibels)
{
    ConfigBytes block;
    appendDouble(block, std::pow(10.0, decibels * 0.05));
    return block;
}

// Levels are gains on a straight line, decibels on a logarithmic one.
ConfigBytes fadeBlock(double from, double to, bool logarithmic)
{
    ConfigBytes block;
    appendDouble(block, from);
    appendDouble(block, to);
    block.push_back(logarithmic ? 1 : 0);
    return block;
}

struct FactoryPreset {
    const char* effect;
    const char* name;
    ConfigBytes block;
};

std::vector<FactoryPreset> factoryPresets()
{
    using namespace BuiltinEffect;
    return {
        { volume.name, "-6 дБ", volumeBlock(-6) },
        { volume.name, "-3 дБ", volumeBlock(-3) },
        { volume.name, "+3 дБ", volumeBlock(3) },
        { volume.name, "+6 дБ", volumeBlock(6) },
        { fadeIn.name, "Линейно из тишины", fadeBlock(0.0, 1.0, false) },
        { fadeIn.name, "С половины громкости", fadeBlock(0.5, 1.0, false) },
        { fadeIn.name, "От -40 дБ", fadeBlock(-40.0, 0.0, true) },
        { fadeOut.name, "Линейно в тишину", fadeBlock(1.0, 0.0, false) },
        { fadeOut.name, "До половины громкости", fadeBlock(1.0, 0.5, false) },
        { fadeOut.name, "До -40 дБ", fadeBlock(0.0, -40.0, true) },
    };
}

} // namespace

bool installFactoryPresets(std::string_view installFolder)
{
    try {
        SettingsKey product;
        ConfigTransaction transaction(product.store());
        for (const FactoryPreset& preset : factoryPresets()) {
            SettingsKey key(presetKeyPath("Effect\\", builtinEffectModuleName, preset.effect, true));
            key.writeBinary(preset.name, preset.block.data(), preset.block.size());
        }
        product.writeText(installFolderValue, installFolder);
        transaction.commit();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool presetsInstalled()
{
    try {
        SettingsKey product;
        return product.keyExists(presetsKey);
    } catch (const std::exception&) {
        return false;
    }
}
