/*
 * Reads and writes the chunks of a RIFF WAVE file. On reading, walk derives chunk bounds from the
 * header's size and, for RF64, passes each stored chunk size through the "ds64" sizes. It offers
 * every chunk to readCommonChunk first, then handles "fact", "cue " and the "INFO" and "adtl"
 * lists itself, recording in WaveContents what was read so later duplicates are skipped. On
 * writing, header builds the bytes up to the data chunk's size field, and writeFact, writeCues and
 * writeInfo append whole chunks. writeSizes patches the two 32-bit sizes once the file's length is
 * known.
 */
#include "audiofile/riff_wave.h"

#include "audiofile/byte_fields.h"
#include "audiofile/cue_list.h"
#include "base/errors.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace ByteFields;

namespace Riff {

namespace {

constexpr ChunkLayout layout { 8, 4, 4, false, 2, isId };

// Text of a sub-chunk, up to its first terminating zero.
std::string chunkText(const uint8_t* p, size_t size)
{
    // With no zero the whole size is taken; "abc\0\0" of size 5 gives "abc".
    const void* zero = std::memchr(p, 0, size);
    return std::string(reinterpret_cast<const char*>(p), zero ? static_cast<const uint8_t*>(zero) - p : size);
}

void readCuePoints(const std::vector<uint8_t>& chunk, WaveContents& contents)
{
    uint64_t size = chunk.size();
    // The 4-byte point count must fit before anything else is read.
    if (size <= 3)
        throw Oerr::Exception(Oerr::Corrupt);
    // In 64 bits: a count near 2^32 must not wrap the size test.
    uint64_t count = get32le(chunk.data());
    // Each point takes 24 bytes after the count, so a count of 2 needs at least 52 bytes.
    if (size < 4 + 24 * count)
        throw Oerr::Exception(Oerr::Corrupt);
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* point = chunk.data() + 4 + 24 * i;
        // The point's identifier picks the cue, the same one a "labl" or "note" with that
        // identifier fills in readLabels.
        contents.cueFor(get32le(point)).position = get32le(point + 4);
    }
    // walk checks this flag, so a second "cue " chunk is ignored.
    contents.cueRead = true;
}

// Calls each sub-chunk of a list payload (after its 4-byte list type) with
// its id and bytes; a sub-chunk that does not fit in the list is corrupt.
template <typename Visit> void forEachSubChunk(const std::vector<uint8_t>& list, Visit&& visit)
{
    uint64_t end = list.size();
    uint64_t at = 4;
    // A tail shorter than a sub-chunk header ends the walk without error.
    while (at + 8 <= end) {
        const uint8_t* header = list.data() + at;
        uint64_t size = get32le(header + 4);
        // A sub-chunk at 4 that claims 20 bytes needs the list to hold at least 32 bytes.
        if (at + 8 + size > end)
            throw Oerr::Exception(Oerr::Corrupt);
        visit(header, header + 8, size);
        // An odd size skips its pad byte; a pad that would run past the end simply stops the loop.
        at += 8 + size + (size & 1);
    }
}

void readLabels(const std::vector<uint8_t>& list, WaveContents& contents)
{
    forEachSubChunk(list, [&](const uint8_t* id, const uint8_t* body, uint64_t size) {
        bool label = isId(id, "labl");
        // A sub-chunk must hold the 4-byte cue identifier and at least 2 more bytes; shorter ones
        // and other ids are skipped, not rejected.
        if ((!label && !isId(id, "note")) || size < 6)
            return;
        WaveCue& cue = contents.cueFor(get32le(body));
        (label ? cue.label : cue.note) = chunkText(body + 4, size - 4);
    });
    // walk skips any later "adtl" list once this is set.
    contents.labelsRead = true;
}

void readInfo(const std::vector<uint8_t>& list, Oap::InfoList& info, WaveContents& contents)
{
    forEachSubChunk(list, [&](const uint8_t* id, const uint8_t* body, uint64_t size) {
        // An empty sub-chunk, or one holding only its terminator, leaves the item unset.
        if (size <= 1)
            return;
        for (int item = 0; item < Oap::infoItemCount; ++item) {
            // Only the first item whose tag matches takes the text.
            if (isId(id, InfoItem::items[static_cast<size_t>(item)].waveTag)) {
                info.Set(item, chunkText(body, size).c_str());
                break;
            }
        }
    });
    contents.infoRead = true;
}

// Appends a sub-chunk of text with its terminating zero, padded to even.
void appendText(
    std::vector<uint8_t>& out, const char* id, const uint8_t* prefix, size_t prefixSize, const std::string& text)
{
    // The size counts the prefix, the text and its zero, but not the pad. For "Hi" with no prefix
    // it is 3, so 12 bytes are appended; resize leaves the zero and the pad byte already 0.
    size_t size = prefixSize + text.size() + 1;
    size_t at = out.size();
    out.resize(at + 8 + size + (size & 1), 0);
    std::memcpy(out.data() + at, id, 4);
    put32le(out.data() + at + 4, static_cast<uint32_t>(size));
    if (prefixSize)
        std::memcpy(out.data() + at + 8, prefix, prefixSize);
    std::memcpy(out.data() + at + 8 + prefixSize, text.data(), text.size());
}

void writeList(File& output, const char* type, const std::vector<uint8_t>& body)
{
    // The list's size field counts its 4-byte type plus the body, not the 8-byte "LIST" header.
    std::vector<uint8_t> list(12);
    std::memcpy(list.data(), "LIST", 4);
    put32le(list.data() + 4, static_cast<uint32_t>(4 + body.size()));
    std::memcpy(list.data() + 8, type, 4);
    list.insert(list.end(), body.begin(), body.end());
    output.write(list.data(), static_cast<int64_t>(list.size()));
}

} // namespace

bool isHeader(const uint8_t* bytes, int64_t count)
{
    return count >= 4 && isId(bytes, "RIFF");
}

bool isWave(const uint8_t* bytes, int64_t count)
{
    return count >= 12 && isId(bytes + 8, "WAVE");
}

void walk(File& file, int64_t fileSize, int64_t riffSize, const Rf64::LargeSizes* large, Oap::CueList* cues,
    Oap::InfoList* info, WaveContents& contents)
{
    ChunkReader reader(file);
    // Chunks may run 4 bytes past the size the header gives, not past the
    // file.
    const int64_t limit = riffSize + 12;
    // Both ends derived from limit are capped at the file size. A header claiming 1000 bytes gives
    // a limit of 1012, 4 past the 1008 it names.
    const ChunkBounds bounds { headerBytes, std::min(limit - 1, fileSize), std::min(limit, fileSize), fileSize };
    ChunkSizeLookup sizeOf;
    // For plain RIFF the lookup stays empty; for RF64 each stored size is resolved through the
    // "ds64" sizes.
    if (large)
        sizeOf = [large](const uint8_t* id, uint64_t stored) { return large->sizeOf(id, stored); };
    walkChunks(
        file, layout, bounds, contents,
        [&](const Chunk& chunk) {
            // A chunk readCommonChunk takes is not looked at again here.
            if (readCommonChunk(reader, chunk, contents))
                return;
            if (chunk.is("fact")) {
                if (chunk.size >= 4) {
                    contents.haveFact = true;
                    contents.factFrames = get32le(reader.read(chunk.body, 4).data());
                    // The marker means the real count is in "ds64"; it is capped because
                    // factFrames is signed.
                    if (large && contents.factFrames == Rf64::sizeMarker)
                        contents.factFrames = static_cast<int64_t>(std::min<uint64_t>(large->samples, INT64_MAX));
                }
            } else if (chunk.is("cue ")) {
                if (!contents.cueRead && cues)
                    readCuePoints(reader.read(chunk.body, chunk.size), contents);
            } else if (chunk.is("LIST") && chunk.size >= 4) {
                // Only the 4-byte list type is read first. The full body passed on still starts
                // with that type, which forEachSubChunk skips by starting at 4.
                std::vector<uint8_t> type = reader.read(chunk.body, 4);
                if (isId(type.data(), "INFO") && !contents.infoRead && info)
                    readInfo(reader.read(chunk.body, chunk.size), *info, contents);
                else if (isId(type.data(), "adtl") && !contents.labelsRead && cues)
                    readLabels(reader.read(chunk.body, chunk.size), contents);
            }
        },
        sizeOf);
}

std::vector<uint8_t> header(const WaveRecord& record, int reservedBytes)
{
    const int recordSize = record.storedSize();
    const size_t reserve = static_cast<size_t>(reservedBytes);
    // This is the RIFF header, the reserve, the "fmt " header and record, and the "data" header.
    // With no reserve and a 16-byte record that makes 44 bytes, the last 4 being the zero data
    // size that writeSizes fills.
    std::vector<uint8_t> bytes(headerBytes + reserve + 8 + static_cast<size_t>(recordSize) + 8, 0);
    std::memcpy(bytes.data(), "RIFF", 4);
    std::memcpy(bytes.data() + 8, "WAVE", 4);
    if (reserve > 0) {
        std::memcpy(bytes.data() + headerBytes, "JUNK", 4);
        // A "JUNK" size excludes its own 8-byte header, so the reserve must be at least 8.
        put32le(bytes.data() + headerBytes + 4, static_cast<uint32_t>(reserve - 8));
    }
    uint8_t* formatChunk = bytes.data() + headerBytes + reserve;
    std::memcpy(formatChunk, "fmt ", 4);
    put32le(formatChunk + 4, static_cast<uint32_t>(recordSize));
    std::vector<uint8_t> stored = record.bytes();
    // The record's bytes are zero-padded or cut to exactly the size written in the "fmt " header.
    stored.resize(static_cast<size_t>(recordSize), 0);
    std::memcpy(formatChunk + 8, stored.data(), stored.size());
    std::memcpy(formatChunk + 8 + recordSize, "data", 4);
    return bytes;
}

void writeFact(File& output, int64_t frames)
{
    uint8_t fact[12];
    std::memcpy(fact, "fact", 4);
    put32le(fact + 4, 4);
    // Any count of 0xFFFFFFFF or more, including exactly that, becomes the marker.
    put32le(fact + 8, frames >= Rf64::sizeMarker ? Rf64::sizeMarker : static_cast<uint32_t>(frames));
    output.write(fact, 12);
}

void writeCues(File& output, Oap::CueList& cues, double rate)
{
    int count = cues.count;
    // The chunk is a 12-byte header (id, size, count) plus 24 bytes per point.
    std::vector<uint8_t> chunk(12 + 24 * static_cast<size_t>(count), 0);
    std::memcpy(chunk.data(), "cue ", 4);
    put32le(chunk.data() + 4, static_cast<uint32_t>(4 + 24 * count));
    put32le(chunk.data() + 8, static_cast<uint32_t>(count));
    for (int i = 0; i < count; ++i) {
        const Oap::CuePoint* cue = cues.Get(i);
        // The position times the rate, rounded to the nearest frame: 1.5 at 44100 gives 66150.
        // Negative results clamp to 0, and a missing cue writes 0.
        double frames = cue ? std::trunc(cue->position * rate + 0.5) : 0;
        auto position = static_cast<uint32_t>(std::clamp(frames, 0.0, 4294967295.0));
        uint8_t* point = chunk.data() + 12 + 24 * i;
        // The index is the identifier, which the "labl" and "note" entries below repeat to point
        // back to this cue.
        put32le(point, static_cast<uint32_t>(i));
        put32le(point + 4, position);
        // The same position also goes at offset 20; the 8 bytes between stay zero.
        std::memcpy(point + 8, "data", 4);
        put32le(point + 20, position);
    }
    output.write(chunk.data(), static_cast<int64_t>(chunk.size()));

    std::vector<uint8_t> labels;
    // All labels are appended first, then all notes.
    for (bool notes : { false, true }) {
        for (int i = 0; i < count; ++i) {
            const Oap::CuePoint* cue = cues.Get(i);
            const char* text = cue ? (notes ? cue->text : cue->name) : nullptr;
            if (!text || !*text)
                continue;
            uint8_t identifier[4];
            put32le(identifier, static_cast<uint32_t>(i));
            appendText(labels, notes ? "note" : "labl", identifier, 4, text);
        }
    }
    if (!labels.empty())
        writeList(output, "adtl", labels);
}

void writeInfo(File& output, Oap::InfoList& info)
{
    std::vector<uint8_t> items;
    for (int item = 0; item < Oap::infoItemCount; ++item) {
        const char* text = info.Get(item);
        if (text && *text)
            appendText(items, InfoItem::items[static_cast<size_t>(item)].waveTag, nullptr, 0, text);
    }
    if (!items.empty())
        writeList(output, "INFO", items);
}

void writeSizes(File& output, int64_t fileSize, int64_t dataStart, int64_t dataSize)
{
    uint8_t word[4];
    put32le(word, static_cast<uint32_t>(dataSize));
    // dataStart - 4 is the data chunk's size field, the last 4 bytes header() wrote.
    output.writeAt(word, 4, dataStart - 4);
    // The RIFF size counts everything after its own field, from byte 8 on.
    put32le(word, static_cast<uint32_t>(fileSize - sizeFieldEnd));
    output.writeAt(word, 4, 4);
}

} // namespace Riff
