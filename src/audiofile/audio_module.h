#pragma once

#include "ostrevan/audio_file.h"

#include <string>
#include <vector>

class BuiltinFileModule;

// A loaded file-type module as the host sees it: its name and its table.
// The built-in module is always first; the loader of plug-in modules keeps
// the rest in precedence order. The list must outlive every object made
// through it: objects' moduleName points at the module's name.
struct AudioModule {
    std::string name;
    const Oap::Interface* table = nullptr;
    bool enabled = true;
    // The engine's built-in module when this entry is it; null for plug-in
    // modules and for lists without an engine, whose built-in objects take
    // the default choices.
    const BuiltinFileModule* builtin = nullptr;
};

// Makes an object of the module's type nameOrPath, or probes the path, as
// the module's create does; the built-in module's objects are handed the
// engine's file-type choices, which the plug-in table cannot carry. Every
// object our code makes of a module goes through here.
Oap::AudioFile* createAudioFile(const AudioModule& module, const char* nameOrPath);

// The built-in module of a list of modules: the engine's entry when the
// list holds it, else the one of builtinModules().
const AudioModule& builtinModuleOf(const std::vector<AudioModule>& modules);

// The built-in module alone, as a list the host functions take.
const std::vector<AudioModule>& builtinModules();

// The module called name, or null.
const AudioModule* findModule(const std::vector<AudioModule>& modules, const char* name);
