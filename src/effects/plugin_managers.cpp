/*
 * Builds the list of effect modules, with the built-in one first and then those loaded from the
 * plugin folder. It also groups the audio, effect and visual managers with a save-format list that
 * is built only when first asked for. The order of the modules fixes the indices used by
 * findModule and configure, and paths_ runs parallel to modules_. File precedence is read from and
 * written to one settings key as pairs of a name and a boolean.
 */
#include "effects/plugin_managers.h"

#include "config/settings_key.h"
#include "document/document_context.h"
#include "effects/builtin_effects.h"
#include "ostrevan/module.h"

EffectManager::EffectManager(const std::string& root, const PluginLog& log)
{
    // The built-in module is always index 0, with no icon and an empty path; with an empty root it
    // is the only module.
    modules_.push_back({ builtinEffectModuleName, &builtinEffectInterface(), {} });
    paths_.emplace_back();
    if (root.empty())
        return;
    libraries_
        = loadPluginFolder(root + "/" + PluginFolder::effect, Obase::effectEntryName, { builtinEffectModuleName }, log);
    for (const LoadedModule& module : libraries_) {
        modules_.push_back({ module.name, static_cast<const Ofx::Interface*>(module.table), moduleIconPath(module.path) });
        paths_.push_back(module.path);
    }
}

EffectManager::~EffectManager()
{
    // The entries hold pointers into the loaded tables, so they are dropped before libraries_ is
    // emptied from its last element.
    modules_.clear();
    while (!libraries_.empty())
        libraries_.pop_back();
}

int EffectManager::findModule(const std::string& name) const
{
    for (size_t i = 0; i < modules_.size(); ++i)
        if (modules_[i].name == name)
            return static_cast<int>(i);
    return -1;
}

bool EffectManager::configure(int index, void* parentWindow, const PluginLog& report) const
{
    // The index is not checked, so it must be a valid one, such as a non-negative result of
    // findModule.
    const Ofx::Interface& table = *modules_[index].table;
    if (!table.configure)
        return false;
    callPlugin<int>(modules_[index].name, report, 0, [&] { return table.configure(parentWindow); });
    // True means the entry was called; the value it returns is not passed on.
    return true;
}

PluginManagers::PluginManagers(
    const std::string& root, PluginKinds kinds, const PluginLog& log, const Ovp::Interface* builtinVisuals)
    : audio(kinds.files ? root : std::string(), log)
    , effects(kinds.effects ? root : std::string(), log)
    , visuals(kinds.visuals && builtinVisuals ? root : std::string(), builtinVisuals, log)
{
}

PluginManagers::~PluginManagers()
{
    saveFormats_.reset();
}

SaveFormatList& PluginManagers::saveFormats(const PresetSource& presets)
{
    // Built once from the audio modules; the presets given to later calls are ignored until the
    // list is reset.
    if (!saveFormats_)
        saveFormats_ = std::make_unique<SaveFormatList>(audio.modules(), presets);
    return *saveFormats_;
}

void PluginManagers::setFilePrecedence(const std::vector<AudioManager::Precedence>& order)
{
    // Dropped first, so that the next saveFormats call rebuilds the list in the new order.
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
