/*
 * Turns the program's file type tables into what the save dialogs use: the writable built-in types
 * with their labels, a proposed name with a short extension dropped, Qt filter strings built from
 * bar-separated filters, and a preset source that reads file-type settings from the configuration
 * store.
 */
#include "app/save_types.h"

#include "audiofile/audio_register.h"
#include "config/presets.h"
#include "config/settings_key.h"
#include "config/settings_stream.h"

#include <cctype>
#include <cstring>
#include <exception>

std::vector<SaveType> saveTypes()
{
    std::vector<SaveType> types;
    const Oap::Interface& table = builtinInterface();
    // Only types flagged CanWrite are listed. The extension is the text before the first comma, so
    // "wav,wave" for Wave gives "wav" and the label "Wave (*.wav)".
    for (int i = 0; i < table.typeCount; ++i) {
        const Oap::TypeEntry& type = table.types[i];
        if (!(type.flags & Oap::CanWrite))
            continue;
        std::string extensions = type.extensions ? type.extensions : "";
        std::string first = extensions.substr(0, extensions.find(','));
        types.push_back({ type.name, std::string(type.name) + " (*." + first + ")", first });
    }
    return types;
}

namespace {

// Position of the extension's dot in the last path component, or npos.
size_t extensionDot(const std::string& name)
{
    size_t slash = name.rfind('/');
    size_t dot = name.rfind('.');
    // A dot right after the last slash starts a hidden name, as in "/a/.cfg", and is not an
    // extension. With no slash, slash + 1 wraps to 0, so a leading dot is excluded there too.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1)
        return std::string::npos;
    return dot;
}

} // namespace

std::string nameWithoutExtension(const std::string& name)
{
    size_t dot = extensionDot(name);
    // name.size() - dot - 1 is the extension's length: "take.wav" gives 3 and is dropped, while
    // "take.backup" gives 6 and is kept.
    if (dot != std::string::npos && name.size() - dot - 1 < 5)
        return name.substr(0, dot);
    return name;
}

namespace {

// Names on this system are case-sensitive: "*.wav" would miss "TAKE.WAV",
// so each pattern comes in both cases; "*.*" would miss names without a dot.
std::string bothCases(const std::string& list)
{
    // "*.wav;*.aif" becomes "*.wav *.WAV *.aif *.AIF", and a lone "*.*" becomes "*".
    if (list == "*.*")
        return "*";
    std::string patterns;
    size_t at = 0;
    while (at <= list.size()) {
        size_t semicolon = list.find(';', at);
        std::string pattern = list.substr(at, semicolon == std::string::npos ? std::string::npos : semicolon - at);
        at = semicolon == std::string::npos ? list.size() + 1 : semicolon + 1;
        // Empty pieces from doubled or trailing semicolons are skipped, and a pattern that case
        // does not change, such as "*", is written once.
        if (pattern.empty())
            continue;
        std::string lower = pattern, upper = pattern;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (!patterns.empty())
            patterns += ' ';
        patterns += lower == upper ? lower : lower + " " + upper;
    }
    return patterns;
}

} // namespace

std::string dialogFilter(const std::string& barFilter)
{
    std::vector<std::string> parts;
    for (size_t at = 0;;) {
        size_t bar = barFilter.find('|', at);
        parts.push_back(barFilter.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
        if (bar == std::string::npos)
            break;
        at = bar + 1;
    }
    std::string result;
    // The parts alternate between description and patterns, and an odd last part with no patterns
    // is dropped. "Wave (*.wav)|*.wav" becomes "Wave (*.wav *.WAV)", because the description's own
    // bracket is removed first.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string description = parts[i];
        size_t open = description.rfind(" (");
        if (open != std::string::npos && description.back() == ')')
            description.erase(open);
        std::string patterns = bothCases(parts[i + 1]);
        if (!result.empty())
            result += ";;";
        result += description + " (" + patterns + ")";
    }
    return result;
}

PresetSource filePresets(ConfigStore& store)
{
    PresetSource presets;
    // Both callbacks hold the store by reference; load turns any std::exception while reading into
    // false.
    presets.names = [&store](const std::string& group, const std::string& type) {
        return SettingsKey(store, presetKeyPath(group, "", type, true)).valueNames();
    };
    presets.load
        = [&store](const std::string& group, const std::string& type, const std::string& preset, Oap::AudioFile& file) {
              try {
                  SettingsReader stream(store, presetKeyPath(group, "", type, true), preset);
                  return file.ReadConfig(stream);
              } catch (const std::exception&) {
                  return false;
              }
          };
    return presets;
}

