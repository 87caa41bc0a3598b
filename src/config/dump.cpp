/*
 * Renders a key and everything below it as text in a registry-export style. Each key gives a
 * bracketed path line, one quoted name=value line per value and a blank line, and then its subkeys
 * follow in the same form, depth-first. dumpConfig first resolves the caller's path one name at a
 * time, starting from productKey, and then hands the key it reaches to dumpKey.
 */
#include "config/dump.h"

#include "config/case_folding.h"
#include "config/settings_key.h"

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

void appendQuoted(std::string& out, std::string_view text)
{
    out += '"';
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            out += hexDigits[byte >> 4];
            out += hexDigits[byte & 0xF];
        } else {
            out += c;
        }
    }
    out += '"';
}

void appendValue(std::string& out, const ConfigValue& value)
{
    if (auto* integer = std::get_if<int32_t>(&value)) {
        out += "dword:";
        // An integer prints as its 32-bit two's complement in eight hex digits, so -1 gives
        // "dword:ffffffff".
        auto bits = static_cast<uint32_t>(*integer);
        for (int shift = 28; shift >= 0; shift -= 4)
            out += hexDigits[(bits >> shift) & 0xF];
    } else if (auto* text = std::get_if<std::string>(&value)) {
        appendQuoted(out, *text);
    } else {
        out += "hex:";
        bool first = true;
        // A block prints as e.g. "hex:01,ff"; an empty block gives just "hex:".
        for (unsigned char byte : std::get<ConfigBytes>(value)) {
            if (!first)
                out += ',';
            first = false;
            out += hexDigits[byte >> 4];
            out += hexDigits[byte & 0xF];
        }
    }
}

void dumpKey(ConfigStore& store, ConfigStore::Key key, const std::string& path, std::string& out)
{
    out += '[';
    out += path;
    out += "]\n";
    for (const std::string& name : store.valueNames(key)) {
        auto value = store.readValue(key, name);
        if (!value)
            continue;
        appendQuoted(out, name);
        out += '=';
        appendValue(out, *value);
        out += '\n';
    }
    out += '\n';
    for (const std::string& name : store.keyNames(key)) {
        if (auto child = store.findKey(key, name))
            dumpKey(store, *child, path + "\\" + name, out);
    }
}

} // namespace

bool dumpConfig(ConfigStore& store, std::string_view path, std::string& out)
{
    while (!path.empty() && path.front() == '\\')
        path.remove_prefix(1);
    std::string_view product = SettingsKey::productKey;
    // A leading component that folds to productKey is dropped, because the walk always starts from
    // productKey. So "Control" and the product-prefixed form reach the same key.
    if (path.size() >= product.size() && foldName(path.substr(0, product.size())) == foldName(product)
        && (path.size() == product.size() || path[product.size()] == '\\'))
        path.remove_prefix(product.size());

    ConfigStore::Key key = ConfigStore::userRoot;
    std::string shownPath;
    std::string fullPath = joinKeyPath(product, path);
    for (std::string_view rest = fullPath; !rest.empty();) {
        size_t separator = rest.find('\\');
        std::string_view name = rest.substr(0, separator);
        rest = separator == std::string_view::npos ? std::string_view() : rest.substr(separator + 1);
        if (name.empty())
            continue;
        auto child = store.findKey(key, name);
        // A missing key returns false with out untouched, since nothing is appended until the walk
        // ends.
        if (!child)
            return false;
        // Show the names as stored, whatever case the caller typed.
        std::string storedName(name);
        // Lists the parent's subkeys to recover the stored spelling; when several names fold
        // alike, the last one listed wins.
        for (const std::string& candidate : store.keyNames(key)) {
            if (foldName(candidate) == foldName(name))
                storedName = candidate;
        }
        key = *child;
        shownPath = joinKeyPath(shownPath, storedName);
    }
    dumpKey(store, key, shownPath, out);
    return true;
}
