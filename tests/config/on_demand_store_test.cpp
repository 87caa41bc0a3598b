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

} // namespace
