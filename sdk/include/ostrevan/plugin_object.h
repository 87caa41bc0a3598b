#pragma once

#include "ostrevan/config_stream.h"

// Base interfaces shared by every plug-in object: file types, effects and
// visuals. The order of the virtual operations is the binary interface that
// plug-in modules are compiled against; new operations are only ever appended.

namespace Obase {

class Page;

class PluginObject {
public:
    virtual ~PluginObject() = default;
    // The only way to destroy an object made by a module.
    virtual void Release() { delete this; }
    virtual const char* Name() = 0;
    virtual int Flags() { return 0; }
    virtual Page* CreatePage() { return nullptr; }
    virtual bool WriteConfig(ConfigWrite& stream) { return false; }
    virtual bool ReadConfig(ConfigRead& stream) { return false; }

    // Set by the host right after creation to the owning module's name.
    const char* moduleName = nullptr;
};

} // namespace Obase
