#pragma once

#include "config/config_store.h"
#include "support/temporary_folder.h"

#include <cstdlib>

// Points the settings store at a folder of the test's own while it lives.
class OwnSettings {
public:
    OwnSettings()
    {
        ::setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
        useConfigStore(nullptr);
    }
    ~OwnSettings() { useConfigStore(nullptr); }
    OwnSettings(const OwnSettings&) = delete;
    OwnSettings& operator=(const OwnSettings&) = delete;

    TemporaryFolder home;
};
