/*
 * Serves the built-in effect module from one fixed array of descriptors. Lookups by display name
 * scan that array in order. The location strings and the module's entry table are each built from
 * it once, on first use, in function-local statics whose addresses stay valid for the life of the
 * program. Creation goes through each descriptor's create function, so an effect's table position
 * and its factory come from the same array entry.
 */
#include "effects/builtin_effects.h"

#include "effects/auto_trim.h"
#include "effects/band_filter.h"
#include "effects/channel_mix.h"
#include "effects/declick.h"
#include "effects/doppler.h"
#include "effects/dynamics.h"
#include "effects/echo.h"
#include "effects/equalizer.h"
#include "effects/expander.h"
#include "effects/fade.h"
#include "effects/flanger.h"
#include "effects/interpolate.h"
#include "effects/invert.h"
#include "effects/level_match.h"
#include "effects/loudness.h"
#include "effects/maximize.h"
#include "effects/mechanize.h"
#include "effects/noise_reduction.h"
#include "effects/offset.h"
#include "effects/parametric_eq.h"
#include "effects/pass_filter.h"
#include "effects/pitch.h"
#include "effects/remove_vocals.h"
#include "effects/reverb.h"
#include "effects/reverse.h"
#include "effects/shape_effects.h"
#include "effects/silencer.h"
#include "effects/smoother.h"
#include "effects/time_warp.h"
#include "effects/volume.h"

#include "config/chains.h"

#include <array>
#include <string>

namespace {

// The order of the module's table, which menus and stored chains follow.
constexpr std::array<const EffectDescriptor*, 33> descriptors = {
    &autoTrimDescriptor,
    &dopplerDescriptor,
    &dynamicsDescriptor,
    &echoDescriptor,
    &expanderDescriptor,
    &flangerDescriptor,
    &interpolateDescriptor,
    &invertDescriptor,
    &mechanizeDescriptor,
    &offsetDescriptor,
    &pitchDescriptor,
    &reverbDescriptor,
    &reverseDescriptor,
    &timeWarpDescriptor,
    &bandDescriptor,
    &equalizerDescriptor,
    &passDescriptor,
    &noiseReductionDescriptor,
    &parametricEqDescriptor,
    &declickDescriptor,
    &silencerDescriptor,
    &smootherDescriptor,
    &channelMixDescriptor,
    &maxMatchDescriptor,
    &panDescriptor,
    &removeVocalsDescriptor,
    &volumeDescriptor,
    &fadeOutDescriptor,
    &fadeInDescriptor,
    &maximizeDescriptor,
    &matchDescriptor,
    &volumeShapeDescriptor,
    // Added after the first 32, so their places stay.
    &loudnessDescriptor,
};

// The table's factory resolves names exactly as createBuiltinEffect does.
Ofx::Effect* create(const char* displayName)
{
    return createBuiltinEffect(displayName);
}

} // namespace

std::span<const EffectDescriptor* const> builtinEffects()
{
    return descriptors;
}

const EffectDescriptor* builtinEffect(std::string_view displayName)
{
    // Exact, case-sensitive comparison in table order; the first match wins.
    for (const EffectDescriptor* descriptor : descriptors)
        if (displayName == descriptor->name)
            return descriptor;
    return nullptr;
}

const char* builtinEffectLocation(const EffectDescriptor& descriptor)
{
    static const std::array<std::string, descriptors.size()> locations = [] {
        std::array<std::string, descriptors.size()> made;
        for (size_t i = 0; i < descriptors.size(); ++i)
            made[i] = effectLocation(descriptors[i]->name, builtinEffectModuleName);
        return made;
    }();
    // Matched by address, so only a descriptor from this array gets a location; a copy of one gets
    // null.
    for (size_t i = 0; i < descriptors.size(); ++i)
        if (descriptors[i] == &descriptor)
            return locations[i].c_str();
    return nullptr;
}

const Ofx::Interface& builtinEffectInterface()
{
    static const std::array<Ofx::EffectEntry, descriptors.size()> entries = [] {
        // Each entry copies the name, flags and icon in the same order as descriptors, so an
        // entry's index is its effect's table position.
        std::array<Ofx::EffectEntry, descriptors.size()> made {};
        for (size_t i = 0; i < descriptors.size(); ++i)
            made[i] = { descriptors[i]->name, descriptors[i]->flags, descriptors[i]->icon };
        return made;
    }();
    // Version 1.0, 33 entries, the factory above and nullptr for the last field; it is returned by
    // reference so every caller shares one table.
    static const Ofx::Interface table { 1.0f, static_cast<int32_t>(entries.size()), entries.data(), create, nullptr };
    return table;
}

Ofx::Effect* createBuiltinEffect(const char* displayName)
{
    // A null name and a descriptor without a create function both yield null; a null name is not
    // searched for at all.
    const EffectDescriptor* descriptor = displayName ? builtinEffect(displayName) : nullptr;
    return descriptor && descriptor->create ? descriptor->create() : nullptr;
}

bool builtinEffectAvailable(const char* displayName)
{
    const EffectDescriptor* descriptor = displayName ? builtinEffect(displayName) : nullptr;
    return descriptor && descriptor->create;
}
