#include "audiofile/wave_chunks.h"

#include "audiofile/byte_fields.h"
#include "base/errors.h"

#include <algorithm>

using namespace ByteFields;

namespace {

// A size no file can hold counts as running past this one.
constexpr uint64_t largestChunk = uint64_t { 1 } << 62;

// The record as read from a "fmt " chunk. A chunk shorter than the record
// is zero-filled to its 18-byte base, and an extra size that runs past the
// chunk is cut to what the chunk holds, so nothing is read beyond it.
WaveRecord formatFromChunk(std::vector<uint8_t> bytes)
{
    int64_t chunkSize = static_cast<int64_t>(bytes.size());
    WaveRecord record(std::move(bytes));
    if (record.tag() != WaveRecord::Pcm) {
        int64_t room = std::max<int64_t>(0, chunkSize - WaveRecord::baseSize);
        if (record.extraSize() > room)
            record.setExtraSize(static_cast<int>(room));
    }
    return record;
}

// A recording cut short: the data runs past the file's end. What the file
// holds is kept, and the caller asks whether to open it.
void takeCutShortData(WaveContents& contents, int64_t start, int64_t fileSize)
{
    contents.haveData = true;
    contents.dataTruncated = true;
    contents.dataStart = start;
    contents.dataSize = std::max<int64_t>(0, fileSize - start);
    contents.error = Oerr::Corrupt;
}

} // namespace

WaveCue& WaveContents::cueFor(uint32_t identifier)
{
    for (WaveCue& cue : cues)
        if (cue.identifier == identifier)
            return cue;
    cues.push_back({});
    cues.back().identifier = identifier;
    return cues.back();
}

std::vector<uint8_t> ChunkReader::read(int64_t offset, int64_t size)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (file_.readAt(bytes.data(), size, offset) != size)
        throw Oerr::Exception(Oerr::Corrupt);
    return bytes;
}

void walkChunks(File& file, const ChunkLayout& layout, const ChunkBounds& bounds, WaveContents& contents,
    const std::function<void(const Chunk&)>& visit, const ChunkSizeLookup& sizeOf)
{
    ChunkReader reader(file);
    int64_t position = bounds.first;
    while (position + layout.headerBytes <= bounds.headerEnd) {
        std::vector<uint8_t> header = reader.read(position, layout.headerBytes);
        const uint8_t* id = header.data();
        const uint8_t* sizeField = header.data() + layout.sizeOffset;
        uint64_t stored = layout.sizeBytes == 8 ? get64le(sizeField) : get32le(sizeField);
        if (sizeOf)
            stored = sizeOf(id, stored);
        if (layout.sizeCountsHeader) {
            if (stored < static_cast<uint64_t>(layout.headerBytes)) {
                contents.error = Oerr::Corrupt; // no progress
                return;
            }
            stored -= static_cast<uint64_t>(layout.headerBytes);
        }
        const Chunk chunk { layout, id, position + layout.headerBytes,
            static_cast<int64_t>(std::min(stored, largestChunk)) };
        const int64_t end = chunk.body + chunk.size;
        if (chunk.is("data") && !contents.haveData && end > bounds.fileSize) {
            takeCutShortData(contents, chunk.body, bounds.fileSize);
            return;
        }
        if (end > bounds.end) {
            contents.error = Oerr::Corrupt;
            return;
        }
        try {
            visit(chunk);
        } catch (const Oerr::Exception& error) {
            contents.error = error.code();
            return;
        }
        position = (end + layout.alignment - 1) / layout.alignment * layout.alignment;
    }
}

bool readCommonChunk(ChunkReader& reader, const Chunk& chunk, WaveContents& contents)
{
    if (chunk.is("fmt ")) {
        if (chunk.size < 14 || chunk.size > 65535)
            throw Oerr::Exception(Oerr::Corrupt);
        contents.format = formatFromChunk(reader.read(chunk.body, chunk.size));
        return true;
    }
    if (chunk.is("data")) {
        if (!contents.haveData) {
            contents.haveData = true;
            contents.dataStart = chunk.body;
            contents.dataSize = chunk.size;
        }
        return true;
    }
    return false;
}
