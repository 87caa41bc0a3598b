#pragma once

#include "storage/memory_storage.h"
#include "support/frames_model.h"

// A memory store holding exactly the given frames.
inline RegionRef memoryStoreOf(const Frames& frames)
{
    RegionRef store = makeRegion<MemoryStorage>(frames.channels, frames.length(), false);
    fill(*store, frames);
    return store;
}
