#pragma once

#include "base/file.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// RF64 (and BW64): a RIFF WAVE file whose 32-bit sizes hold 0xFFFFFFFF and
// whose "ds64" chunk, right after the header, holds the real 64-bit ones.
namespace Rf64 {

// What a 32-bit size field holds when the "ds64" chunk has the size.
constexpr uint32_t sizeMarker = 0xFFFFFFFFu;
// "ds64", its size, three sizes and an empty table: the room a save that
// may pass 4 GB reserves after the RIFF header.
constexpr int chunkBytes = 36;

bool isHeader(const uint8_t* bytes, int64_t count);

// The sizes a "ds64" chunk holds.
struct LargeSizes {
    uint64_t riff = 0;
    uint64_t data = 0;
    uint64_t samples = 0;
    std::vector<std::pair<std::string, uint64_t>> chunks; // the table of other large chunks

    // The size of the chunk with the given identifier whose header stored
    // the given size.
    uint64_t sizeOf(const uint8_t* id, uint64_t stored) const;
};

// Reads the "ds64" chunk that must follow the header. A chunk past the
// file's end or a table longer than the chunk is corrupt.
LargeSizes readLargeSizes(File& file, int64_t fileSize);

// Makes a finished RIFF WAVE file RF64: its 32-bit sizes get the marker and
// the "ds64" chunk the real ones. Without reserved room the rest of the
// file moves up to make it. Returns where the data now starts.
int64_t makeLarge(File& output, int64_t fileSize, int64_t dataStart, int64_t dataSize, int64_t frames, bool reserved);

} // namespace Rf64
