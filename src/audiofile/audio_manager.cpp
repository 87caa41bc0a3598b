/*
 * Keeps the table of file-type modules, with the built-in module at index 0 and an empty path,
 * followed by the plug-ins found in the File folder under root. Every precedence change appends a
 * fresh AudioModule list to lists_ and repoints current_, and the older lists stay where they are.
 * The destructor clears those lists before it releases the libraries.
 */
#include "audiofile/audio_manager.h"

#include "audiofile/audio_register.h"
#include "ostrevan/module.h"

namespace {

// The built-in module is loaded first.
constexpr int builtinIndex = 0;

} // namespace

AudioManager::AudioManager(const std::string& root, const PluginLog& log)
{
    loaded_.push_back({ builtinModuleName, {}, &builtinInterface() });
    if (!root.empty()) {
        libraries_
            = loadPluginFolder(root + "/" + PluginFolder::file, Obase::audioEntryName, { builtinModuleName }, log);
        for (const LoadedModule& module : libraries_)
            loaded_.push_back({ module.name, module.path, static_cast<const Oap::Interface*>(module.table) });
    }
    // An empty order leaves every module enabled, in load order.
    setPrecedence({});
}

AudioManager::~AudioManager()
{
    // The lists go first, the libraries last, from the last loaded back.
    lists_.clear();
    // The libraries are popped one at a time, so they go from the last loaded back, after the
    // lists that point at their names and tables are gone.
    while (!libraries_.empty())
        libraries_.pop_back();
}

int AudioManager::findModule(const std::string& name) const
{
    for (size_t i = 0; i < loaded_.size(); ++i)
        if (loaded_[i].name == name)
            return static_cast<int>(i);
    return -1;
}

void AudioManager::setPrecedence(const std::vector<Precedence>& order)
{
    std::vector<bool> listed(loaded_.size(), false);
    precedence_.clear();
    for (const Precedence& entry : order) {
        // Out-of-range and repeated indices are skipped. For example, with three modules the order
        // {2, 2, 0} keeps 2 and 0, and module 1 is then appended, enabled.
        if (entry.moduleIndex < 0 || entry.moduleIndex >= moduleCount() || listed[entry.moduleIndex])
            continue;
        listed[entry.moduleIndex] = true;
        precedence_.push_back(entry);
    }
    for (int i = 0; i < moduleCount(); ++i)
        if (!listed[i])
            precedence_.push_back({ i, true });
    rebuild();
}

void AudioManager::setStoredPrecedence(const StoredPrecedence& stored)
{
    std::vector<Precedence> order;
    for (const auto& [name, enabled] : stored) {
        int index = findModule(name);
        // Stored names that no loaded module has are dropped, and modules the stored order lacks
        // are appended by setPrecedence.
        if (index >= 0)
            order.push_back({ index, enabled });
    }
    setPrecedence(order);
}

AudioManager::StoredPrecedence AudioManager::storedPrecedence() const
{
    StoredPrecedence stored;
    for (const Precedence& entry : precedence_)
        stored.emplace_back(loaded_[entry.moduleIndex].name, entry.enabled);
    return stored;
}

bool AudioManager::canConfigure(int index) const
{
    // The built-in module is configured through builtin_, not through its table, so it counts as
    // configurable regardless of the table.
    return index == builtinIndex || loaded_[index].table->configure;
}

bool AudioManager::configure(int index, void* parentWindow, const PluginLog& report)
{
    if (index == builtinIndex) {
        // The result is true even when the configure throws, since callPlugin reports the failure
        // itself.
        callPlugin<int>(loaded_[index].name, report, 0, [&] {
            builtin_.configure();
            return 0;
        });
        return true;
    }
    const Oap::Interface& table = *loaded_[index].table;
    if (!table.configure)
        return false;
    callPlugin<int>(loaded_[index].name, report, 0, [&] { return table.configure(parentWindow); });
    return true;
}

void AudioManager::rebuild()
{
    std::vector<AudioModule> list;
    for (const Precedence& entry : precedence_) {
        const Module& module = loaded_[entry.moduleIndex];
        list.push_back(
            { module.name, module.table, entry.enabled, entry.moduleIndex == builtinIndex ? &builtin_ : nullptr });
    }
    // A deque's push_back keeps the earlier lists at their addresses, so pointers into them stay
    // valid.
    lists_.push_back(std::move(list));
    current_ = &lists_.back();
}
