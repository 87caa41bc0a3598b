/*
 * Gathers the visual modules into one list: the built-in table, when given, at index 0, then each
 * plug-in loaded from the root's visual folder, with paths_ kept at the same index as modules_.
 * Lookups go by name through findModule. create and configure call into a module's table through
 * callPlugin, giving a fallback result for a call that throws.
 */
#include "engine/visual_manager.h"

#include "ostrevan/module.h"

VisualManager::VisualManager(const std::string& root, const Ovp::Interface* builtin, const PluginLog& log)
{
    if (builtin) {
        modules_.push_back({ builtinVisualModuleName, builtin });
        // An empty path keeps paths_ index for index with modules_, so modulePath(0) is empty for
        // the built-in module.
        paths_.emplace_back();
    }
    if (root.empty())
        return;
    libraries_
        = loadPluginFolder(root + "/" + PluginFolder::visual, Obase::visualEntryName, { builtinVisualModuleName }, log);
    for (const LoadedModule& module : libraries_) {
        modules_.push_back({ module.name, static_cast<const Ovp::Interface*>(module.table) });
        paths_.push_back(module.path);
    }
}

VisualManager::~VisualManager()
{
    // modules_ points into tables held by libraries_, so it is emptied first; the libraries are
    // then destroyed last loaded first.
    modules_.clear();
    while (!libraries_.empty())
        libraries_.pop_back();
}

int VisualManager::findModule(const std::string& name) const
{
    // The first match wins if two modules share a name.
    for (size_t i = 0; i < modules_.size(); ++i)
        if (modules_[i].name == name)
            return static_cast<int>(i);
    return -1;
}

const Ovp::VisualEntry* VisualManager::findEntry(const VisualModule& module, const std::string& visual)
{
    for (int i = 0; i < module.table->count; ++i) {
        const char* name = module.table->entries[i].name;
        if (name && visual == name)
            return &module.table->entries[i];
    }
    return nullptr;
}

VisualPointer VisualManager::create(const std::string& module, const std::string& visual, const PluginLog& report) const
{
    const int index = findModule(module);
    if (index < 0 || !modules_[index].table->create)
        return nullptr;
    const VisualModule& found = modules_[index];
    VisualPointer made(
        callPlugin<Ovp::Visual*>(found.name, report, nullptr, [&] { return found.table->create(visual.c_str()); }));
    if (made)
        made->moduleName = found.name.c_str();
    return made;
}

bool VisualManager::configure(int index, void* parentWindow, const PluginLog& report) const
{
    // The index is not checked here, so the caller must pass one from findModule or within
    // modules().
    const Ovp::Interface& table = *modules_[index].table;
    if (!table.configure)
        return false;
    // The result of configure is dropped: true only says the module had a configure and it was
    // called.
    callPlugin<int>(modules_[index].name, report, 0, [&] { return table.configure(parentWindow); });
    return true;
}
