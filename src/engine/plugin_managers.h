#pragma once

#include "audiofile/audio_manager.h"
#include "audiofile/host_save.h"
#include "audiofile/plugin_loader.h"
#include "config/chains.h"
#include "effects/effect_modules.h"
#include "engine/visual_manager.h"

#include <memory>
#include <string>
#include <vector>

class ConfigStore;
class DocumentContext;

// Which kinds load plug-ins; the start-up options can switch each off, and
// then only the built-in module of that kind exists.
struct PluginKinds {
    bool files = true;
    bool effects = true;
    bool visuals = true;
};

// The managers an editor or a command-line run owns. They must outlive
// every document and object made through them: plug-in libraries are
// closed when they go.
class PluginManagers {
public:
    // root: the folder holding "File", "Effect" and "Visual"; empty loads
    // nothing. builtinVisuals: the host's own visual module; a host without
    // one (the command line) has no visual modules at all.
    explicit PluginManagers(const std::string& root, PluginKinds kinds = {}, const PluginLog& log = logToStderr,
        const Ovp::Interface* builtinVisuals = nullptr);
    ~PluginManagers();
    PluginManagers(const PluginManagers&) = delete;
    PluginManagers& operator=(const PluginManagers&) = delete;

    AudioManager audio;
    EffectManager effects;
    VisualManager visuals;

    // Hands the file types to the context's documents again after the
    // precedence changed: the list is then a new one.
    void attach(DocumentContext& context) const;

    // The save dialog's types and formats, built on first use and kept: its
    // format lists are the modules' objects, so it lives here and is
    // released before any library closes. A new precedence drops it.
    SaveFormatList& saveFormats(const PresetSource& presets = {});
    void setFilePrecedence(const std::vector<AudioManager::Precedence>& order);

private:
    std::unique_ptr<SaveFormatList> saveFormats_;
};

// The stored precedence ("FilePluginPrecedence": one flag a module, in
// order) read into the manager; modules not stored follow, enabled.
void loadFilePrecedence(ConfigStore& store, AudioManager& manager);
// Replaces the stored precedence by the manager's in one transaction.
void saveFilePrecedence(ConfigStore& store, const AudioManager& manager);
constexpr const char* filePrecedenceKey = "FilePluginPrecedence";
