#pragma once

#include "audiofile/host_save.h"
#include "audiofile/save_format.h"
#include "base/referencer.h"
#include "ostrevan/audio_file.h"

#include <string>
#include <vector>

class ConfigStore;

// The file types the editor can write, as the save dialog lists them.
struct SaveType {
    std::string name; // the type's name ("Wave")
    std::string label; // "Wave (*.wav)"
    std::string extension; // the first extension, without its dot
};
std::vector<SaveType> saveTypes();

// The proposed name of the save dialog: the extension is dropped when it is
// shorter than five characters.
std::string nameWithoutExtension(const std::string& name);

// Turns a filter of "description|patterns|..." into the file dialog's
// "description (patterns);;..." form.
std::string dialogFilter(const std::string& barFilter);

// The file types' presets in the configuration store ("Presets\File\" plus
// module and type name), as the save format list reads them; the store
// outlives the source.
PresetSource filePresets(ConfigStore& store);

