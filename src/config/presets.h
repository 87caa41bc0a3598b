#pragma once

#include "ostrevan/plugin_object.h"

#include <string>
#include <string_view>
#include <vector>

class ConfigStore;

// Named presets of an object's settings, and the last-used settings kept as
// the preset "Default". A group names where an object's presets live:
// "Effect\" for effects, "File\" for file formats (both below "Presets"), or
// a path beginning with "\", taken from the product key itself, as the
// visuals' "\Control\Visual\<slot>\" is.

// The has-settings bit of an object's flags: only then do presets apply.
constexpr int objectHasSettings = 0x0001;
constexpr std::string_view defaultPresetName = "Default";

std::string presetKeyPath(
    std::string_view group, std::string_view moduleName, std::string_view objectName, bool withName);
std::string presetKeyPath(std::string_view group, Obase::PluginObject& object, bool withName);

// The names of the object's presets, in the order they were first saved.
std::vector<std::string> listPresets(ConfigStore& store, std::string_view group, Obase::PluginObject& object);

// Hands the preset (or "Default" when presetName is empty) to the object's
// read-settings operation. An object without settings loads nothing and
// succeeds; a missing preset, one the object refuses and any failure on the
// way are a failed load, with the object's settings left to the object.
bool loadPreset(ConfigStore& store, std::string_view group, Obase::PluginObject& object, std::string_view presetName = {});

// Lets the object write its settings and stores them as the preset name.
// False when the object refuses or anything fails; the store is then unchanged.
bool savePreset(ConfigStore& store, std::string_view group, Obase::PluginObject& object, std::string_view name);

bool deletePreset(ConfigStore& store, std::string_view group, Obase::PluginObject& object, std::string_view name);
