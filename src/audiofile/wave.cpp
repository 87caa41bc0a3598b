#include "audiofile/wave.h"

#include "audiofile/compressed_wave_codec.h"
#include "audiofile/codecs/law.h"
#include "audiofile/codecs/plain_codecs.h"
#include "audiofile/compression.h"
#include "audiofile/cue_list.h"
#include "audiofile/format_list.h"
#include "base/errors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

constexpr int64_t riffLimit = 4294967296; // sizes are 32-bit

constexpr const char* askRiffSize = "Internal file size is incorrect.  The file may be corrupt.\n\nOpen anyway?";
constexpr const char* askInconsistent
    = "Файл содержит противоречивые данные, испорчен или усечен.\n\nВсе равно открыть?";
constexpr const char* askNoFact = "Wave file does not have a valid 'fact' chuck and the number of samples cannot be "
                                  "accurately determined.\n\nOpen anyway?";
constexpr const char* askLength
    = "File contains inconsistent length information.\n\nCalculate the length based on the file's size?";

uint32_t get32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16
        | static_cast<uint32_t>(p[3]) << 24;
}

void put32(uint8_t* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

void put64(uint8_t* p, uint64_t value)
{
    put32(p, static_cast<uint32_t>(value));
    put32(p + 4, static_cast<uint32_t>(value >> 32));
}

bool isId(const uint8_t* p, const char* id)
{
    return std::memcmp(p, id, 4) == 0;
}

// Text of a sub-chunk, up to its first terminating zero.
std::string chunkText(const uint8_t* p, size_t size)
{
    const void* zero = std::memchr(p, 0, size);
    return std::string(reinterpret_cast<const char*>(p), zero ? static_cast<const uint8_t*>(zero) - p : size);
}

// A cue gathered while walking the chunks: positions from "cue ", texts
// from "adtl", joined by identifier.
struct WaveCue {
    double position = -1; // sample frames
    std::string label;
    std::string note;
    uint32_t identifier = 0;
};

struct Walk {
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
    int error = 0;

    // A recording cut short: the data runs past the file's end. What the
    // file holds is kept, and the caller asks whether to open it.
    void takeCutShortData(int64_t start, int64_t fileSize)
    {
        haveData = true;
        dataTruncated = true;
        dataStart = start;
        dataSize = std::max<int64_t>(0, fileSize - start);
        error = Oerr::Corrupt;
    }
};

WaveCue& cueFor(std::vector<WaveCue>& cues, uint32_t identifier)
{
    for (WaveCue& cue : cues)
        if (cue.identifier == identifier)
            return cue;
    cues.push_back({});
    cues.back().identifier = identifier;
    return cues.back();
}

class ChunkFile {
public:
    explicit ChunkFile(File& file)
        : file_(file)
    {
    }
    std::vector<uint8_t> read(int64_t offset, int64_t size)
    {
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        if (file_.readAt(bytes.data(), size, offset) != size)
            throw Oerr::Exception(Oerr::Corrupt);
        return bytes;
    }

private:
    File& file_;
};

void readCuePoints(const std::vector<uint8_t>& chunk, Walk& walk)
{
    uint64_t size = chunk.size();
    if (size <= 3)
        throw Oerr::Exception(Oerr::Corrupt);
    // In 64 bits: a count near 2^32 must not wrap the size test.
    uint64_t count = get32(chunk.data());
    if (size < 4 + 24 * count)
        throw Oerr::Exception(Oerr::Corrupt);
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* point = chunk.data() + 4 + 24 * i;
        cueFor(walk.cues, get32(point)).position = get32(point + 4);
    }
    walk.cueRead = true;
}

// Calls each sub-chunk of a list payload (after its 4-byte list type) with
// its id and bytes; a sub-chunk that does not fit in the list is corrupt.
template <typename Visit> void forEachSubChunk(const std::vector<uint8_t>& list, Visit&& visit)
{
    uint64_t end = list.size();
    uint64_t at = 4;
    while (at + 8 <= end) {
        const uint8_t* header = list.data() + at;
        uint64_t size = get32(header + 4);
        if (at + 8 + size > end)
            throw Oerr::Exception(Oerr::Corrupt);
        visit(header, header + 8, size);
        at += 8 + size + (size & 1);
    }
}

void readLabels(const std::vector<uint8_t>& list, Walk& walk)
{
    forEachSubChunk(list, [&](const uint8_t* id, const uint8_t* body, uint64_t size) {
        bool label = isId(id, "labl");
        if ((!label && !isId(id, "note")) || size < 6)
            return;
        WaveCue& cue = cueFor(walk.cues, get32(body));
        (label ? cue.label : cue.note) = chunkText(body + 4, size - 4);
    });
    walk.labelsRead = true;
}

void readInfo(const std::vector<uint8_t>& list, Oap::InfoList& info, Walk& walk)
{
    forEachSubChunk(list, [&](const uint8_t* id, const uint8_t* body, uint64_t size) {
        if (size <= 1)
            return;
        for (int item = 0; item < Oap::infoItemCount; ++item) {
            if (isId(id, InfoItem::items[static_cast<size_t>(item)].waveTag)) {
                info.Set(item, chunkText(body, size).c_str());
                break;
            }
        }
    });
    walk.infoRead = true;
}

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

// The 64-bit sizes of an RF64 or BW64 file, from its "ds64" chunk: they
// stand for the 32-bit fields that hold 0xFFFFFFFF.
struct LargeSizes {
    uint64_t riff = 0;
    uint64_t data = 0;
    uint64_t samples = 0;
    std::vector<std::pair<std::string, uint64_t>> chunks; // the table of other large chunks

    uint64_t sizeOf(const uint8_t* id, uint64_t stored) const
    {
        if (stored != 0xFFFFFFFFu)
            return stored;
        if (isId(id, "data"))
            return data;
        for (const auto& [name, size] : chunks)
            if (std::memcmp(name.data(), id, 4) == 0)
                return size;
        return stored;
    }
};

uint64_t get64(const uint8_t* p)
{
    return get32(p) | static_cast<uint64_t>(get32(p + 4)) << 32;
}

// Reads the "ds64" chunk that must follow an RF64 or BW64 header. A chunk
// past the file's end or a table longer than the chunk is corrupt; table
// entries beyond the first few hundred are never needed and not kept.
LargeSizes readLargeSizes(File& file, int64_t fileSize)
{
    constexpr int64_t fixedBytes = 28;
    constexpr int64_t entryBytes = 12;
    constexpr uint32_t keptEntries = 256;
    ChunkFile chunks(file);
    if (fileSize < 20 + fixedBytes)
        throw Oerr::Exception(Oerr::Corrupt);
    std::vector<uint8_t> header = chunks.read(12, 8 + fixedBytes);
    const int64_t size = get32(header.data() + 4);
    if (!isId(header.data(), "ds64") || size < fixedBytes || size > fileSize - 20)
        throw Oerr::Exception(Oerr::Corrupt);
    const uint8_t* body = header.data() + 8;
    LargeSizes sizes;
    sizes.riff = get64(body);
    sizes.data = get64(body + 8);
    sizes.samples = get64(body + 16);
    const uint32_t entries = get32(body + 24);
    if (static_cast<uint64_t>(entries) * entryBytes > static_cast<uint64_t>(size - fixedBytes))
        throw Oerr::Exception(Oerr::Corrupt);
    const uint32_t kept = std::min(entries, keptEntries);
    std::vector<uint8_t> table = chunks.read(20 + fixedBytes, kept * entryBytes);
    for (uint32_t i = 0; i < kept; ++i) {
        const uint8_t* entry = table.data() + i * entryBytes;
        sizes.chunks.emplace_back(std::string(reinterpret_cast<const char*>(entry), 4), get64(entry + 4));
    }
    return sizes;
}

void walkChunks(File& file, int64_t fileSize, int64_t riffSize, const LargeSizes* large, Oap::CueList* cues,
    Oap::InfoList* info, Walk& walk)
{
    ChunkFile chunks(file);
    const int64_t limit = riffSize + 12;
    int64_t position = 12;
    while (position < limit - 8) {
        if (position + 8 > fileSize)
            break; // a few stray bytes at the end, not a chunk
        std::vector<uint8_t> header = chunks.read(position, 8);
        const uint8_t* id = header.data();
        const uint64_t stored = large ? large->sizeOf(id, get32(header.data() + 4)) : get32(header.data() + 4);
        int64_t body = position + 8;
        // A size no file can hold counts as running past this one.
        const int64_t size = static_cast<int64_t>(std::min<uint64_t>(stored, uint64_t { 1 } << 62));
        int64_t end = body + size;
        if (isId(id, "data") && !walk.haveData && end > fileSize) {
            walk.takeCutShortData(body, fileSize);
            return;
        }
        if (end > std::min(limit, fileSize)) {
            walk.error = Oerr::Corrupt;
            return;
        }
        try {
            if (isId(id, "fmt ")) {
                if (size < 14 || size > 65535)
                    throw Oerr::Exception(Oerr::Corrupt);
                walk.format = formatFromChunk(chunks.read(body, size));
            } else if (isId(id, "fact")) {
                if (size >= 4) {
                    walk.haveFact = true;
                    walk.factFrames = get32(chunks.read(body, 4).data());
                    if (large && walk.factFrames == 0xFFFFFFFF)
                        walk.factFrames = static_cast<int64_t>(std::min<uint64_t>(large->samples, INT64_MAX));
                }
            } else if (isId(id, "data")) {
                if (!walk.haveData) {
                    walk.haveData = true;
                    walk.dataStart = body;
                    walk.dataSize = size;
                }
            } else if (isId(id, "cue ")) {
                if (!walk.cueRead && cues)
                    readCuePoints(chunks.read(body, size), walk);
            } else if (isId(id, "LIST") && size >= 4) {
                std::vector<uint8_t> type = chunks.read(body, 4);
                if (isId(type.data(), "INFO") && !walk.infoRead && info)
                    readInfo(chunks.read(body, size), *info, walk);
                else if (isId(type.data(), "adtl") && !walk.labelsRead && cues)
                    readLabels(chunks.read(body, size), walk);
            }
        } catch (const Oerr::Exception& error) {
            walk.error = error.code();
            return;
        }
        position = end + (size & 1);
    }
}

// Wave64: chunks named by 16-byte identifiers, each with a 64-bit size
// that counts its 24-byte header, every chunk starting on 8 bytes.
namespace Wave64 {

constexpr int headerBytes = 40; // "riff" identifier, size, "wave" identifier
constexpr uint8_t riff[16]
    = { 'r', 'i', 'f', 'f', 0x2E, 0x91, 0xCF, 0x11, 0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00 };
constexpr uint8_t riffTail[12] = { 0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A };

// The identifiers of "wave", "fmt ", "fact" and "data": four letters and a
// common tail.
bool isChunk(const uint8_t* id, const char* name)
{
    return isId(id, name) && std::memcmp(id + 4, riffTail, sizeof riffTail) == 0;
}

bool isFile(const uint8_t* bytes, int64_t count)
{
    return count >= headerBytes && std::memcmp(bytes, riff, sizeof riff) == 0 && isChunk(bytes + 24, "wave");
}

void walk(File& file, int64_t fileSize, int64_t riffSize, Walk& walk)
{
    ChunkFile chunks(file);
    const int64_t limit = std::min(riffSize, fileSize);
    int64_t position = headerBytes;
    while (position + 24 <= limit) {
        std::vector<uint8_t> header = chunks.read(position, 24);
        const uint8_t* id = header.data();
        const uint64_t stored = get64(header.data() + 16);
        const int64_t body = position + 24;
        if (stored < 24) {
            walk.error = Oerr::Corrupt; // no progress
            return;
        }
        const int64_t size = static_cast<int64_t>(std::min<uint64_t>(stored - 24, uint64_t { 1 } << 62));
        if (isChunk(id, "data") && !walk.haveData && body + size > fileSize) {
            walk.takeCutShortData(body, fileSize);
            return;
        }
        if (body + size > limit) {
            walk.error = Oerr::Corrupt;
            return;
        }
        try {
            if (isChunk(id, "fmt ")) {
                if (size < 14 || size > 65535)
                    throw Oerr::Exception(Oerr::Corrupt);
                walk.format = formatFromChunk(chunks.read(body, size));
            } else if (isChunk(id, "fact") && size >= 4) {
                std::vector<uint8_t> count = chunks.read(body, std::min<int64_t>(size, 8));
                walk.haveFact = true;
                walk.factFrames = size >= 8 ? static_cast<int64_t>(std::min<uint64_t>(get64(count.data()), INT64_MAX))
                                            : get32(count.data());
            } else if (isChunk(id, "data") && !walk.haveData) {
                walk.haveData = true;
                walk.dataStart = body;
                walk.dataSize = size;
            }
        } catch (const Oerr::Exception& error) {
            walk.error = error.code();
            return;
        }
        position = (body + size + 7) / 8 * 8;
    }
}

} // namespace Wave64

const char* tagName(int tag)
{
    switch (tag) {
    case WaveRecord::Pcm:
        return "PCM";
    case WaveRecord::IeeeFloat:
        return "IEEE float";
    case WaveRecord::ALaw:
        return "A-Law";
    default:
        return "µ-Law";
    }
}

WaveRecord plainRecord(int tag, int channels, int bits)
{
    int align = channels * bits / 8;
    if (tag == WaveRecord::Pcm && bits > 16) {
        std::vector<uint8_t> extra(22, 0);
        extra[0] = static_cast<uint8_t>(bits); // valid bits
        static const uint8_t pcmGuid[16]
            = { 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71 };
        std::memcpy(extra.data() + 6, pcmGuid, 16);
        return WaveRecord::make(WaveRecord::Extensible, channels, 0, align, bits, 0, extra);
    }
    return WaveRecord::make(tag, channels, 0, align, bits, 0);
}

// 24-bit samples in 4-byte containers, the low three bytes significant, as
// some capture tools write them: PCM (plain or extensible with 24 valid
// bits) whose block holds four bytes per channel. Only this one layout of
// wider containers is read.
bool holds24In32(const WaveRecord& record)
{
    if (record.effectiveTag() != WaveRecord::Pcm || record.bits() != 24 || record.blockAlign() != 4 * record.channels())
        return false;
    if (record.tag() == WaveRecord::Pcm)
        return true;
    // Extensible: its extra bytes are there, and begin with the valid bits.
    return (record.extra()[0] | record.extra()[1] << 8) == 24;
}

std::unique_ptr<AudioDecoder> plainDecoder(int tag, int bits, std::unique_ptr<CodecReader> reader, int channels)
{
    switch (tag) {
    case WaveRecord::Pcm:
        if (bits <= 8)
            return std::make_unique<BasicDecoder<unsigned char>>(std::move(reader), channels);
        if (bits <= 16)
            return std::make_unique<BasicDecoder<short>>(std::move(reader), channels);
        if (bits <= 24)
            return std::make_unique<BasicDecoder<pcm24>>(std::move(reader), channels);
        return std::make_unique<BasicDecoder<int>>(std::move(reader), channels);
    case WaveRecord::IeeeFloat:
        if (bits == 32)
            return std::make_unique<PassthroughDecoder>(std::move(reader), channels);
        return std::make_unique<BasicDecoder<double>>(std::move(reader), channels);
    case WaveRecord::ALaw:
        return std::make_unique<BasicDecoderFn<unsigned char>>(std::move(reader), channels, Law::aLawDecode);
    default:
        return std::make_unique<BasicDecoderFn<unsigned char>>(std::move(reader), channels, Law::muLawDecode);
    }
}

std::unique_ptr<AudioEncoder> encoderFor(const WaveRecord& record, File& file)
{
    auto writer = std::make_unique<CodecFileWriter>(file);
    int channels = record.channels();
    int bits = record.bits();
    switch (record.effectiveTag()) {
    case WaveRecord::Pcm:
        if (bits <= 8)
            return std::make_unique<BasicEncoder<unsigned char>>(std::move(writer), channels);
        if (bits <= 16)
            return std::make_unique<BasicEncoder<short>>(std::move(writer), channels);
        if (bits <= 24)
            return std::make_unique<BasicEncoder<pcm24>>(std::move(writer), channels);
        if (bits <= 32)
            return std::make_unique<BasicEncoder<int>>(std::move(writer), channels);
        return nullptr;
    case WaveRecord::IeeeFloat:
        if (bits == 32)
            return std::make_unique<PassthroughEncoder>(std::move(writer), channels);
        if (bits == 64)
            return std::make_unique<BasicEncoder<double>>(std::move(writer), channels);
        return nullptr;
    case WaveRecord::ALaw:
        return std::make_unique<BasicEncoderFn<unsigned char>>(std::move(writer), channels, Law::aLawEncode);
    case WaveRecord::MuLaw:
        return std::make_unique<BasicEncoderFn<unsigned char>>(std::move(writer), channels, Law::muLawEncode);
    default:
        return std::make_unique<CompressedWaveEncoder>(std::move(writer), record);
    }
}

} // namespace

// ---- WaveFormat

int WaveFormat::SetChannels(int channels)
{
    if (!WaveRecord::isBasic(record_.effectiveTag()))
        return 18;
    if (channels == record_.channels())
        return 0;
    if (channels < 1 || channels > 2)
        return 18;
    record_.setChannels(channels);
    record_.setBlockAlign(channels * record_.bits() / 8);
    record_.setAverageBytes(static_cast<uint32_t>(record_.blockAlign()) * record_.rate());
    return 0;
}

int WaveFormat::SetRate(int rate)
{
    if (!WaveRecord::isBasic(record_.effectiveTag()))
        return 18;
    if (rate > 0 && static_cast<uint32_t>(rate) == record_.rate())
        return 0;
    if (rate <= 0)
        return 18;
    record_.setRate(static_cast<uint32_t>(rate));
    record_.setAverageBytes(static_cast<uint32_t>(rate) * static_cast<uint32_t>(record_.blockAlign()));
    return 0;
}

int WaveFormat::BitRate()
{
    uint64_t bits = static_cast<uint64_t>(record_.averageBytes()) * 8;
    return static_cast<int>(std::min<uint64_t>(bits, std::numeric_limits<int>::max()));
}

bool WaveFormat::Matches(Oap::Format* other)
{
    auto* wave = dynamic_cast<WaveFormat*>(other);
    if (!wave)
        return false;
    const WaveRecord& theirs = wave->record_;
    if (theirs.tag() != record_.tag() || theirs.channels() != record_.channels() || theirs.bits() != record_.bits())
        return false;
    if (WaveRecord::isBasic(record_.effectiveTag()))
        return ((flags_ | wave->flags_) & Oap::AnyRate) || theirs.averageBytes() == record_.averageBytes();
    return theirs.blockAlign() == record_.blockAlign() && theirs.rate() == record_.rate()
        && theirs.averageBytes() == record_.averageBytes();
}

Oap::Format* WaveFormat::Clone()
{
    auto* copy = new WaveFormat(record_, flags_);
    copy->moduleName = moduleName;
    return copy;
}

const char* WaveFormat::Description()
{
    int tag = record_.effectiveTag();
    if (!WaveRecord::isBasic(tag)) {
        CompressionService& service = compressionService();
        description_ = service.tagName(tag) + " " + service.details(record_);
        if (description_.size() > 129)
            description_.resize(129);
        return description_.c_str();
    }
    char depth[32] = "";
    if (tag == WaveRecord::Pcm || tag == WaveRecord::IeeeFloat)
        std::snprintf(depth, sizeof depth, " %s %d bit", record_.bits() < 9 ? "unsigned" : "signed", record_.bits());
    char rate[64] = "";
    if (record_.rate() != 0)
        std::snprintf(rate, sizeof rate, "%u Hz, %u kbps, ", record_.rate(), record_.averageBytes() * 8 / 1000);
    char text[160];
    std::snprintf(
        text, sizeof text, "%s%s, %s%s", tagName(tag), depth, rate, record_.channels() == 1 ? "mono" : "stereo");
    description_ = text;
    return description_.c_str();
}

// ---- Wave

bool Wave::probe(const std::string&, const uint8_t* bytes, int count, const std::string& extension)
{
    if (Wave64::isFile(bytes, count))
        return true;
    const bool riff = isId(bytes, "RIFF") || isId(bytes, "RF64") || isId(bytes, "BW64");
    return count >= 36 && riff && isId(bytes + 8, "WAVE") && extension != ".mp2";
}

int Wave::Flags()
{
    return Oap::CanRead | Oap::CanWrite | Oap::StoresInfo | Oap::StoresCues;
}

Oap::FormatList* Wave::Formats()
{
    // Plain samples pass 4 GB as RF64.
    constexpr int plain = Oap::AnyRate | Oap::Beyond4GB;
    auto* list = new OwnedFormatList;
    for (int bits : { 8, 16, 24, 32 })
        for (int channels : { 2, 1 })
            list->add(new WaveFormat(
                plainRecord(WaveRecord::Pcm, channels, bits), plain | (bits == 16 ? Oap::DefaultFormat : 0)));
    for (int bits : { 32, 64 })
        for (int channels : { 2, 1 })
            list->add(new WaveFormat(plainRecord(WaveRecord::IeeeFloat, channels, bits), plain));
    for (int tag : { WaveRecord::MuLaw, WaveRecord::ALaw })
        for (int channels : { 2, 1 })
            list->add(new WaveFormat(plainRecord(tag, channels, 8), plain));
    if (compressedFormatsOffered())
        for (const WaveRecord& record : compressionService().formats())
            list->add(new WaveFormat(record, Oap::DecodeWhole | Oap::InexactLength));
    return list;
}

Oap::Format* Wave::CurrentFormat()
{
    if (record_)
        return new WaveFormat(*record_, openFlags_);
    return new WaveFormat(WaveRecord::make(WaveRecord::Pcm, 2, 44100, 4, 16, 176400), Oap::AnyRate | Oap::Beyond4GB);
}

void Wave::openFile(const std::string& path, Oap::Format*)
{
    record_.reset();
    openFlags_ = 0;
    File file;
    if (!file.openForReading(path))
        throw Oerr::Exception(Oerr::CannotOpen);
    int64_t fileSize = file.size();
    uint8_t header[Wave64::headerBytes] = {};
    int64_t got = file.readAt(header, sizeof header, 0);
    const bool wave64 = Wave64::isFile(header, got);
    const bool large = got >= 4 && (isId(header, "RF64") || isId(header, "BW64"));
    if (!wave64 && !large && (got < 4 || !isId(header, "RIFF")))
        throw Oerr::Exception(Oerr::TypeNotSupported);
    if (!wave64 && (got < 12 || !isId(header + 8, "WAVE")))
        throw Oerr::Exception(Oerr::TypeNotSupported);
    std::optional<LargeSizes> largeSizes;
    if (large)
        largeSizes = readLargeSizes(file, fileSize);
    // The size the header gives to what follows its size field.
    uint64_t riffSize = 0;
    if (wave64)
        riffSize = get64(header + 16) - std::min<uint64_t>(get64(header + 16), 24);
    else if (large)
        riffSize = largeSizes->riff != 0 ? largeSizes->riff : static_cast<uint64_t>(fileSize - 8);
    else if (got >= 8)
        riffSize = get32(header + 4);
    // Damage is only asked about once the file is known to open, and in one
    // question: the one about inconsistent data says the size is wrong too.
    const char* question = nullptr;
    const int64_t sizeBytes = wave64 ? 24 : 8; // up to the end of the size field
    if (riffSize > static_cast<uint64_t>(std::max<int64_t>(0, fileSize - sizeBytes))) {
        question = askRiffSize;
        riffSize = static_cast<uint64_t>(std::max<int64_t>(0, fileSize - sizeBytes));
    }

    Walk walk;
    if (wave64)
        Wave64::walk(file, fileSize, static_cast<int64_t>(riffSize) + sizeBytes, walk);
    else
        walkChunks(file, fileSize, static_cast<int64_t>(riffSize), largeSizes ? &*largeSizes : nullptr, cues_, info_,
            walk);
    if (walk.error != 0 && walk.format && walk.haveData) {
        question = askInconsistent;
        walk.error = 0;
    }
    if (walk.error != 0)
        throw Oerr::Exception(walk.error);
    if (!walk.format)
        throw Oerr::Exception(Oerr::Corrupt);

    const WaveRecord& record = *walk.format;
    const int channels = record.channels();
    const int align = record.blockAlign();
    const int bits = record.bits();
    const int64_t rate = record.rate();
    if (align == 0 || channels == 0 || rate < 1 || channels > 2)
        throw Oerr::Exception(Oerr::Corrupt);
    if (!walk.haveData)
        throw Oerr::Exception(Oerr::NoAudio);
    int64_t dataSize = walk.dataSize;
    if (walk.dataTruncated)
        dataSize -= dataSize % align;
    // Wave64 writers round the data size up to 8 bytes; the sample count
    // says how many frames of plain samples are real.
    if (wave64 && walk.haveFact && WaveRecord::isBasic(record.effectiveTag()) && walk.factFrames >= 0
        && walk.factFrames < dataSize / align)
        dataSize = walk.factFrames * align;

    auto reader = std::make_unique<CodecFileReader>(path, walk.dataStart, dataSize);
    int tag = record.effectiveTag();
    int64_t length = 0;
    switch (tag) {
    case WaveRecord::Pcm:
        if (bits > 32 || (align != channels * ((bits + 7) / 8) && !holds24In32(record)))
            throw Oerr::Exception(Oerr::Corrupt);
        length = dataSize / align;
        break;
    case WaveRecord::IeeeFloat:
        if ((bits != 32 && bits != 64) || align != channels * bits / 8)
            throw Oerr::Exception(Oerr::Corrupt);
        length = dataSize / align;
        break;
    case WaveRecord::ALaw:
    case WaveRecord::MuLaw:
        if (bits != 8)
            throw Oerr::Exception(Oerr::Corrupt);
        length = dataSize / channels;
        break;
    default:
        break;
    }
    const bool basic = WaveRecord::isBasic(tag);
    if (!basic && CompressedWaveCodec::predictPcmBytes(record, record.averageBytes()) == 0)
        throw Oerr::Exception(Oerr::NoCodec);
    // From here on the file opens: the one question, if any, may be asked.
    // A compressed file without a sample count is asked about only when no
    // damage was; its length then is estimated either way.
    if (!question && !basic && !walk.haveFact && dataSize > 0)
        question = askNoFact;
    if (question)
        askOrCancel(question);
    if (basic) {
        // The data size fixes the length of plain formats; a "fact" count
        // cannot add frames the file does not hold.
        if (holds24In32(record))
            decoder_ = std::make_unique<BasicDecoder<pcm24in32>>(std::move(reader), channels);
        else
            decoder_ = plainDecoder(tag, bits, std::move(reader), channels);
        openFlags_ = Oap::AnyRate | Oap::Beyond4GB;
    } else {
        openFlags_ = Oap::DecodeWhole | Oap::InexactLength;
        if (walk.haveFact)
            length = walk.factFrames;
        else if (dataSize > 0)
            length = CompressedWaveCodec::predictPcmBytes(record, dataSize) / (2 * channels);
        if (align >= 2 && record.averageBytes() >= 11) {
            double byLength = static_cast<double>(length) / static_cast<double>(rate);
            double bySize = static_cast<double>(dataSize) / record.averageBytes();
            if ((byLength > 1 || bySize > 1) && (byLength > 1.5 * bySize || bySize > 1.5 * byLength)) {
                // Asked only when nothing was: after a question about damage
                // the length follows the file's size, the default answer.
                int answer = asker_ && !question
                    ? asker_->Ask(askLength, Oap::AnswerYes | Oap::AnswerNo, Oap::AnswerYes)
                    : Oap::AnswerYes;
                if (answer == Oap::AnswerYes)
                    length = std::max<int64_t>(0, static_cast<int64_t>(static_cast<double>(rate) * (bySize - 0.1)));
            }
        }
        auto decoder = std::make_unique<CompressedWaveDecoder>(std::move(reader), record);
        decoder->setByteRate(static_cast<double>(record.averageBytes()) * 8, static_cast<double>(rate));
        decoder->setTotal(length);
        decoder_ = std::move(decoder);
    }
    length_ = length;
    record_ = record;
    // Saved again, such a sound is ordinary packed 24-bit PCM.
    if (holds24In32(record)) {
        record_->setBlockAlign(3 * channels);
        record_->setAverageBytes(static_cast<uint32_t>(3 * channels) * record.rate());
    }

    if (walk.cueRead && cues_) {
        // Entries that never got a position (a label without a cue point)
        // are skipped; the cues after them still count.
        for (const WaveCue& cue : walk.cues) {
            if (cue.position < 0)
                continue;
            Oap::CuePoint point { cue.position / static_cast<double>(rate), cue.label.c_str(), cue.note.c_str() };
            cues_->Add(&point);
        }
    }
}

void Wave::createFile(const std::string& path, Oap::Format* format)
{
    auto* wave = dynamic_cast<WaveFormat*>(format);
    if (!wave || std::strcmp(format->TypeName(), "Wave") != 0 || wave->record().rate() == 0
        || wave->record().channels() < 1)
        throw Oerr::Exception(Oerr::FormatNotSupported);
    writeRecord_ = wave->record();
    writeFlags_ = wave->Flags();
    openOutput(path);
    output_.raiseErrors(true);

    int recordSize = writeRecord_.storedSize();
    // A sound that may not fit the 32-bit sizes gets room for the "ds64"
    // chunk of RF64 right after the RIFF header, kept as "JUNK" if the
    // sizes fit after all.
    reserved_ = expectedDataBytes_ > plainSizeLimit_ / 10 * 9;
    const size_t reserve = reserved_ ? largeSizesChunkBytes : 0;
    std::vector<uint8_t> header(12 + reserve + 8 + static_cast<size_t>(recordSize) + 8, 0);
    std::memcpy(header.data(), "RIFF", 4);
    std::memcpy(header.data() + 8, "WAVE", 4);
    if (reserved_) {
        std::memcpy(header.data() + 12, "JUNK", 4);
        put32(header.data() + 16, largeSizesChunkBytes - 8);
    }
    uint8_t* formatChunk = header.data() + 12 + reserve;
    std::memcpy(formatChunk, "fmt ", 4);
    put32(formatChunk + 4, static_cast<uint32_t>(recordSize));
    std::vector<uint8_t> record = writeRecord_.bytes();
    record.resize(static_cast<size_t>(recordSize), 0);
    std::memcpy(formatChunk + 8, record.data(), record.size());
    std::memcpy(formatChunk + 8 + recordSize, "data", 4);
    output_.write(header.data(), static_cast<int64_t>(header.size()));
    dataStart_ = static_cast<int64_t>(header.size());

    encoder_ = encoderFor(writeRecord_, output_);
}

void Wave::finishFile()
{
    int64_t end = output_.seek(0, File::Origin::Current);
    const int64_t dataSize = end - dataStart_;
    if (dataSize & 1) {
        uint8_t pad = 0;
        output_.write(&pad, 1);
    }
    if (writeRecord_.tag() != WaveRecord::Pcm) {
        uint8_t fact[12];
        std::memcpy(fact, "fact", 4);
        put32(fact + 4, 4);
        put32(fact + 8, written_ >= riffLimit - 1 ? 0xFFFFFFFFu : static_cast<uint32_t>(written_));
        output_.write(fact, 12);
    }
    if (cues_ && cues_->count > 0)
        writeCues();
    if (info_)
        writeInfo();
    const int64_t fileSize = output_.seek(0, File::Origin::End);
    if (fileSize - 8 > plainSizeLimit_ || dataSize > plainSizeLimit_ || written_ >= riffLimit - 1) {
        writeLargeSizes(fileSize, dataSize);
        return;
    }
    uint8_t word[4];
    put32(word, static_cast<uint32_t>(dataSize));
    output_.writeAt(word, 4, dataStart_ - 4);
    put32(word, static_cast<uint32_t>(fileSize - 8));
    output_.writeAt(word, 4, 4);
}

// Makes the finished file RF64: its 32-bit sizes hold 0xFFFFFFFF and the
// "ds64" chunk the real ones. Without a reserved chunk the rest of the file
// moves up to make room, a block at a time from the end.
void Wave::writeLargeSizes(int64_t fileSize, int64_t dataSize)
{
    if (!reserved_) {
        constexpr int64_t blockBytes = 1 << 20;
        std::vector<uint8_t> block(blockBytes);
        for (int64_t end = fileSize; end > 12;) {
            const int64_t bytes = std::min(blockBytes, end - 12);
            end -= bytes;
            if (output_.readAt(block.data(), bytes, end) != bytes)
                throw Oerr::Exception(Oerr::CannotWrite);
            output_.writeAt(block.data(), bytes, end + largeSizesChunkBytes);
        }
        fileSize += largeSizesChunkBytes;
        dataStart_ += largeSizesChunkBytes;
    }
    uint8_t chunk[largeSizesChunkBytes] = {};
    std::memcpy(chunk, "ds64", 4);
    put32(chunk + 4, largeSizesChunkBytes - 8);
    put64(chunk + 8, static_cast<uint64_t>(fileSize - 8));
    put64(chunk + 16, static_cast<uint64_t>(dataSize));
    put64(chunk + 24, static_cast<uint64_t>(written_));
    output_.writeAt(chunk, largeSizesChunkBytes, 12);
    uint8_t header[8];
    std::memcpy(header, "RF64", 4);
    put32(header + 4, 0xFFFFFFFFu);
    output_.writeAt(header, 8, 0);
    put32(header, 0xFFFFFFFFu);
    output_.writeAt(header, 4, dataStart_ - 4);
}

namespace {

// Appends a sub-chunk of text with its terminating zero, padded to even.
void appendText(
    std::vector<uint8_t>& out, const char* id, const uint8_t* prefix, size_t prefixSize, const std::string& text)
{
    size_t size = prefixSize + text.size() + 1;
    size_t at = out.size();
    out.resize(at + 8 + size + (size & 1), 0);
    std::memcpy(out.data() + at, id, 4);
    put32(out.data() + at + 4, static_cast<uint32_t>(size));
    if (prefixSize)
        std::memcpy(out.data() + at + 8, prefix, prefixSize);
    std::memcpy(out.data() + at + 8 + prefixSize, text.data(), text.size());
}

void writeList(File& output, const char* type, const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> list(12);
    std::memcpy(list.data(), "LIST", 4);
    put32(list.data() + 4, static_cast<uint32_t>(4 + body.size()));
    std::memcpy(list.data() + 8, type, 4);
    list.insert(list.end(), body.begin(), body.end());
    output.write(list.data(), static_cast<int64_t>(list.size()));
}

} // namespace

void Wave::writeCues()
{
    int count = cues_->count;
    double rate = writeRecord_.rate();
    std::vector<uint8_t> chunk(12 + 24 * static_cast<size_t>(count), 0);
    std::memcpy(chunk.data(), "cue ", 4);
    put32(chunk.data() + 4, static_cast<uint32_t>(4 + 24 * count));
    put32(chunk.data() + 8, static_cast<uint32_t>(count));
    for (int i = 0; i < count; ++i) {
        const Oap::CuePoint* cue = cues_->Get(i);
        double frames = cue ? std::trunc(cue->position * rate + 0.5) : 0;
        auto position = static_cast<uint32_t>(std::clamp(frames, 0.0, 4294967295.0));
        uint8_t* point = chunk.data() + 12 + 24 * i;
        put32(point, static_cast<uint32_t>(i));
        put32(point + 4, position);
        std::memcpy(point + 8, "data", 4);
        put32(point + 20, position);
    }
    output_.write(chunk.data(), static_cast<int64_t>(chunk.size()));

    std::vector<uint8_t> labels;
    for (bool notes : { false, true }) {
        for (int i = 0; i < count; ++i) {
            const Oap::CuePoint* cue = cues_->Get(i);
            const char* text = cue ? (notes ? cue->text : cue->name) : nullptr;
            if (!text || !*text)
                continue;
            uint8_t identifier[4];
            put32(identifier, static_cast<uint32_t>(i));
            appendText(labels, notes ? "note" : "labl", identifier, 4, text);
        }
    }
    if (!labels.empty())
        writeList(output_, "adtl", labels);
}

void Wave::writeInfo()
{
    std::vector<uint8_t> items;
    for (int item = 0; item < Oap::infoItemCount; ++item) {
        const char* text = info_->Get(item);
        if (text && *text)
            appendText(items, InfoItem::items[static_cast<size_t>(item)].waveTag, nullptr, 0, text);
    }
    if (!items.empty())
        writeList(output_, "INFO", items);
}
