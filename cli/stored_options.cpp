#include "stored_options.h"

#include "app/options.h"
#include "audiofile/compression.h"
#include "config/config_store.h"
#include "config/settings_key.h"
#include "effects/plugin_managers.h"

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
    int bits = storedStartupOptions(store);
    PluginKinds kinds;
    kinds.files = (bits & DisableFile) == 0;
    kinds.effects = (bits & DisableEffect) == 0;
    return kinds;
}
