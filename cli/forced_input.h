#pragma once

#include "audiofile/audio_module.h"
#include "document/sound_document.h"

#include <optional>
#include <string>
#include <vector>

// A file type and format to open input files with instead of probing them:
// how headerless samples are read. The raw layout's rate, channels and
// skipped header bytes may be given over the listed format's.
struct ForcedInput {
    std::string type; // a type with no header of its own, e.g. "Raw"
    std::optional<long> format; // entry of the type's list; its default when none
    std::optional<long> rate, channels, skip;

    bool wanted() const { return !type.empty(); }
    // The format of the built-in module of modules, ready to open with;
    // empty after saying why not.
    Referencer<Oap::Format> make(const std::vector<AudioModule>& modules) const;
    // Sets options to open with exactly this format; false after saying why
    // not. The options then point at this input, which must outlive them.
    bool applyTo(SoundDocument::OpenOptions& options, const std::vector<AudioModule>& modules);

private:
    // The built-in module left out of probing: an open then goes straight
    // to the forced format, which the module still makes.
    std::vector<AudioModule> openModules_;
};

// Takes argv[i] and its value when it is --raw-rate, --raw-channels or
// --raw-skip; false when it is none of them. `bad` tells a wrong value.
bool parseRawOption(int argc, char** argv, int& i, ForcedInput& forced, bool& bad);
