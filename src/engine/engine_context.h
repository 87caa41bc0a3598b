#pragma once

#include "config/config_store.h"
#include "document/document_context.h"
#include "engine/plugin_managers.h"
#include "storage/storage_context.h"

#include <memory>
#include <string>

// What one program's engine runs on: its settings store, where its sounds'
// samples are kept, and its plug-in managers. Each program makes one in main
// and hands it down by reference; nothing in the engine reaches these
// through a global. The managers are destroyed before the store, and all
// after everything made through them.
class EngineContext {
public:
    struct Plugins {
        std::string root; // empty loads no plug-in module
        PluginKinds kinds;
        PluginLog log = logToStderr;
        const Ovp::Interface* builtinVisuals = nullptr; // none: no visual modules
    };

    // Takes the store (never null); reads the stored file-type precedence
    // into the managers.
    EngineContext(std::unique_ptr<ConfigStore> settings, const Plugins& plugins);
    EngineContext(const EngineContext&) = delete;
    EngineContext& operator=(const EngineContext&) = delete;

    ConfigStore& settings() { return *settings_; }
    StorageContext& storage() { return storage_; }
    PluginManagers& plugins() { return plugins_; }

private:
    std::unique_ptr<ConfigStore> settings_;
    StorageContext storage_;
    PluginManagers plugins_;
};

// A documents' context over the engine's store and modules.
DocumentContext makeDocumentContext(EngineContext& engine);
