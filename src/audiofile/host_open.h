#pragma once

#include "audiofile/audio_module.h"
#include "base/referencer.h"

#include <functional>
#include <string>

// How the host opens a sound file: the modules are asked in precedence
// order; a file that no type recognises, or that a type finds corrupt, can
// be opened with a format forced by the stored association of its
// extension or chosen by the user.
struct ForcedFormatSource {
    // The stored format for an extension (without its dot), or null.
    // The host releases what it gets.
    std::function<Oap::Format*(const std::string& extension)> association;
    // The "File Format" choice: a format (released by the host) and, for a
    // format with AnyRate, the rate to use; null when the user cancels.
    std::function<Oap::Format*(int& rate)> choose;
};

struct OpenRequest {
    std::string path; // absolute
    Oap::CueList* cues = nullptr;
    Oap::InfoList* info = nullptr;
    Oap::Asker* asker = nullptr;
    bool quiet = false; // no questions, no choice of format
    ForcedFormatSource forced;
};

// The opened file. Failures are raised as Oerr::Exception: 15 for a file
// no module recognises (2 when it does not exist), 17 when the user cancels
// the choice of format, or the file type's own code.
Referencer<Oap::AudioFile> openAudioFile(const std::vector<AudioModule>& modules, const OpenRequest& request);

// A new, unopened object of the type that writes format, from the module
// the format names; null when there is none.
Oap::AudioFile* createForFormat(const std::vector<AudioModule>& modules, Oap::Format& format);
