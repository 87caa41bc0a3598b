#pragma once

#include "ostrevan/audio_file.h"

#include <string>
#include <vector>

// A loaded file-type module as the host sees it: its name and its table.
// The built-in module is always first; the loader of plug-in modules keeps
// the rest in precedence order. The list must outlive every object made
// through it: objects' moduleName points at the module's name.
struct AudioModule {
    std::string name;
    const Oap::Interface* table = nullptr;
    bool enabled = true;
};

// The built-in module alone, as a list the host functions take.
const std::vector<AudioModule>& builtinModules();

// The module called name, or null.
const AudioModule* findModule(const std::vector<AudioModule>& modules, const char* name);
