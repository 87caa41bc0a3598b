#pragma once

#include "config/chains.h"
#include "ostrevan/effect.h"

#include <optional>
#include <string>
#include <vector>

class Train;
class AudioEditor;

// The effect modules the editor knows: its own module first, plug-in
// modules after it once they are loaded.
struct EffectModule {
    std::string name;
    const Ofx::Interface* table = nullptr;
};
const std::vector<EffectModule>& effectModules();

constexpr const char* effectPresetGroup = "Effect\\";

// Creates the effect at location (its module's create, module name set), or
// none.
Ofx::Effect* createEffect(const EffectLocation& location);

// Creates the effect at location into train, hands it the clipboard sound
// and its scan when its flags ask for them, and loads its preset (the
// stored "Default" when presetName is empty). On failure the reason, in the
// words the user sees; the train then no longer holds the effect.
std::optional<std::string> createFromLocation(const std::string& location, Train& train,
                                              const std::string& presetName = {}, Ofx::Progress* progress = nullptr);

// Runs an effect on the document's selection as one undo step named after
// the effect. On failure the reason (the caller shows location + ": " + it).
std::optional<std::string> runEffect(AudioEditor& document, const std::string& location,
                                     const std::string& presetName = {});

// Runs a stored chain on the selection as the undo step "Effect Chain".
std::optional<std::string> runChain(AudioEditor& document, const std::string& chainName);
