#pragma once

#include "ostrevan/config_stream.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ConfigStore;

// Effect chains kept as presets: the key "Chains\<name>" holds one settings
// block per effect, named "<n>:<effect location>" with n counting from 1, in
// the order of the chain.

constexpr std::string_view chainsKey = "Chains";

// An effect location is "<display name> <<module>>", e.g. "Эхо <Ostrevan*>".
struct EffectLocation {
    std::string displayName;
    std::string module;
    bool operator==(const EffectLocation&) const = default;
};

std::string effectLocation(std::string_view displayName, std::string_view module);
// Splits at the last "<"; the module is empty when there is none.
EffectLocation splitEffectLocation(std::string_view location);

// One effect of a chain being saved: where it comes from, and how it writes
// its settings (false when it cannot).
struct ChainLink {
    std::string location;
    std::function<bool(Obase::ConfigWrite&)> writeSettings;
};

// Replaces the chain by the given effects. Every effect writes its settings
// first; only when all have succeeded is the old chain cleared and the new
// one stored, in one transaction. False, with the old chain untouched, when
// an effect fails or the name is empty or holds "\".
bool saveChain(ConfigStore& store, std::string_view name, const std::vector<ChainLink>& links);

// What loading a chain builds on: the effect framework's chain.
class ChainBuilder {
public:
    virtual ~ChainBuilder() = default;
    // Creates the effect with its "Default" settings and appends it; returns
    // the reason when it cannot.
    virtual std::optional<std::string> appendEffect(const EffectLocation& location) = 0;
    // Applies a settings block to the effect appended last.
    virtual bool readSettings(Obase::ConfigRead& stream) = 0;
    virtual void removeLastEffect() = 0;
};

// Appends the chain's effects in order. On the first failure the effects
// appended by this load are removed again and the failure text is returned.
std::optional<std::string> loadChain(ConfigStore& store, std::string_view name, ChainBuilder& builder);

std::vector<std::string> chainNames(ConfigStore& store);
// Removes the chain; false when there is none of that name.
bool deleteChain(ConfigStore& store, std::string_view name);
