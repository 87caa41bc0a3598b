/*
 * Reads the start-up and storage options the editor stored and applies or returns them; every read
 * falls back to the defaults when the store raises ConfigStoreError.
 */
#include "stored_options.h"

#include "config/config_store.h"
#include "config/settings_key.h"
#include "engine/engine_context.h"
#include "engine/program_options.h"
#include "storage/store_factory.h"

namespace {

// The stored start-up option bits; the defaults when nothing can be read.
int storedStartupOptions(ConfigStore& store)
{
    try {
        SettingsKey options(store, optionsKey);
        return readOptions(options).startupOptions;
    } catch (const ConfigStoreError&) {
        return Options().startupOptions;
    }
}

} // namespace

void followStoredStartupOptions(EngineContext& engine)
{
    // Compressed formats are offered unless the stored bits include DisableACM.
    bool offered = (storedStartupOptions(engine.settings()) & DisableACM) == 0;
    engine.plugins().audio.builtin().setCompressedFormatsOffered(offered);
}

PluginKinds storedPluginKinds(ConfigStore& store)
{
    return pluginKindsOf(storedStartupOptions(store));
}

int storedStorageKind(ConfigStore& store)
{
    try {
        SettingsKey options(store, optionsKey);
        // useRam keeps samples in memory; otherwise, and on a read failure, temporary files.
        return readOptions(options).useRam ? MemoryKind : TempFileKind;
    } catch (const ConfigStoreError&) {
        return TempFileKind;
    }
}
