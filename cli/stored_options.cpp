#include "stored_options.h"

#include "app/options.h"
#include "audiofile/compression.h"
#include "config/config_store.h"
#include "config/settings_key.h"
#include "effects/plugin_managers.h"

#include <sys/stat.h>

void followStoredStartupOptions()
{
    struct stat status { };
    if (stat(userDatabasePath().c_str(), &status) != 0)
        return;
    try {
        SettingsKey reg(optionsKey);
        int bits = readOptions(reg).startupOptions;
        offerCompressedFormats((bits & DisableACM) == 0);
    } catch (const ConfigStoreError&) {
        // The editor's defaults, as when nothing was stored.
    }
}

PluginKinds storedPluginKinds()
{
    PluginKinds kinds;
    struct stat status { };
    if (stat(userDatabasePath().c_str(), &status) != 0)
        return kinds;
    try {
        SettingsKey reg(optionsKey);
        int bits = readOptions(reg).startupOptions;
        kinds.files = (bits & DisableFile) == 0;
        kinds.effects = (bits & DisableEffect) == 0;
    } catch (const ConfigStoreError&) {
    }
    return kinds;
}

void loadStoredPrecedence(AudioManager& manager)
{
    struct stat status { };
    if (stat(userDatabasePath().c_str(), &status) != 0)
        return;
    try {
        loadFilePrecedence(manager);
    } catch (const ConfigStoreError&) {
        // The load order, as when nothing was stored.
    }
}
