/*
 * Reads and writes the 64-bit size extension of RIFF-style wave files. isHeader recognises the
 * RF64 and BW64 ids; readLargeSizes parses the ds64 chunk at offset 12 into a LargeSizes, whose
 * sizeOf then replaces any 32-bit chunk size equal to sizeMarker with its 64-bit value. makeLarge
 * turns a finished file into this form by inserting or filling the ds64 chunk and marking the RIFF
 * and data sizes.
 */
#include "audiofile/rf64_wave.h"

#include "audiofile/byte_fields.h"
#include "audiofile/wave_chunks.h"
#include "base/errors.h"

#include <algorithm>
#include <cstring>

using namespace ByteFields;

namespace Rf64 {

bool isHeader(const uint8_t* bytes, int64_t count)
{
    return count >= 4 && (isId(bytes, "RF64") || isId(bytes, "BW64"));
}

uint64_t LargeSizes::sizeOf(const uint8_t* id, uint64_t stored) const
{
    // Data comes from the ds64 fixed part, other chunks from the first table entry with the same
    // 4-byte id; an id not found returns the marker unchanged.
    if (stored != sizeMarker)
        return stored;
    if (isId(id, "data"))
        return data;
    for (const auto& [name, size] : chunks)
        if (std::memcmp(name.data(), id, 4) == 0)
            return size;
    return stored;
}

// Table entries beyond the first few hundred are never needed and not kept.
LargeSizes readLargeSizes(File& file, int64_t fileSize)
{
    // The fixed part is three 64-bit sizes and a 32-bit entry count; each table entry is a 4-byte
    // id and a 64-bit size.
    constexpr int64_t fixedBytes = 28;
    constexpr int64_t entryBytes = 12;
    constexpr uint32_t keptEntries = 256;
    ChunkReader reader(file);
    if (fileSize < 20 + fixedBytes)
        throw Oerr::Exception(Oerr::Corrupt);
    std::vector<uint8_t> header = reader.read(12, 8 + fixedBytes);
    const int64_t size = get32le(header.data() + 4);
    // The chunk must hold its fixed part and fit after the 12-byte file header and its own 8-byte
    // chunk header.
    if (!isId(header.data(), "ds64") || size < fixedBytes || size > fileSize - 20)
        throw Oerr::Exception(Oerr::Corrupt);
    const uint8_t* body = header.data() + 8;
    LargeSizes sizes;
    sizes.riff = get64le(body);
    sizes.data = get64le(body + 8);
    sizes.samples = get64le(body + 16);
    const uint32_t entries = get32le(body + 24);
    // Multiplied in 64 bits so a count near 2^32 cannot wrap; 1000 entries need 12000 bytes of
    // body, and only the first 256 (3072 bytes) are then read.
    if (static_cast<uint64_t>(entries) * entryBytes > static_cast<uint64_t>(size - fixedBytes))
        throw Oerr::Exception(Oerr::Corrupt);
    const uint32_t kept = std::min(entries, keptEntries);
    std::vector<uint8_t> table = reader.read(20 + fixedBytes, kept * entryBytes);
    for (uint32_t i = 0; i < kept; ++i) {
        const uint8_t* entry = table.data() + i * entryBytes;
        sizes.chunks.emplace_back(std::string(reinterpret_cast<const char*>(entry), 4), get64le(entry + 4));
    }
    return sizes;
}

int64_t makeLarge(File& output, int64_t fileSize, int64_t dataStart, int64_t dataSize, int64_t frames, bool reserved)
{
    // When reserved, the chunk's space at offset 12 is taken as already present and nothing moves.
    if (!reserved) {
        constexpr int64_t blockBytes = 1 << 20;
        std::vector<uint8_t> block(blockBytes);
        // A block at a time from the end, so nothing is overwritten before
        // it moved.
        for (int64_t end = fileSize; end > 12;) {
            // For a file of 3 MiB plus 12 bytes, the last MiB moves first and the range starting
            // at offset 12 last, shifting everything after the file header forward by chunkBytes.
            const int64_t bytes = std::min(blockBytes, end - 12);
            end -= bytes;
            // A short read fails the save with CannotWrite.
            if (output.readAt(block.data(), bytes, end) != bytes)
                throw Oerr::Exception(Oerr::CannotWrite);
            output.writeAt(block.data(), bytes, end + chunkBytes);
        }
        fileSize += chunkBytes;
        dataStart += chunkBytes;
    }
    // Fields not set below stay zero.
    uint8_t chunk[chunkBytes] = {};
    std::memcpy(chunk, "ds64", 4);
    put32le(chunk + 4, chunkBytes - 8);
    put64le(chunk + 8, static_cast<uint64_t>(fileSize - 8));
    put64le(chunk + 16, static_cast<uint64_t>(dataSize));
    put64le(chunk + 24, static_cast<uint64_t>(frames));
    output.writeAt(chunk, chunkBytes, 12);
    uint8_t header[8];
    std::memcpy(header, "RF64", 4);
    put32le(header + 4, sizeMarker);
    output.writeAt(header, 8, 0);
    // The data chunk's 32-bit size, just before dataStart, also gets the marker, so readers take
    // it from ds64.
    put32le(header, sizeMarker);
    output.writeAt(header, 4, dataStart - 4);
    // Returns where the data now starts, moved by chunkBytes when the file was shifted.
    return dataStart;
}

} // namespace Rf64
