#pragma once

#include "audiofile/audio_module.h"
#include "base/referencer.h"
#include "ostrevan/audio_file.h"

#include <optional>
#include <string>
#include <vector>

// A writable file type and the module that has it.
struct OutputType {
    const AudioModule* module = nullptr;
    const Oap::TypeEntry* type = nullptr;
    explicit operator bool() const { return type != nullptr; }
};

// Among the enabled modules in their order: the writable type named (by its
// name, or as "Name <Module>"), or else the first whose extensions hold the
// output's; empty when there is none.
OutputType chooseOutputType(
    const std::vector<AudioModule>& modules, const std::string& typeName, const std::string& output);

// Entry N of the type's formats when one is given, else what saving picks
// for a sound of channels and rate in the current format; null when there
// is no such entry.
Referencer<Oap::Format> chooseOutputFormat(
    const OutputType& output, std::optional<long> entry, int channels, int rate, Oap::Format* current);

// The settings given with --option NAME=VALUE, in order, for the format a
// save writes: FLAC's level (0 to 8), Ogg Vorbis's quality (-1 to 10),
// Opus's bitrate (6 to 510 kb/s). process and batch take them alike.
struct FormatOptions {
    std::vector<std::string> settings;

    // Takes argv[i] when it is --option with its value (advancing i);
    // false when it is another argument. A missing value is a failure.
    bool take(int argc, char** argv, int& i, std::string& failure);
    // Applies every setting to the format; false, with the reason, when
    // the format has no such setting or the value is out of its range.
    bool applyTo(Oap::Format& format, std::string& failure) const;
};
