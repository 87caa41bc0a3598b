#pragma once

#include "effects/effect_descriptor.h"
#include "ostrevan/effect.h"

#include <span>
#include <string_view>

// The editor's own effect module, "Ostrevan*": its effects' descriptors in
// the order menus and chains know them, and the effects it makes. An entry
// that has no effect of its own stays in the table, and create answers none
// for it, so its command is shown but disabled.

constexpr const char* builtinEffectModuleName = "Ostrevan*";

// Every built-in effect, in table order.
std::span<const EffectDescriptor* const> builtinEffects();
// The descriptor of that display name, or none.
const EffectDescriptor* builtinEffect(std::string_view displayName);

// "<name> <Ostrevan*>", the location menus and chains know the effect by;
// the text lives as long as the program.
const char* builtinEffectLocation(const EffectDescriptor& descriptor);

// The module's table of all 33 effects.
const Ofx::Interface& builtinEffectInterface();

// A new effect by its exact display name; none for an unknown name or an
// entry that has no effect.
Ofx::Effect* createBuiltinEffect(const char* displayName);
// Whether the effect of that display name can be created.
bool builtinEffectAvailable(const char* displayName);
