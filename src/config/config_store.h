#pragma once

#include "base/errors.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The hierarchical key/value store that every persistent setting lives in,
// as the engine sees it. Keys hold subkeys and values; names compare as
// folded names do (config/case_folding.h) and keep the case they were first
// written with; subkeys and values are listed in the order they were first
// written, and overwriting a value keeps its place. The platform layer behind
// it is config/sqlite_store.h; tests may put a store on a temporary file or a
// fake in its place.
//
// Failures of the store raise ConfigStoreError.

using ConfigBytes = std::vector<unsigned char>;
// The three kinds of value: a 32-bit integer, a text, a binary block.
using ConfigValue = std::variant<int32_t, std::string, ConfigBytes>;

class ConfigStoreError : public Oerr::Exception {
public:
    ConfigStoreError(int code, std::string detail)
        : Oerr::Exception(code)
        , detail_(std::move(detail))
    {
    }
    // What the platform said, for logs and the command line; users see the code's message.
    const std::string& detail() const { return detail_; }

private:
    std::string detail_;
};

class ConfigStore {
public:
    using Key = int64_t;
    // The two roots: the user's settings and those meant for every user of
    // the machine. Both live in the user's file: a desktop program has no
    // system-wide store it may write, and nothing relies on sharing them.
    static constexpr Key userRoot = 0;
    static constexpr Key machineRoot = -1;

    virtual ~ConfigStore() = default;

    virtual std::optional<Key> findKey(Key parent, std::string_view name) = 0;
    // Finds the subkey or creates it.
    virtual Key createKey(Key parent, std::string_view name) = 0;
    // Removes the key with all its subkeys and values.
    virtual void deleteKey(Key key) = 0;
    virtual std::vector<std::string> keyNames(Key key) = 0;

    virtual std::optional<ConfigValue> readValue(Key key, std::string_view name) = 0;
    virtual void writeValue(Key key, std::string_view name, const ConfigValue& value) = 0;
    // False when there was no such value.
    virtual bool deleteValue(Key key, std::string_view name) = 0;
    virtual std::vector<std::string> valueNames(Key key) = 0;

    // Transactions nest; only the outermost commit makes the changes durable,
    // and a rollback undoes everything since its own begin.
    virtual void beginTransaction() = 0;
    virtual void commitTransaction() = 0;
    virtual void rollbackTransaction() = 0;
};

// Begins a transaction and rolls it back unless commit() was called.
class ConfigTransaction {
public:
    explicit ConfigTransaction(ConfigStore& store)
        : store_(store)
    {
        store_.beginTransaction();
    }
    ~ConfigTransaction();
    ConfigTransaction(const ConfigTransaction&) = delete;
    ConfigTransaction& operator=(const ConfigTransaction&) = delete;
    void commit();

private:
    ConfigStore& store_;
    bool open_ = true;
};

// The folder of the user's settings: $XDG_CONFIG_HOME/Ostrevan, or
// ~/.config/Ostrevan when XDG_CONFIG_HOME is unset, empty or relative.
std::string userConfigFolder();
// userConfigFolder() + "/user.db".
std::string userDatabasePath();

// The user's store at userDatabasePath(), its folder made when missing.
std::unique_ptr<ConfigStore> openUserStore();
