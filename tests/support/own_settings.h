#pragma once

#include "config/sqlite_store.h"
#include "support/temporary_folder.h"

#include <cstdlib>
#include <memory>

// A settings store of the test's own, in a folder that XDG_CONFIG_HOME also
// names while it lives (for the command-line programs a test starts).
class OwnSettings {
public:
    OwnSettings()
    {
        ::setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
    }
    OwnSettings(const OwnSettings&) = delete;
    OwnSettings& operator=(const OwnSettings&) = delete;

    // Opened on first use, where the editor would keep it.
    ConfigStore& store()
    {
        if (!store_)
            store_ = std::make_unique<SqliteStore>(databasePath(), SqliteStore::Mode::Create);
        return *store_;
    }
    std::string databasePath() const { return home.path() + "/Ostrevan/user.db"; }

    TemporaryFolder home;

private:
    std::unique_ptr<ConfigStore> store_;
};
