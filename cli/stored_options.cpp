#include "stored_options.h"

#include "audiofile/compression.h"
#include "config/config_store.h"
#include "config/settings_key.h"
#include "engine/program_options.h"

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

void followStoredStartupOptions(ConfigStore& store)
{
    offerCompressedFormats((storedStartupOptions(store) & DisableACM) == 0);
}

PluginKinds storedPluginKinds(ConfigStore& store)
{
    return pluginKindsOf(storedStartupOptions(store));
}
