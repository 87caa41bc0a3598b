#pragma once

#include <string>
#include <string_view>

class ConfigStore;

// The presets a new user starts with, written by the "install" switch and
// at a start that finds no presets at all.

// The key whose absence means the settings were never installed.
inline constexpr const char presetsKey[] = "Presets";
// The program's folder, kept in the product key.
inline constexpr const char installFolderValue[] = "InstallFolder";

// Writes the factory presets of the built-in effects and the program's
// folder in one transaction; false (and nothing written) when the store
// fails. A user's own presets of other names and the last-used settings
// ("Default") are left alone.
bool installFactoryPresets(ConfigStore& store, std::string_view installFolder);

// Whether the store holds the presets key.
bool presetsInstalled(ConfigStore& store);
