#pragma once

#include "storage/storage_context.h"
#include "storage/virtual_sound.h"

// The storage context of a StandaloneSound, made before the sound.
struct StandaloneStorage {
    StorageContext ownStorage;
};

// A sound with a storage context of its own, for tests and benchmarks of
// streams that need no documents.
class StandaloneSound : private StandaloneStorage, public VirtualSound {
public:
    StandaloneSound(int channels, int rate, int storageKind = TempFileKind)
        : VirtualSound(ownStorage, channels, rate, storageKind)
    {
    }
};
