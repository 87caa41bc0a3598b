#pragma once

#include "audiofile/wave_record.h"
#include "base/file.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The chunk walk that RIFF WAVE, RF64 and Wave64 share: a file is a run of
// chunks, each an identifier and a size before its body, the next one
// starting at the following aligned offset. The containers differ only in
// how a header is laid out and in the chunks they read beyond the format
// and the data.

// A cue gathered while walking the chunks: positions from "cue ", texts
// from "adtl", joined by identifier.
struct WaveCue {
    double position = -1; // sample frames
    std::string label;
    std::string note;
    uint32_t identifier = 0;
};

// What a walk found in a file's chunks.
struct WaveContents {
    std::optional<WaveRecord> format;
    bool haveFact = false;
    int64_t factFrames = 0;
    bool haveData = false;
    bool dataTruncated = false;
    int64_t dataStart = 0;
    int64_t dataSize = 0;
    bool cueRead = false;
    bool infoRead = false;
    bool labelsRead = false;
    std::vector<WaveCue> cues;
    int error = 0; // the walk stopped at a damaged chunk

    WaveCue& cueFor(uint32_t identifier);
};

// Whole chunk bodies read from the file; a short read means the file is
// corrupt.
class ChunkReader {
public:
    explicit ChunkReader(File& file)
        : file_(file)
    {
    }
    std::vector<uint8_t> read(int64_t offset, int64_t size);

private:
    File& file_;
};

// How a container lays out a chunk header.
struct ChunkLayout {
    int headerBytes; // identifier and size
    int sizeOffset; // of the little-endian size field within the header
    int sizeBytes; // 4 or 8
    bool sizeCountsHeader; // the size covers the header as well as the body
    int alignment; // every chunk starts on a multiple of this
    // Whether an identifier is the chunk of the given four-letter name.
    bool (*isNamed)(const uint8_t* id, const char* name);
};

// One chunk as the walk meets it.
struct Chunk {
    const ChunkLayout& layout;
    const uint8_t* id;
    int64_t body; // file offset of the body
    int64_t size; // of the body

    bool is(const char* name) const { return layout.isNamed(id, name); }
};

// Where the walk may go: headers are read from first while they end at or
// before headerEnd; a chunk that runs past end is damage, except a data
// chunk that runs past the file's end (a recording cut short).
struct ChunkBounds {
    int64_t first;
    int64_t headerEnd;
    int64_t end;
    int64_t fileSize;
};

// The size a chunk really has, for containers whose header sizes may stand
// for a larger one kept elsewhere.
using ChunkSizeLookup = std::function<uint64_t(const uint8_t* id, uint64_t stored)>;

// Calls visit for each chunk in the bounds. A header that cannot be read
// throws; a chunk past the bounds, or an Oerr::Exception from visit, ends
// the walk with contents.error set. The first data chunk cut short by the
// file's end is kept as far as the file holds it, and ends the walk.
void walkChunks(File& file, const ChunkLayout& layout, const ChunkBounds& bounds, WaveContents& contents,
    const std::function<void(const Chunk&)>& visit, const ChunkSizeLookup& sizeOf = {});

// The chunks every container reads alike: "fmt " and the first "data".
// Returns whether the chunk was one of them.
bool readCommonChunk(ChunkReader& reader, const Chunk& chunk, WaveContents& contents);
