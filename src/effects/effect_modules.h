#pragma once

#include "audiofile/plugin_loader.h"
#include "effects/effect_manager.h"

#include <string>
#include <vector>

// The effect modules of one editor or command-line run: the built-in
// module "Ostrevan*" first, then the plug-in modules of the "Effect"
// folder in load order. The list never changes after construction.
class EffectManager {
public:
    explicit EffectManager(const std::string& root, const PluginLog& log = logToStderr);
    ~EffectManager();
    EffectManager(const EffectManager&) = delete;
    EffectManager& operator=(const EffectManager&) = delete;

    const std::vector<EffectModule>& modules() const { return modules_; }
    // The index of the module with exactly this name, or -1.
    int findModule(const std::string& name) const;
    // The module's library path, empty for the built-in one.
    const std::string& modulePath(int index) const { return paths_[index]; }
    // Calls the module's configure with the window, catching what it throws
    // (reported as its text); false when it has none.
    bool configure(int index, void* parentWindow, const PluginLog& report) const;

private:
    std::vector<LoadedModule> libraries_;
    std::vector<EffectModule> modules_;
    std::vector<std::string> paths_;
};
