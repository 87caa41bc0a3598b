#pragma once

#include "audiofile/file_type_choices.h"
#include "ostrevan/audio_file.h"

#include <cstdint>
#include <string>
#include <vector>

// The registry of the program's own file types. The order of the records
// is the order in which files are probed; a type is listed here only once
// it can really read its files.
struct AudioRegister {
    // (path, first bytes of the file, bytes actually read, lower-cased
    // extension with its dot or empty) -> whether the file is of this type.
    using Probe = bool (*)(const std::string& path, const uint8_t* bytes, int count, const std::string& extension);
    // Only the WAVE type reads the choices; the rest ignore them.
    using Factory = Oap::AudioFile* (*)(const FileTypeChoices& choices);

    const char* name;
    int flags;
    const char* extensions;
    Probe probe;
    Factory factory;
    // The type reads through the system decoders: it probes files only
    // while the engine allows them.
    bool systemDecoders = false;
};

// Bytes read from the start of a file for probing, once, for every probe.
constexpr int probeBytes = 256;
constexpr const char* builtinModuleName = "Ostrevan*";

const std::vector<AudioRegister>& audioRegisters();

// The built-in module's table, filled on first request. Its create makes
// objects with the default choices and it has no configure: an engine's
// own module (builtin_file_module.h) has both, and createAudioFile
// (audio_module.h) hands its choices to the objects.
const Oap::Interface& builtinInterface();

// The built-in module's create: a type name (exact, case-sensitive) or a
// path to probe. Null when nothing matches.
Oap::AudioFile* createBuiltinAudioFile(const char* nameOrPath, const FileTypeChoices& choices = {});

// The extension used for probing: from the last "." after the last "/",
// lower-cased; empty when there is none or it is 50 characters or longer.
std::string probeExtension(const std::string& path);
