#pragma once

#include "audiofile/plugin_loader.h"
#include "ostrevan/visual.h"

#include <memory>
#include <string>
#include <vector>

// Releases a visual; what a plug-in throws from its release is dropped, as
// the visual is gone either way.
struct VisualRelease {
    void operator()(Ovp::Visual* visual) const noexcept
    {
        try {
            if (visual)
                visual->Release();
        } catch (...) {
        }
    }
};
using VisualPointer = std::unique_ptr<Ovp::Visual, VisualRelease>;

struct VisualModule {
    std::string name;
    const Ovp::Interface* table = nullptr;
};

constexpr const char* builtinVisualModuleName = "Ostrevan*";

// The visual modules of one editor run: the built-in module "Ostrevan*"
// first when the host has one, then the plug-in modules of the "Visual"
// folder in load order. The list never changes after construction; every
// visual made through it must be released before the manager goes.
class VisualManager {
public:
    // root: the folder holding "Visual"; empty loads no plug-in module.
    VisualManager(const std::string& root, const Ovp::Interface* builtin, const PluginLog& log = logToStderr);
    ~VisualManager();
    VisualManager(const VisualManager&) = delete;
    VisualManager& operator=(const VisualManager&) = delete;

    const std::vector<VisualModule>& modules() const { return modules_; }
    // The index of the module with exactly this name, or -1.
    int findModule(const std::string& name) const;
    // The module's library path, empty for the built-in one.
    const std::string& modulePath(int index) const { return paths_[index]; }
    // The module's entry for the visual named exactly so, or null.
    static const Ovp::VisualEntry* findEntry(const VisualModule& module, const std::string& visual);

    // The visual of that module, its moduleName set to the module's name;
    // null when either is unknown or the module's create throws (its text,
    // after the module's name, goes to report).
    VisualPointer create(const std::string& module, const std::string& visual, const PluginLog& report) const;
    // Calls the module's configure with the window, catching what it throws
    // (reported as its text); false when it has none.
    bool configure(int index, void* parentWindow, const PluginLog& report) const;

private:
    std::vector<LoadedModule> libraries_;
    std::vector<VisualModule> modules_;
    std::vector<std::string> paths_;
};
