/*
 * Maps backslash-separated key paths onto a ConfigStore by walking from the chosen root one name
 * at a time. A SettingsKey keeps only the joined path and never a store key, so each read, listing
 * or deletion walks the path again with findKey and sees keys created or removed since. Writes
 * walk it with createKey through createOpenKey, inside a ConfigTransaction. The typed reads and
 * writes rest on three stored kinds: 32-bit integers, text and bytes. Reals are stored as eight
 * bytes, while booleans, hex numbers, rectangles and points are stored as text made by the
 * value_text helpers.
 */
#include "config/settings_key.h"

#include <bit>
#include <cstring>

namespace {

// The keys named by a path, without the empty names that doubled, leading or
// trailing separators would give.
std::vector<std::string_view> splitPath(std::string_view path)
{
    std::vector<std::string_view> names;
    while (!path.empty()) {
        // Example: "\a\\b\" yields "a" and "b"; the empty names before, between and after them are
        // dropped.
        size_t separator = path.find('\\');
        std::string_view name = path.substr(0, separator);
        if (!name.empty())
            names.push_back(name);
        if (separator == std::string_view::npos)
            break;
        path.remove_prefix(separator + 1);
    }
    return names;
}

ConfigStore::Key rootOf(SettingsKey::Root root)
{
    // Any root other than Machine maps to userRoot.
    return root == SettingsKey::Root::Machine ? ConfigStore::machineRoot : ConfigStore::userRoot;
}

std::optional<ConfigStore::Key> findPath(ConfigStore& store, ConfigStore::Key key, std::string_view path)
{
    for (std::string_view name : splitPath(path)) {
        // The first missing name ends the walk with nothing. An empty path returns the starting
        // key itself.
        auto child = store.findKey(key, name);
        if (!child)
            return std::nullopt;
        key = *child;
    }
    return key;
}

} // namespace

std::string joinKeyPath(std::string_view first, std::string_view second)
{
    std::string path(first);
    // Example: ("A", "B") gives "A\B", while ("A", "") gives "A" and ("", "B") gives "B", with no
    // stray separator.
    if (!path.empty() && !second.empty())
        path += '\\';
    path += second;
    return path;
}

SettingsKey::SettingsKey(ConfigStore& store, std::string_view path)
    : store_(store)
{
    open(path);
}

SettingsKey::SettingsKey(ConfigStore& store, std::string_view path, Root root, Creation creation)
    : store_(store)
    , root_(root)
    , creation_(creation)
{
    open(path);
}

bool SettingsKey::open(std::string_view path)
{
    // The path is always stored below productKey, so callers never name the product key
    // themselves. With creation allowed the answer is true even while the key does not exist yet.
    path_ = joinKeyPath(productKey, path);
    // The key itself is made by the first write, so that opening a key only
    // to read from it leaves the store as it was.
    return creation_ == Creation::Allowed || findOpenKey().has_value();
}

std::optional<ConfigStore::Key> SettingsKey::findOpenKey()
{
    return findPath(store_, rootOf(root_), path_);
}

ConfigStore::Key SettingsKey::createOpenKey()
{
    // With creation refused, writes work only into a key that already exists, and a missing key
    // becomes a CannotWrite error instead of new keys.
    if (creation_ == Creation::Refused) {
        if (auto key = findOpenKey())
            return *key;
        throw ConfigStoreError(Oerr::CannotWrite, path_ + ": the key does not exist");
    }
    ConfigStore::Key key = rootOf(root_);
    // createKey returns an existing key unchanged, so only the missing tail of the path is
    // created.
    for (std::string_view name : splitPath(path_))
        key = store_.createKey(key, name);
    return key;
}

bool SettingsKey::keyExists(std::string_view name)
{
    auto key = findOpenKey();
    // The open key must exist first; name is then walked below it, so it may span several levels.
    return key && findPath(store_, *key, name).has_value();
}

bool SettingsKey::valueExists(std::string_view name)
{
    return readValue(name).has_value();
}

void SettingsKey::writeValue(std::string_view name, const ConfigValue& value)
{
    // The keys made by createOpenKey and the value are committed together.
    ConfigTransaction transaction(store_);
    store_.writeValue(createOpenKey(), name, value);
    transaction.commit();
}

std::optional<ConfigValue> SettingsKey::readValue(std::string_view name)
{
    auto key = findOpenKey();
    if (!key)
        return std::nullopt;
    return store_.readValue(*key, name);
}

std::optional<std::string> SettingsKey::readString(std::string_view name)
{
    auto value = readValue(name);
    if (!value || !std::holds_alternative<std::string>(*value))
        return std::nullopt;
    return std::get<std::string>(std::move(*value));
}

void SettingsKey::writeInteger(std::string_view name, int value)
{
    writeValue(name, ConfigValue(int32_t { value }));
}

void SettingsKey::writeReal(std::string_view name, double value)
{
    // Eight bytes of the IEEE 754 double, least significant first.
    uint64_t bits = std::bit_cast<uint64_t>(value);
    // Example: 1.0 has the bits 0x3FF0000000000000 and is stored as the bytes 00 00 00 00 00 00 F0
    // 3F.
    ConfigBytes bytes(8);
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
    writeValue(name, ConfigValue(std::move(bytes)));
}

void SettingsKey::writeText(std::string_view name, std::string_view value)
{
    writeValue(name, ConfigValue(std::string(value)));
}

void SettingsKey::writeBool(std::string_view name, bool value)
{
    writeValue(name, ConfigValue(boolText(value)));
}

void SettingsKey::writeHex(std::string_view name, unsigned value)
{
    writeValue(name, ConfigValue(hexText(value)));
}

void SettingsKey::writeRect(std::string_view name, const ConfigRect& value)
{
    writeValue(name, ConfigValue(rectText(value)));
}

void SettingsKey::writePoint(std::string_view name, const ConfigPoint& value)
{
    writeValue(name, ConfigValue(pointText(value)));
}

void SettingsKey::writeBinary(std::string_view name, const void* bytes, size_t count)
{
    auto* first = static_cast<const unsigned char*>(bytes);
    // A zero count builds an empty block without touching the pointer, so a null pointer with a
    // zero count is accepted.
    writeValue(name, ConfigValue(count == 0 ? ConfigBytes() : ConfigBytes(first, first + count)));
}

int SettingsKey::readInteger(std::string_view name, int defaultValue)
{
    auto value = readValue(name);
    // Only a stored integer counts; a text value such as "5" returns the default.
    if (!value || !std::holds_alternative<int32_t>(*value))
        return defaultValue;
    return std::get<int32_t>(*value);
}

double SettingsKey::readReal(std::string_view name, double defaultValue)
{
    auto bytes = readBinary(name);
    // Anything other than exactly eight bytes returns the default. The bytes are put back together
    // least significant first, the reverse of writeReal.
    if (!bytes || bytes->size() != 8)
        return defaultValue;
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= uint64_t { (*bytes)[i] } << (8 * i);
    return std::bit_cast<double>(bits);
}

std::string SettingsKey::readText(std::string_view name, std::string_view defaultValue)
{
    auto text = readString(name);
    return text ? std::move(*text) : std::string(defaultValue);
}

bool SettingsKey::readBool(std::string_view name, bool defaultValue)
{
    auto value = readValue(name);
    if (!value)
        return defaultValue;
    // Another program may have stored the flag as an integer.
    if (auto* integer = std::get_if<int32_t>(&*value))
        return *integer != 0;
    // Text goes through parseBool, and text that it does not accept returns the default.
    if (auto* text = std::get_if<std::string>(&*value))
        return parseBool(*text).value_or(defaultValue);
    return defaultValue;
}

unsigned SettingsKey::readHex(std::string_view name, unsigned defaultValue)
{
    auto text = readString(name);
    // Text that parseHex rejects also yields the default; rectangles and points below behave the
    // same way.
    return text ? parseHex(*text).value_or(defaultValue) : defaultValue;
}

ConfigRect SettingsKey::readRect(std::string_view name, const ConfigRect& defaultValue)
{
    auto text = readString(name);
    return text ? parseRect(*text).value_or(defaultValue) : defaultValue;
}

ConfigPoint SettingsKey::readPoint(std::string_view name, const ConfigPoint& defaultValue)
{
    auto text = readString(name);
    return text ? parsePoint(*text).value_or(defaultValue) : defaultValue;
}

std::optional<ConfigBytes> SettingsKey::readBinary(std::string_view name)
{
    auto value = readValue(name);
    if (!value || !std::holds_alternative<ConfigBytes>(*value))
        return std::nullopt;
    return std::get<ConfigBytes>(std::move(*value));
}

std::vector<std::string> SettingsKey::keyNames()
{
    auto key = findOpenKey();
    return key ? store_.keyNames(*key) : std::vector<std::string>();
}

std::vector<std::string> SettingsKey::valueNames()
{
    auto key = findOpenKey();
    return key ? store_.valueNames(*key) : std::vector<std::string>();
}

bool SettingsKey::deleteValue(std::string_view name)
{
    auto key = findOpenKey();
    // False both when the open key is missing and when the store had no such value.
    return key && store_.deleteValue(*key, name);
}

void SettingsKey::deleteKey()
{
    // A missing key is left alone, with no error.
    if (auto key = findOpenKey())
        store_.deleteKey(*key);
}

void SettingsKey::clearKey()
{
    ConfigTransaction transaction(store_);
    // The deletion and the re-creation run inside one transaction. With creation refused,
    // createOpenKey finds the key gone and throws.
    deleteKey();
    createOpenKey();
    transaction.commit();
}

void SettingsKey::replaceValues(const std::vector<std::pair<std::string, ConfigValue>>& values)
{
    ConfigTransaction transaction(store_);
    // clearKey opens its own transaction, which nests inside this one. createOpenKey is then
    // called again to get the id of the re-created key, because clearKey returns none.
    clearKey();
    ConfigStore::Key key = createOpenKey();
    for (const auto& [name, value] : values)
        store_.writeValue(key, name, value);
    transaction.commit();
}
