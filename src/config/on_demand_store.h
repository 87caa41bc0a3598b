#pragma once

#include "config/config_store.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

// The program's store, opened when it is first needed: a run that only
// reads settings while no file exists sees an empty store and creates
// nothing, and a store that cannot be opened fails only the operation that
// needed it (with ConfigStoreError), as every other store failure does.
// Once open, calls go straight to the opened store, under its own rules.
class OnDemandStore final : public ConfigStore {
public:
    using Opener = std::function<std::unique_ptr<ConfigStore>()>;
    // path: the file whose absence reads as an empty store.
    OnDemandStore(std::string path, Opener open);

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
    std::mutex openLock_;
    std::unique_ptr<ConfigStore> store_;
};

// The user's store at userDatabasePath(), opened on demand.
std::unique_ptr<ConfigStore> userStoreOnDemand();
