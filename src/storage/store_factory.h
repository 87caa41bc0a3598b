#pragma once

#include "base/referencer.h"
#include "ostrevan/audio_file.h"
#include "ostrevan/progress.h"
#include "storage/region.h"

#include <cstdint>
#include <string>

// How a document keeps new sample data; stored in documents as a number.
enum StorageKind : int32_t {
    MemoryKind = 0,
    TempFileKind = 1,
    SilenceKind = 2,
    DefaultKind = 3, // the document's own kind
};

class StorageContext;

// A new store of the given kind (Memory, TempFile or Silence), or null for
// any other kind; a temporary file goes to temporaryFolder (the system's
// when empty). Allocation failure is Oerr::OutOfMemory; a temporary file
// that cannot be made is Oerr::CannotCreate or Oerr::CannotWrite.
RegionRef createStorage(
    int64_t length, int channels, int kind, bool growable, int rate, const std::string& temporaryFolder);

struct SourceStoreRequest {
    std::string fileName;
    int kind = TempFileKind; // where a file that must be decoded whole goes
    Ofx::Progress* progress = nullptr;
    Oap::CueList* cues = nullptr; // as just read from the file
    Oap::InfoList* info = nullptr;
    // The file's reader keeps it open for as long as the store lives (the
    // program's own types do), so its name can be replaced while the store
    // reads on; a reader that opens by name needs the file moved aside.
    bool keepsFileOpen = false;
};

// The store a document opened from a file refers to: the file itself read in
// place, or a store it was decoded into when the format must be decoded whole
// (the file is closed afterwards). Null when the file has no frames.
// Errors of the file and cancelling (17) are raised; nothing is left behind.
RegionRef openSourceStore(
    StorageContext& storage, Referencer<Oap::AudioFile> file, Oap::Format& format, const SourceStoreRequest& request);
