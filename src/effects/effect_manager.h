#pragma once

#include "config/chains.h"
#include "ostrevan/effect.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class Train;
class SoundDocument;

// An effect module as the host sees it; the plug-in managers list the
// editor's own module first, plug-in modules after it.
struct EffectModule {
    std::string name;
    const Ofx::Interface* table = nullptr;
    std::string icon; // "<module>.png" beside its library, or empty
};

// The built-in module alone, as a list the functions below take.
const std::vector<EffectModule>& builtinEffectModules();

constexpr const char* effectPresetGroup = "Effect\\";

// Creates the effect at location (its module's create, module name set), or
// none. What a plug-in throws comes out as a PluginFault with its text.
Ofx::Effect* createEffect(const std::vector<EffectModule>& modules, const EffectLocation& location);
// Whether the effect at location can be created in this program.
bool effectAvailable(const std::vector<EffectModule>& modules, const EffectLocation& location);

// Creates the effect at location into train, hands it the clipboard sound
// (of the documents' context) and its scan when its flags ask for them, and loads its preset (the
// stored "Default" when presetName is empty). On failure the reason, in the
// words the user sees; the train then no longer holds the effect. The
// progress (a new window's when none) goes to the effect's scan, and is
// released in every case. Workers that share
// the settings store pass a lock held while the preset is read.
std::optional<std::string> createFromLocation(const std::string& location, Train& train, SoundDocument& clipboard,
    const std::string& presetName = {}, Ofx::Progress* progress = nullptr, std::mutex* settingsLock = nullptr);

// Shows an effect's settings with its train for preview; false ends the
// command without a message.
using SettingsStep = std::function<bool(Ofx::Effect& effect, Train& train)>;

// Runs an effect on the document's selection as one undo step named after
// the effect, asking for its settings first when it has any and a settings
// step is given. On failure the reason (the caller shows location + ": " + it).
std::optional<std::string> runEffect(SoundDocument& document, const std::string& location,
                                     const std::string& presetName = {}, const SettingsStep& settings = {});

constexpr const char* chainUndoName = "Effect Chain";

// Applies a train over the document's selection as one undo step.
std::optional<std::string> applyTrain(SoundDocument& document, Train& train, const std::string& undoName);

// Runs a stored chain on the selection as the undo step "Effect Chain".
std::optional<std::string> runChain(SoundDocument& document, const std::string& chainName);

// Appends a stored chain's effects to train, for a caller that runs the
// train itself. On failure the reason, with none of the chain appended.
std::optional<std::string> buildChain(const std::string& chainName, Train& train, SoundDocument& clipboard);
