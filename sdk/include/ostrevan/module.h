#pragma once

#include <cstddef>

// What every plug-in module shares: the head and tail of its interface
// record and the macro that exports its entry point.
//
// A module is a shared library named "<module>.pig" in the folder of its
// kind ("File", "Effect" or "Visual"). It exports exactly one function with
// C linkage, taking nothing and returning a pointer to its interface record,
// which lives as long as the library stays loaded:
//
//     OSTREVAN_MODULE_ENTRY const Oap::Interface* GetAudioInterface() { return &table; }
//
// Every interface record is plain data laid out as
//     float version;            1.x: the host refuses any other major version
//     ...fields of the kind...;
//     create;                   Object* (*)(const char* name): a new object or null
//     configure;                int (*)(void* parentWindow): null when the
//                               module has no settings of its own
// so the host finds the last two fields at the same place relative to the
// end of the record for every kind.

#define OSTREVAN_MODULE_ENTRY extern "C" __attribute__((visibility("default")))

namespace Obase {

// The major version a module must have; minor versions only append.
constexpr int interfaceVersion = 1;

// The entry points' names, one per kind of module.
constexpr const char* audioEntryName = "GetAudioInterface";
constexpr const char* effectEntryName = "GetEffectInterface";
constexpr const char* visualEntryName = "GetVisualInterface";

// The module settings function of the common tail; the window is a
// QWidget* (or null), and the answer is 0 on success or an error code.
using ConfigureFunction = int (*)(void* parentWindow);

// Whether a record's version is one this host understands.
inline bool versionAccepted(float version)
{
    return version >= static_cast<float>(interfaceVersion) && version < static_cast<float>(interfaceVersion + 1);
}

} // namespace Obase
