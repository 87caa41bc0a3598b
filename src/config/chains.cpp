/*
 * Stores and restores effect chains as subkeys of chainsKey, one binary value per effect, whose
 * name carries its position and its location text. saveChain collects every effect's settings in
 * memory before it touches the store. loadChain walks the stored values in listed order and
 * appends each effect through the ChainBuilder. On the first failure it undoes its own appends.
 */
#include "config/chains.h"

#include "config/settings_key.h"
#include "config/settings_stream.h"

#include <charconv>
#include <exception>

std::string effectLocation(std::string_view displayName, std::string_view module)
{
    std::string location(displayName);
    location += " <";
    location += module;
    location += '>';
    return location;
}

// The last "<" is the split point, so a display name containing "<" survives; e.g. "Echo <fx>"
// gives "Echo" and "fx", and plain "Echo" gives an empty module. At most one space and one ">" are
// trimmed.
EffectLocation splitEffectLocation(std::string_view location)
{
    size_t open = location.rfind('<');
    if (open == std::string_view::npos)
        return { std::string(location), std::string() };
    std::string_view displayName = location.substr(0, open);
    if (!displayName.empty() && displayName.back() == ' ')
        displayName.remove_suffix(1);
    std::string_view module = location.substr(open + 1);
    if (!module.empty() && module.back() == '>')
        module.remove_suffix(1);
    return { std::string(displayName), std::string(module) };
}

namespace {

std::string chainKeyPath(std::string_view name)
{
    return std::string(chainsKey) + "\\" + std::string(name);
}

// e.g. index 3 and location "Echo <fx>" give "3:Echo <fx>"; 24 characters hold any 64-bit index in
// decimal.
std::string linkValueName(size_t index, std::string_view location)
{
    char digits[24];
    auto [end, failure] = std::to_chars(digits, digits + sizeof digits, index);
    std::string name(digits, end);
    name += ':';
    name += location;
    return name;
}

} // namespace

namespace {

// A "\" would make the chain a nested key that the chain list cannot show.
bool validChainName(std::string_view name)
{
    return !name.empty() && name.find('\\') == std::string_view::npos;
}

} // namespace

bool saveChain(ConfigStore& store, std::string_view name, const std::vector<ChainLink>& links)
{
    if (!validChainName(name))
        return false;
    std::vector<std::pair<std::string, ConfigValue>> values;
    for (const ChainLink& link : links) {
        SettingsWriter stream;
        try {
            // A link with no writer, or one that returns false or throws, fails the whole save
            // before anything is written.
            if (!link.writeSettings || !link.writeSettings(stream))
                return false;
        } catch (const std::exception&) {
            return false;
        }
        values.emplace_back(
            linkValueName(values.size() + 1, link.location), ConfigBytes(stream.data(), stream.data() + stream.size()));
    }
    SettingsKey(store, chainKeyPath(name)).replaceValues(values);
    return true;
}

std::optional<std::string> loadChain(ConfigStore& store, std::string_view name, ChainBuilder& builder)
{
    std::string keyPath = chainKeyPath(name);
    std::vector<std::string> valueNames = SettingsKey(store, keyPath).valueNames();
    int appended = 0;
    auto failWith = [&](std::string text) {
        for (; appended > 0; --appended)
            builder.removeLastEffect();
        return std::optional<std::string>(std::move(text));
    };
    for (const std::string& valueName : valueNames) {
        size_t colon = valueName.find(':');
        // Only the text after the first colon is used, and the number before it is not checked, so
        // effects load in the order valueNames lists them. A name without a colon is taken whole.
        std::string_view locationText = std::string_view(valueName).substr(colon == std::string::npos ? 0 : colon + 1);
        EffectLocation location = splitEffectLocation(locationText);
        std::string prefix = "The preset could not be loaded: " + std::string(name) + " (" + location.displayName;
        if (auto reason = builder.appendEffect(location))
            return failWith(prefix + ": " + *reason + ")");
        // Counted only after a successful append, so failWith removes exactly the effects this
        // call added and none that were already in the builder.
        ++appended;
        bool read;
        try {
            SettingsReader stream(store, keyPath, valueName);
            read = builder.readSettings(stream);
        } catch (const std::exception&) {
            read = false;
        }
        if (!read)
            return failWith(prefix + ")");
    }
    return std::nullopt;
}

std::vector<std::string> chainNames(ConfigStore& store)
{
    return SettingsKey(store, chainsKey).keyNames();
}

bool deleteChain(ConfigStore& store, std::string_view name)
{
    if (!validChainName(name))
        return false;
    SettingsKey chains(store, chainsKey);
    if (!chains.keyExists(name))
        return false;
    SettingsKey(store, chainKeyPath(name)).deleteKey();
    return true;
}
