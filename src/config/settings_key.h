#pragma once

#include "config/config_store.h"
#include "config/value_text.h"

#include <string>
#include <string_view>
#include <vector>

// A view of one key of the settings store, below the product key
// "Software\Ostrevan\Ostrevan". Paths separate keys with "\"; a name may
// hold "/" (effect names do). Each use is a short-lived wrapper made on the
// stack of the operation that needs it.
//
// Reading never creates anything: a missing key reads as empty and every
// read returns its default. Writing creates the open key and its missing
// parents (unless the wrapper was made without creation), in the same
// transaction as the value.
class SettingsKey {
public:
    static constexpr std::string_view productKey = "Software\\Ostrevan\\Ostrevan";

    // Where the store keeps the user's settings and those meant for every
    // user of the machine (both in the user's file).
    enum class Root { User, Machine };
    enum class Creation { Allowed, Refused };

    // Opens productKey\path of the store (the product key itself when the
    // path is empty). The store must outlive the wrapper.
    explicit SettingsKey(ConfigStore& store, std::string_view path = {});
    SettingsKey(ConfigStore& store, std::string_view path, Root root, Creation creation);

    // Makes productKey\path the open key; false when it does not exist and
    // may not be created.
    bool open(std::string_view path);
    // name may be a path below the open key.
    bool keyExists(std::string_view name);
    bool valueExists(std::string_view name);

    void writeInteger(std::string_view name, int value);
    void writeReal(std::string_view name, double value);
    void writeText(std::string_view name, std::string_view value);
    void writeBool(std::string_view name, bool value);
    void writeHex(std::string_view name, unsigned value);
    void writeRect(std::string_view name, const ConfigRect& value);
    void writePoint(std::string_view name, const ConfigPoint& value);
    void writeBinary(std::string_view name, const void* bytes, size_t count);

    // Each returns the default when the value is absent, of another kind, or
    // does not parse.
    int readInteger(std::string_view name, int defaultValue);
    double readReal(std::string_view name, double defaultValue);
    std::string readText(std::string_view name, std::string_view defaultValue);
    bool readBool(std::string_view name, bool defaultValue);
    unsigned readHex(std::string_view name, unsigned defaultValue);
    ConfigRect readRect(std::string_view name, const ConfigRect& defaultValue);
    ConfigPoint readPoint(std::string_view name, const ConfigPoint& defaultValue);
    // Nothing when the value is absent or not binary.
    std::optional<ConfigBytes> readBinary(std::string_view name);

    // Subkeys and values of the open key, in the order they were first written.
    std::vector<std::string> keyNames();
    std::vector<std::string> valueNames();

    bool deleteValue(std::string_view name);
    // Removes the open key with everything below it.
    void deleteKey();
    // Leaves the open key existing and empty.
    void clearKey();
    // Replaces everything below the open key by these values, in this order,
    // in one transaction: either the new list is stored whole or the old one
    // stays. Lists whose order matters (chains, the file-type precedence)
    // are built completely first and then stored this way.
    void replaceValues(const std::vector<std::pair<std::string, ConfigValue>>& values);

    const std::string& path() const { return path_; }
    ConfigStore& store() { return store_; }

private:
    std::optional<ConfigStore::Key> findOpenKey();
    ConfigStore::Key createOpenKey();
    void writeValue(std::string_view name, const ConfigValue& value);
    std::optional<ConfigValue> readValue(std::string_view name);
    std::optional<std::string> readString(std::string_view name);

    ConfigStore& store_;
    std::string path_;
    Root root_ = Root::User;
    Creation creation_ = Creation::Allowed;
};

// Joins key paths with "\", leaving out empty parts.
std::string joinKeyPath(std::string_view first, std::string_view second);
