#pragma once

#include "audiofile/audio_module.h"
#include "audiofile/builtin_file_module.h"
#include "audiofile/plugin_loader.h"

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The file-type modules of one editor or command-line run: the built-in
// module "Ostrevan*" first, then the plug-in modules of the "File" folder,
// and the user's precedence, the order in which modules may claim a file
// and whether each may at all.
//
// modules() is the list the host's open and save functions take, in
// precedence order. Objects keep pointers to their module's name, so a new
// precedence makes a new list and the earlier ones stay valid (in their old
// order) until the manager is destroyed, which happens after every object
// any module made has been released.
class AudioManager {
public:
    struct Precedence {
        int moduleIndex; // into the load order
        bool enabled;
    };
    // The stored form: module names with their enabled flag, in order.
    using StoredPrecedence = std::vector<std::pair<std::string, bool>>;

    // Loads the plug-ins below root (none when root is empty).
    explicit AudioManager(const std::string& root, const PluginLog& log = logToStderr);
    ~AudioManager();
    AudioManager(const AudioManager&) = delete;
    AudioManager& operator=(const AudioManager&) = delete;

    // In precedence order, with the enabled flags.
    const std::vector<AudioModule>& modules() const { return *current_; }
    // In load order: the built-in module first.
    int moduleCount() const { return static_cast<int>(loaded_.size()); }
    const std::string& moduleName(int index) const { return loaded_[index].name; }
    const Oap::Interface& moduleInterface(int index) const { return *loaded_[index].table; }
    // The module's library path, empty for the built-in one.
    const std::string& modulePath(int index) const { return loaded_[index].path; }
    // The index of the module with exactly this name, or -1.
    int findModule(const std::string& name) const;

    const std::vector<Precedence>& precedence() const { return precedence_; }
    // Entries naming no module or a module twice are dropped; modules left
    // out follow, enabled, in load order.
    void setPrecedence(const std::vector<Precedence>& order);
    void setStoredPrecedence(const StoredPrecedence& stored);
    StoredPrecedence storedPrecedence() const;

    // The built-in module's choices and configure question, this engine's own.
    BuiltinFileModule& builtin() { return builtin_; }
    const BuiltinFileModule& builtin() const { return builtin_; }

    // Whether the module has a configure: the built-in one always has.
    bool canConfigure(int index) const;
    // Calls the module's configure with the window, catching what it throws
    // (reported as its text); false when it has none.
    bool configure(int index, void* parentWindow, const PluginLog& report);

private:
    struct Module {
        std::string name;
        std::string path;
        const Oap::Interface* table;
    };
    void rebuild();

    BuiltinFileModule builtin_;
    std::vector<LoadedModule> libraries_;
    std::vector<Module> loaded_;
    std::vector<Precedence> precedence_;
    // Every list handed out so far; the last is current.
    std::deque<std::vector<AudioModule>> lists_;
    const std::vector<AudioModule>* current_ = nullptr;
};
