/*
 * Builds one run's module list: the built-in module first with an empty path, then each library
 * loaded from the root's effect folder. paths_ stays index-aligned with modules_. An empty root
 * yields only the built-in module.
 */
#include "effects/effect_modules.h"

#include "effects/builtin_effects.h"
#include "ostrevan/module.h"

EffectManager::EffectManager(const std::string& root, const PluginLog& log)
{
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
    // modules_ holds table pointers into the libraries, so it is cleared first. The libraries are
    // then destroyed in reverse load order.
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
    // index is not checked, so it must come from findModule or a valid position.
    const Ofx::Interface& table = *modules_[index].table;
    if (!table.configure)
        return false;
    // The configure result is discarded; true only means a configure exists.
    callPlugin<int>(modules_[index].name, report, 0, [&] { return table.configure(parentWindow); });
    return true;
}
