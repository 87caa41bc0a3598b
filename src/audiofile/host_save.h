#pragma once

#include "audiofile/audio_module.h"
#include "audiofile/cue_list.h"
#include "base/referencer.h"
#include "ostrevan/progress.h"

#include <functional>
#include <string>
#include <vector>

// How the host saves a sound: warnings for what the type cannot store, the
// rate and 4 GB checks, then Create, Write in pieces and Finish; a failed
// save leaves no partial file.
struct SaveRequest {
    std::string path; // absolute
    // When set, the file at path already made and open for writing (empty):
    // the program's own types write through it rather than open the name
    // again. saveAudioFile closes it in every case.
    int descriptor = -1;
    Oap::Format* format = nullptr; // stays the caller's
    CueTable* cues = nullptr;
    InfoTable* info = nullptr;
    Oap::Asker* asker = nullptr;
    int rate = 44100;
    int64_t length = 0; // frames
    bool cueSideFile = false; // the cue side file option is already on
    // The next frames of the sound: frames delivered, 0 at the end, or a
    // negated code.
    std::function<int(float* buffer, int frames)> read;
    Ofx::Progress* progress = nullptr;
};

struct SaveResult {
    int code = 0;
    bool exportCues = false; // the user asked for a cue side file
};

constexpr int savePieceFrames = 8192;
constexpr double fourGigabyteLimit = 4294901760.0;

SaveResult saveAudioFile(const std::vector<AudioModule>& modules, const SaveRequest& request);

// The save dialog's types and their formats, built once from the modules.
struct TypeTable {
    std::string label;
    std::vector<std::string> texts; // offered in the format box
    Referencer<Oap::FormatList> formats;
    int defaultMono = -1;
    int defaultStereo = -1;
    int realFormats = 0;
    bool hasOptions = false;
    const AudioModule* module = nullptr;
    std::string typeName;
    Referencer<Oap::Format> chosen; // kept until the next Custom or preset choice
};

// The stored presets of file types ("File\" plus module name, type name).
struct PresetSource {
    std::function<std::vector<std::string>(const std::string& group, const std::string& type)> names;
    std::function<bool(
        const std::string& group, const std::string& type, const std::string& preset, Oap::AudioFile& file)>
        load;
};

class SaveFormatList {
public:
    SaveFormatList(const std::vector<AudioModule>& modules, PresetSource presets = {});

    std::vector<TypeTable>& types() { return types_; }
    const std::vector<std::string>& labels() const { return labels_; }
    // The format of entry `entry` of type `type`; null when out of range.
    // Custom and preset entries make the format from a fresh object of the
    // type with the settings loaded. The list keeps the format.
    Oap::Format* choose(int type, int entry);

private:
    PresetSource presets_;
    std::vector<TypeTable> types_;
    std::vector<std::string> labels_;
};

// The type's label: name, " (*.", first extension, ")", and for plug-in
// modules "   <" module ">".
std::string typeLabel(const Oap::TypeEntry& type, const AudioModule& module, bool builtin);
// The open dialog's filter: "Supported files", one entry per readable type,
// then "All"; entries and patterns joined by "|".
std::string openDialogFilter(const std::vector<AudioModule>& modules);
