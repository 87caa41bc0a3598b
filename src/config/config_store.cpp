#include "config/config_store.h"

#include "config/sqlite_store.h"

#include <cstdlib>
#include <exception>
#include <pwd.h>
#include <unistd.h>

ConfigTransaction::~ConfigTransaction()
{
    if (!open_)
        return;
    try {
        store_.rollbackTransaction();
    } catch (...) {
        // A destructor must not throw; the store undoes an unfinished
        // transaction itself when its connection closes.
    }
}

void ConfigTransaction::commit()
{
    // A commit that fails has already undone the transaction in the store.
    open_ = false;
    store_.commitTransaction();
}

std::string userConfigFolder()
{
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    if (configHome != nullptr && configHome[0] == '/')
        return std::string(configHome) + "/Ostrevan";
    const char* home = std::getenv("HOME");
    std::string homeFolder;
    if (home != nullptr && home[0] != '\0') {
        homeFolder = home;
    } else if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        homeFolder = entry->pw_dir;
    } else {
        throw ConfigStoreError(Oerr::CannotOpen, "neither XDG_CONFIG_HOME nor a home folder is known");
    }
    return homeFolder + "/.config/Ostrevan";
}

std::string userDatabasePath()
{
    return userConfigFolder() + "/user.db";
}

std::unique_ptr<ConfigStore> openUserStore()
{
    return std::make_unique<SqliteStore>(userDatabasePath(), SqliteStore::Mode::Create);
}
