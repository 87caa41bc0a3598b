#pragma once

#include "ostrevan/module.h"
#include "ostrevan/plugin_object.h"
#include "ostrevan/progress.h"
#include "ostrevan/transform.h"

#include <cstddef>
#include <cstdint>

namespace Ofx {

// Capability bits of an effect (Effect::Flags and EffectEntry::flags).
enum EffectFlags : int {
    HasSettings = 0x0001,
    WantsScan = 0x0040,
    NeedsScan = 0x0080,
    NotInChains = 0x0100,
    UsesClipboard = 0x0200,
    RequiresClipboard = 0x0400,
    FollowsShape = 0x0800,
    ChangesLength = 0x1000,
    StereoOnly = 0x2000,
    TrimsSilence = 0x4000,
    ShiftsTime = 0x8000,
};

// An effect: a plug-in object (its name, flags, page and settings) that is
// also a transform in a train. The train destroys its transforms through
// destroy, which for an effect is its own Release.
class Effect : public Obase::PluginObject, public Transform {
public:
    // A pass over the effect's source before processing; the progress object
    // becomes the effect's, which releases it.
    virtual bool scan(Progress& progress)
    {
        progress.release();
        return false;
    }
    // A second input (the clipboard sound); true when the effect keeps it,
    // and then owns it.
    virtual bool setAuxiliary(Transform* source, int flag) { return false; }

    void destroy() override { Release(); }
};

struct EffectEntry {
    const char* name; // the display name: menus show it, locations name it
    int flags;
    uint16_t icon; // the host's own icons only; modules give 0
};
static_assert(sizeof(EffectEntry) == 16 && offsetof(EffectEntry, flags) == 8 && offsetof(EffectEntry, icon) == 12);

// The table an effect module exports; create takes an entry's display name.
struct Interface {
    float version;
    int32_t count;
    const EffectEntry* entries;
    Effect* (*create)(const char* displayName);
    Obase::ConfigureFunction configure;
};
static_assert(sizeof(Interface) == 32 && offsetof(Interface, count) == 4 && offsetof(Interface, entries) == 8
              && offsetof(Interface, create) == 16 && offsetof(Interface, configure) == 24);

} // namespace Ofx
