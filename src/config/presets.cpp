/*
 * Builds the key paths of an object's presets and moves settings blocks between the object and the
 * store. Saving lets the object fill a SettingsWriter and stores its bytes as one binary value.
 * Loading hands the object a SettingsReader over that value. Each preset is one value of the key
 * named by the group, the module and the object.
 */
#include "config/presets.h"

#include "config/settings_key.h"
#include "config/settings_stream.h"

#include <exception>

std::string presetKeyPath(
    std::string_view group, std::string_view moduleName, std::string_view objectName, bool withName)
{
    std::string path;
    // A group starting with "\" is used without that backslash and without "Presets\". In either
    // case the group must end in "\", because the module name is appended directly. Example: group
    // "Effect\", module "Echo" and object "Hall" give "Presets\Effect\Echo\Hall".
    if (!group.empty() && group.front() == '\\')
        path = group.substr(1);
    else
        path = std::string("Presets\\") + std::string(group);
    path += moduleName;
    if (withName) {
        path += '\\';
        path += objectName;
    }
    return path;
}

std::string presetKeyPath(std::string_view group, Obase::PluginObject& object, bool withName)
{
    const char* moduleName = object.moduleName ? object.moduleName : "";
    // Null names become empty, and Name() is asked for only when the object name is part of the
    // path.
    const char* objectName = withName ? object.Name() : "";
    return presetKeyPath(group, moduleName, objectName ? objectName : "", withName);
}

std::vector<std::string> listPresets(ConfigStore& store, std::string_view group, Obase::PluginObject& object)
{
    return SettingsKey(store, presetKeyPath(group, object, true)).valueNames();
}

bool loadPreset(ConfigStore& store, std::string_view group, Obase::PluginObject& object, std::string_view presetName)
{
    try {
        if ((object.Flags() & objectHasSettings) == 0)
            return true;
        // A missing value makes the reader's constructor throw before the object is called.
        SettingsReader stream(store, presetKeyPath(group, object, true), presetName.empty() ? defaultPresetName : presetName);
        return object.ReadConfig(stream);
    } catch (const std::exception&) {
        return false;
    }
}

bool savePreset(ConfigStore& store, std::string_view group, Obase::PluginObject& object, std::string_view name)
{
    try {
        // Filling the writer touches no store, so a refusal returns before anything is written.
        SettingsWriter stream;
        if (!object.WriteConfig(stream))
            return false;
        stream.save(store, presetKeyPath(group, object, true), name);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool deletePreset(ConfigStore& store, std::string_view group, Obase::PluginObject& object, std::string_view name)
{
    // False both when the key is missing and when it holds no value of that name; the key stays
    // even when it is left empty.
    return SettingsKey(store, presetKeyPath(group, object, true)).deleteValue(name);
}
