// The programs' store is opened when first needed: reading settings that
// were never stored must leave no file behind, and a store that cannot be
// opened fails the operation that needed it, not the program's start.
#include "config/on_demand_store.h"
#include "config/settings_key.h"
#include "config/sqlite_store.h"
#include "config_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using OnDemand = ConfigTest;

std::unique_ptr<ConfigStore> onDemandAt(const std::string& path)
{
    return std::make_unique<OnDemandStore>(
        path, [path] { return std::make_unique<SqliteStore>(path, SqliteStore::Mode::Create); });
}

TEST_F(OnDemand, ReadingWithoutAFileCreatesNothing)
{
    const struct {
        const char* name;
        std::function<void(ConfigStore&)> read;
    } rows[] = {
        { "a value", [](ConfigStore& store) { EXPECT_EQ(SettingsKey(store, "Options").readInteger("Units", 7), 7); } },
        { "value names", [](ConfigStore& store) { EXPECT_TRUE(SettingsKey(store, "Chains").valueNames().empty()); } },
        { "key names", [](ConfigStore& store) { EXPECT_TRUE(SettingsKey(store, "Chains").keyNames().empty()); } },
        { "a key", [](ConfigStore& store) { EXPECT_FALSE(SettingsKey(store).keyExists("Presets")); } },
        { "deleting a value", [](ConfigStore& store) { EXPECT_FALSE(SettingsKey(store, "Options").deleteValue("Units")); } },
        { "deleting a key", [](ConfigStore& store) { SettingsKey(store, "Options").deleteKey(); } },
    };
    for (const auto& row : rows) {
        auto store = onDemandAt(databasePath());
        row.read(*store);
        EXPECT_FALSE(std::filesystem::exists(databasePath())) << row.name;
    }
}

TEST_F(OnDemand, TheFirstWriteCreatesTheFileAndLaterReadsSeeIt)
{
    auto store = onDemandAt(databasePath());
    SettingsKey(*store, "Options").writeInteger("Units", 1);
    EXPECT_TRUE(std::filesystem::exists(databasePath()));
    EXPECT_EQ(SettingsKey(*store, "Options").readInteger("Units", 0), 1);
    SqliteStore other(databasePath(), SqliteStore::Mode::ReadOnly);
    EXPECT_EQ(SettingsKey(other, "Options").readInteger("Units", 0), 1);
}

TEST_F(OnDemand, AStoreThatCannotBeOpenedFailsTheWriteNotTheStart)
{
    // A file where the store's folder should be.
    std::ofstream(configHome() + "/blocked") << "x";
    auto store = onDemandAt(configHome() + "/blocked/user.db");
    EXPECT_EQ(SettingsKey(*store, "Options").readInteger("Units", 5), 5);
    EXPECT_THROW(SettingsKey(*store, "Options").writeInteger("Units", 1), ConfigStoreError);
}

// Users keep their settings folder elsewhere through a link: every folder on
// the way may be one. Only the database file itself must not be a link.
TEST_F(OnDemand, FoldersOnTheWayMayBeLinksButNotTheFileItself)
{
    std::filesystem::create_directories(configHome() + "/elsewhere/deeper");
    std::filesystem::create_directory_symlink(configHome() + "/elsewhere", configHome() + "/linked");
    const std::string throughLinks = configHome() + "/linked/deeper/user.db";
    {
        SqliteStore store(throughLinks, SqliteStore::Mode::Create);
        SettingsKey(store, "Options").writeInteger("Units", 3);
    }
    SqliteStore reread(throughLinks, SqliteStore::Mode::ReadOnly);
    EXPECT_EQ(SettingsKey(reread, "Options").readInteger("Units", 0), 3);
    EXPECT_TRUE(std::filesystem::is_regular_file(configHome() + "/elsewhere/deeper/user.db"));

    std::filesystem::create_directories(configHome() + "/plain");
    std::filesystem::create_symlink(configHome() + "/elsewhere/deeper/user.db", configHome() + "/plain/user.db");
    for (SqliteStore::Mode mode : { SqliteStore::Mode::Create, SqliteStore::Mode::ReadOnly })
        EXPECT_THROW(SqliteStore(configHome() + "/plain/user.db", mode), ConfigStoreError);
}

// A store that cannot be opened, whatever the reason, leaves the program
// running on its defaults with a store in memory, tells its owner once, and
// never leaves an empty database file where there was none.
TEST_F(OnDemand, AnUnusableStoreIsToldOnceAndTheProgramRunsInMemory)
{
    const struct {
        const char* name;
        // Prepares the folder; answers the database path.
        std::function<std::string(const std::string& folder)> prepare;
        bool fileStays;
    } rows[] = {
        { "its folder is a file",
            [](const std::string& folder) {
                std::ofstream(folder + "/blocked") << "x";
                return folder + "/blocked/user.db";
            },
            false },
        { "the file is a link",
            [](const std::string& folder) {
                std::ofstream(folder + "/target") << "";
                std::filesystem::create_symlink(folder + "/target", folder + "/user.db");
                return folder + "/user.db";
            },
            true },
        { "the file is damaged",
            [](const std::string& folder) {
                std::ofstream(folder + "/user.db") << std::string(4096, 'Z');
                return folder + "/user.db";
            },
            true },
        { "the file is a folder",
            [](const std::string& folder) {
                std::filesystem::create_directory(folder + "/user.db");
                return folder + "/user.db";
            },
            true },
        { "the folder cannot take a new file",
            [](const std::string& folder) {
                // A read-only folder stops everyone but root; a folder name
                // too long for the system stops root too.
                return folder + "/" + std::string(300, 'n') + "/user.db";
            },
            false },
    };
    int row = 0;
    for (const auto& entry : rows) {
        SCOPED_TRACE(entry.name);
        std::string folder = configHome() + "/case" + std::to_string(row++);
        std::filesystem::create_directories(folder);
        std::string path = entry.prepare(folder);
        std::vector<std::string> told;
        OnDemandStore store(
            path, [path] { return std::make_unique<SqliteStore>(path, SqliteStore::Mode::Create); },
            [&told](const ConfigStoreError& error) { told.push_back(unusableStoreText(error)); });
        EXPECT_EQ(SettingsKey(store, "Options").readInteger("Units", 5), 5);
        EXPECT_NO_THROW(SettingsKey(store, "Options").writeInteger("Units", 1));
        EXPECT_EQ(SettingsKey(store, "Options").readInteger("Units", 5), 1);
        EXPECT_NO_THROW(SettingsKey(store, "Chains").clearKey());
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find("default settings"), std::string::npos) << told[0];
        struct stat status { };
        bool exists = ::lstat(path.c_str(), &status) == 0;
        EXPECT_EQ(exists, entry.fileStays);
        if (exists && S_ISREG(status.st_mode))
            EXPECT_GT(status.st_size, 0) << "no empty database is left";
    }
}

TEST_F(OnDemand, ANewFileThatCannotBecomeAStoreIsRemoved)
{
    // The folder takes the file but not SQLite's journal beside it: the
    // write-ahead log's shared-memory file is a folder already.
    std::filesystem::create_directories(configHome() + "/Ostrevan/user.db-wal");
    EXPECT_THROW(SqliteStore(databasePath(), SqliteStore::Mode::Create), ConfigStoreError);
    EXPECT_FALSE(std::filesystem::exists(databasePath()));
}

} // namespace
