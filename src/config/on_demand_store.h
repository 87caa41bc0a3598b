#pragma once

#include "config/config_store.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

// The program's store, opened when it is first needed: a run that only
// reads settings while no file exists sees an empty store and creates
// nothing. A store that cannot be opened fails only the operation that
// needed it (with ConfigStoreError), as every other store failure does;
// or, when the owner asked to be told instead, the owner is told once and
// the program goes on with a store in memory that starts empty, so it runs
// on its defaults and keeps nothing. Once open, calls go straight to the
// opened store, under its own rules.
class OnDemandStore final : public ConfigStore {
public:
    using Opener = std::function<std::unique_ptr<ConfigStore>()>;
    // Hears why the store could not be opened; called once, on the thread
    // that first needed the store.
    using Unusable = std::function<void(const ConfigStoreError&)>;
    // path: the file whose absence reads as an empty store.
    OnDemandStore(std::string path, Opener open, Unusable unusable = {});

    std::optional<Key> findKey(Key parent, std::string_view name) override;
    Key createKey(Key parent, std::string_view name) override;
    void deleteKey(Key key) override;
    std::vector<std::string> keyNames(Key key) override;
    std::optional<ConfigValue> readValue(Key key, std::string_view name) override;
    void writeValue(Key key, std::string_view name, const ConfigValue& value) override;
    bool deleteValue(Key key, std::string_view name) override;
    std::vector<std::string> valueNames(Key key) override;
    void beginTransaction() override;
    void commitTransaction() override;
    void rollbackTransaction() override;

private:
    // The open store, opening it first.
    ConfigStore& opened();
    // The open store, or null while none is open and no file exists.
    ConfigStore* forReading();

    const std::string path_;
    const Opener open_;
    const Unusable unusable_;
    std::mutex openLock_;
    std::unique_ptr<ConfigStore> store_;
};

// The user's store at userDatabasePath(), opened on demand; when it cannot
// be opened, unusable hears why and the program runs on a store in memory.
std::unique_ptr<ConfigStore> userStoreOnDemand(OnDemandStore::Unusable unusable = {});

// One line for the user: which store could not be opened, why, and that the
// program goes on with its defaults.
std::string unusableStoreText(const ConfigStoreError& error);
