/*
 * Builds the three managers, passing an empty root for each kind switched off; visuals also need a
 * built-in module. The save format list is built from the audio modules on first use and cached.
 * The file precedence is read from and written to the "FilePluginPrecedence" key.
 */
#include "engine/plugin_managers.h"

#include "config/settings_key.h"
#include "document/document_context.h"

PluginManagers::PluginManagers(
    const std::string& root, PluginKinds kinds, const PluginLog& log, const Ovp::Interface* builtinVisuals)
    : audio(kinds.files ? root : std::string(), log)
    , effects(kinds.effects ? root : std::string(), log)
    , visuals(kinds.visuals && builtinVisuals ? root : std::string(), builtinVisuals, log)
{
}

PluginManagers::~PluginManagers()
{
    // The cached list is released here, before any manager and its libraries go.
    saveFormats_.reset();
}

SaveFormatList& PluginManagers::saveFormats(const PresetSource& presets)
{
    if (!saveFormats_)
        saveFormats_ = std::make_unique<SaveFormatList>(audio.modules(), presets);
    return *saveFormats_;
}

void PluginManagers::setFilePrecedence(const std::vector<AudioManager::Precedence>& order)
{
    // Dropping the cached list makes the next saveFormats call build it from the new order.
    saveFormats_.reset();
    audio.setPrecedence(order);
}

void PluginManagers::attach(DocumentContext& context) const
{
    context.setAudioModules(audio.modules());
}

void loadFilePrecedence(ConfigStore& store, AudioManager& manager)
{
    SettingsKey key(store, filePrecedenceKey);
    AudioManager::StoredPrecedence stored;
    for (const std::string& name : key.valueNames())
        stored.emplace_back(name, key.readBool(name, true));
    manager.setStoredPrecedence(stored);
}

void saveFilePrecedence(ConfigStore& store, const AudioManager& manager)
{
    std::vector<std::pair<std::string, ConfigValue>> values;
    for (const auto& [name, enabled] : manager.storedPrecedence())
        values.emplace_back(name, ConfigValue(boolText(enabled)));
    SettingsKey(store, filePrecedenceKey).replaceValues(values);
}
