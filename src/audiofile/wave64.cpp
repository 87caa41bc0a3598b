/*
 * Recognizes and walks Wave64 files. isFile matches the header's leading identifier and the "wave"
 * identifier at offset 24. walk hands each chunk to the shared walkChunks with Wave64's layout,
 * reading "fmt " and "data" through readCommonChunk and the sample count from "fact".
 */
#include "audiofile/wave64.h"

#include "audiofile/byte_fields.h"

#include <algorithm>
#include <cstring>

using namespace ByteFields;

namespace Wave64 {

namespace {

constexpr uint8_t riff[16]
    = { 'r', 'i', 'f', 'f', 0x2E, 0x91, 0xCF, 0x11, 0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00 };
constexpr uint8_t riffTail[12] = { 0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A };

// The identifiers of "wave", "fmt ", "fact" and "data": four letters and a
// common tail.
bool isChunk(const uint8_t* id, const char* name)
{
    // isId checks the first four bytes against the name, and the other twelve must equal the
    // shared tail.
    return isId(id, name) && std::memcmp(id + 4, riffTail, sizeof riffTail) == 0;
}

// Headers are 24 bytes, with a 64-bit size at offset 16 that counts the header, and chunks are
// aligned to 8.
constexpr ChunkLayout layout { 24, 16, 8, true, 8, isChunk };

} // namespace

bool isFile(const uint8_t* bytes, int64_t count)
{
    return count >= headerBytes && std::memcmp(bytes, riff, sizeof riff) == 0 && isChunk(bytes + 24, "wave");
}

uint64_t sizeAfterSizeField(const uint8_t* header)
{
    const uint64_t size = get64le(header + 16);
    // The size is clamped so that a stored size below 24 gives 0 instead of wrapping; a size of
    // 1000 gives 976.
    return size - std::min<uint64_t>(size, sizeFieldEnd);
}

void walk(File& file, int64_t fileSize, int64_t riffEnd, WaveContents& contents)
{
    ChunkReader reader(file);
    // Chunks may not run past the smaller of the header's end and the file's size.
    const int64_t end = std::min(riffEnd, fileSize);
    walkChunks(file, layout, { headerBytes, end, end, fileSize }, contents, [&](const Chunk& chunk) {
        if (readCommonChunk(reader, chunk, contents) || !chunk.is("fact") || chunk.size < 4)
            return;
        // The sample count, 64-bit where the chunk has room for it.
        std::vector<uint8_t> count = reader.read(chunk.body, std::min<int64_t>(chunk.size, 8));
        contents.haveFact = true;
        // A count above INT64_MAX is clamped so it stays non-negative as int64_t.
        contents.factFrames = chunk.size >= 8
            ? static_cast<int64_t>(std::min<uint64_t>(get64le(count.data()), INT64_MAX))
            : get32le(count.data());
    });
}

} // namespace Wave64
