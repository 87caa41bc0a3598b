// ostrevan-cli config dump [KEY]: lists the user's settings below the product
// key, or below KEY, without changing anything.
#include "commands.h"

#include "config/dump.h"
#include "config/settings_key.h"
#include "config/sqlite_store.h"
#include "engine/engine_context.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

int dump(const char* key)
{
    std::string path = userDatabasePath();
    struct stat status;
    if (stat(path.c_str(), &status) != 0) {
        std::fprintf(stderr, "ostrevan-cli: no settings have been stored yet (%s)\n", path.c_str());
        return 1;
    }
    try {
        SqliteStore store(path, SqliteStore::Mode::ReadOnly);
        std::string text;
        if (!dumpConfig(store, key ? key : "", text)) {
            // Without an argument the key asked for is the product key.
            std::string asked = key ? key : std::string(SettingsKey::productKey);
            std::fprintf(stderr, "ostrevan-cli: no such key: %s\n", asked.c_str());
            return 1;
        }
        std::fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    } catch (const ConfigStoreError& error) {
        std::fprintf(stderr, "ostrevan-cli: %s (%s)\n", error.what(), error.detail().c_str());
        return 1;
    }
}

} // namespace

int configCommand(EngineContext& engine, int argc, char** argv)
{
    if (argc >= 1 && argc <= 2 && std::strcmp(argv[0], "dump") == 0)
        return dump(argc == 2 ? argv[1] : nullptr);
    std::fputs("Usage: ostrevan-cli config dump [KEY]\n", stderr);
    return 2;
}
