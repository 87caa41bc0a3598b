/*
 * Reads and writes AIFF, AIFC and Amiga 8SVX files, which share the big-endian FORM chunk layout.
 * openFile walks the chunks in any order, gathering the format, the data's place, markers and text
 * into a Walk. It then checks that record and builds a reader and decoder over the data.
 * createFile writes a header whose sizes and frame count are zero and remembers where they sit
 * (framesField_, dataStart_), then hands writing to an encoder. finishFile must come after the
 * samples: it pads the data, patches the sizes, and appends marker, comment and text chunks before
 * fixing the FORM size.
 */
#include "audiofile/aiff.h"

#include "audiofile/byte_fields.h"
#include "audiofile/codecs/law.h"
#include "audiofile/codecs/plain_codecs.h"
#include "audiofile/cue_list.h"
#include "audiofile/format_list.h"
#include "audiofile/planar.h"
#include "audiofile/readable_rate.h"
#include "base/errors.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace ByteFields;

namespace {

// Asked at most once per open: either when the FORM size overruns the file or when a chunk
// overruns the FORM.
constexpr const char* askFormSize = "Internal file size is incorrect.  The file may be corrupt.\n\nOpen anyway?";
// Asked only when the walk failed after a sample size, a rate and the data had already been found.
constexpr const char* askInconsistent
    = "Файл содержит противоречивые данные, испорчен или усечен.\n\nВсе равно открыть?";
// The bytes written as the FVER body and as each comment's time field.
constexpr uint8_t timestamp[4] = { 0xA2, 0x80, 0x51, 0x40 };

// The text chunks and the information items they carry, in the order they
// are written.
struct TextChunk {
    const char* id;
    int item;
};
// On reading, a chunk fills its item only when that item is still empty. On writing, the items are
// emitted in this order.
constexpr TextChunk textChunks[]
    = { { "oALB", InfoItem::Album }, { "NAME", InfoItem::Title }, { "AUTH", InfoItem::Artist },
          { "(c) ", InfoItem::Copyright }, { "ANNO", InfoItem::Description }, { "oGNR", InfoItem::Genre },
          { "oURL", InfoItem::Url }, { "oTRK", InfoItem::TrackNumber }, { "oDAT", InfoItem::Date } };

// The 80-bit extended float of the sample rate: sign and 15-bit exponent,
// then a 64-bit mantissa with its leading one explicit.
double readExtended(const uint8_t* p)
{
    // The mantissa is taken as a 64-bit integer, so the exponent loses its bias 16383 and another
    // 63. Example: 44100 is stored with exponent 16398 and mantissa 44100 << 48, so
    // ldexp(44100·2^48, -48) gives 44100. Zero gives 0 and an exponent of all ones gives HUGE_VAL;
    // the caller rejects both.
    int exponent = (p[0] & 0x7F) << 8 | p[1];
    uint64_t mantissa = static_cast<uint64_t>(get32be(p + 2)) << 32 | get32be(p + 6);
    if (mantissa == 0 || exponent == 0)
        return 0;
    if (exponent == 0x7FFF)
        return HUGE_VAL;
    double value = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
    return (p[0] & 0x80) ? -value : value;
}

// shift is the index of the rate's top bit, and the mantissa is shifted so that this bit lands at
// bit 63. Example: 44100 lies between 2^15 and 2^16, so shift is 15, the exponent is 16398 and the
// mantissa is 44100 << 48. A zero rate leaves ten zero bytes.
void writeExtended(uint8_t* p, uint32_t rate)
{
    std::memset(p, 0, 10);
    if (rate == 0)
        return;
    int shift = 0;
    while ((rate >> shift) > 1)
        ++shift;
    int exponent = 16383 + shift;
    uint64_t mantissa = static_cast<uint64_t>(rate) << (63 - shift);
    put16be(p, static_cast<uint32_t>(exponent));
    put32be(p + 2, static_cast<uint32_t>(mantissa >> 32));
    put32be(p + 6, static_cast<uint32_t>(mantissa));
}

// A marker gathered from "MARK" and "COMT", joined by identifier.
struct AiffCue {
    bool positioned = false;
    uint32_t position = 0;
    std::string name;
    std::string comment;
    uint16_t identifier = 0;
};

// A linear search, appending a new cue when the identifier is new. The returned reference holds
// only until the next call, because push_back can reallocate the vector.
AiffCue& cueFor(std::vector<AiffCue>& cues, uint16_t identifier)
{
    for (AiffCue& cue : cues)
        if (cue.identifier == identifier)
            return cue;
    cues.push_back({});
    cues.back().identifier = identifier;
    return cues.back();
}

// The marker or comment count: big-endian as every writer stores it; a
// count stored low byte first is taken only when it fits the chunk and the
// big-endian one does not.
uint32_t entryCount(const std::vector<uint8_t>& chunk, uint32_t entryBytes)
{
    uint32_t big = get16be(chunk.data());
    uint32_t swapped = get16le(chunk.data());
    auto fits = [&](uint32_t count) { return 2 + static_cast<uint64_t>(count) * entryBytes <= chunk.size(); };
    return !fits(big) && fits(swapped) ? swapped : big;
}

// Each entry holds a 2-byte identifier, a 4-byte frame position and a counted name. It is read in
// place and merged into cues by identifier.
void readMarkers(const std::vector<uint8_t>& chunk, std::vector<AiffCue>& cues)
{
    if (chunk.size() <= 1)
        return;
    uint32_t count = entryCount(chunk, 8);
    // Rejects at once a count that could not fit even with 7 bytes per entry.
    if (chunk.size() < 2 + 7 * static_cast<uint64_t>(count))
        return;
    size_t at = 2;
    for (uint32_t i = 0; i < count; ++i) {
        // A truncated entry ends the reading; the entries before it are kept.
        if (at + 7 > chunk.size())
            return;
        const uint8_t* p = chunk.data() + at;
        size_t length = p[6];
        if (at + 7 + length > chunk.size())
            return;
        AiffCue& cue = cueFor(cues, get16be(p));
        cue.positioned = true;
        cue.position = get32be(p + 2);
        cue.name.assign(reinterpret_cast<const char*>(p + 7), length);
        // The count byte plus the name must take an even number of bytes. Example: a 2-character
        // name uses 3 bytes, so 1 pad byte follows; a 3-character name uses 4 bytes and needs
        // none.
        at += 7 + length + ((length & 1) ? 0 : 1);
    }
}

// Each entry holds a 4-byte time, the 2-byte marker identifier, a 2-byte text length and the text,
// padded to an even length.
void readComments(const std::vector<uint8_t>& chunk, std::vector<AiffCue>& cues)
{
    if (chunk.size() <= 1)
        return;
    uint32_t count = entryCount(chunk, 8);
    if (chunk.size() < 2 + 8 * static_cast<uint64_t>(count))
        return;
    size_t at = 2;
    for (uint32_t i = 0; i < count; ++i) {
        if (at + 8 > chunk.size())
            return;
        const uint8_t* p = chunk.data() + at;
        size_t length = get16be(p + 6);
        if (at + 8 + length > chunk.size())
            return;
        // A comment on an identifier that MARK never gave stays unpositioned and is dropped when
        // the cues are added.
        cueFor(cues, get16be(p + 4)).comment.assign(reinterpret_cast<const char*>(p + 8), length);
        at += 8 + length + (length & 1);
    }
}

std::string describe(const TypeFormat& format)
{
    return "PCM signed " + std::to_string(format.bits()) + " bit";
}

int64_t bitRate(const TypeFormat& format)
{
    // Braced as int64_t so the product cannot overflow int. Example: 44100 · 2 · 16 = 1411200 bits
    // per second.
    return int64_t { format.rate() } * format.channels() * format.bits();
}

const TypeFormat::Rules amigaRules { "Amiga", "iff", 2, 65535, bitRate, describe };
const TypeFormat::Rules appleRules { "Apple", "aif", 2, 192000, bitRate, describe };
const TypeFormat::Rules appleCRules { "Apple-C", "afc", 2, 192000, bitRate, describe };

// Big-endian PCM: above 8 bits the swapping decoders reverse the byte order. Sizes are rounded up
// to a container, so 12-bit samples use 16 bits.
std::unique_ptr<AudioDecoder> decoderFor(int bits, std::unique_ptr<CodecReader> reader, int channels)
{
    if (bits <= 8)
        return std::make_unique<BasicDecoder<char>>(std::move(reader), channels);
    if (bits <= 16)
        return std::make_unique<BasicSwapDecoder<short>>(std::move(reader), channels);
    if (bits <= 24)
        return std::make_unique<BasicSwapDecoder<pcm24>>(std::move(reader), channels);
    return std::make_unique<BasicSwapDecoder<int>>(std::move(reader), channels);
}

// The same container widths as decoderFor, for writing big-endian PCM.
std::unique_ptr<AudioEncoder> encoderFor(int bits, File& file, int channels)
{
    auto writer = std::make_unique<CodecFileWriter>(file);
    if (bits <= 8)
        return std::make_unique<BasicEncoder<char>>(std::move(writer), channels);
    if (bits <= 16)
        return std::make_unique<BasicSwapEncoder<short>>(std::move(writer), channels);
    if (bits <= 24)
        return std::make_unique<BasicSwapEncoder<pcm24>>(std::move(writer), channels);
    return std::make_unique<BasicSwapEncoder<int>>(std::move(writer), channels);
}

// How an AIFC file stores its samples. Besides the uncompressed "NONE",
// the kinds other programs write: "sowt" little-endian PCM (what macOS
// writes), big-endian floats, the telephone laws, and explicit 24 and
// 32-bit PCM. Each is read under either case of its name.
enum class SampleCoding { BigEndian, LittleEndian, Float32, Float64, MuLaw, ALaw };

struct CompressionType {
    const char* id;
    SampleCoding coding;
    int storedBits; // 0: the sample size COMM gives
};
constexpr CompressionType compressionTypes[] = { { "NONE", SampleCoding::BigEndian, 0 },
    { "SOWT", SampleCoding::LittleEndian, 0 }, { "FL32", SampleCoding::Float32, 32 },
    { "FL64", SampleCoding::Float64, 64 }, { "ULAW", SampleCoding::MuLaw, 8 }, { "ALAW", SampleCoding::ALaw, 8 },
    { "IN24", SampleCoding::BigEndian, 24 }, { "IN32", SampleCoding::BigEndian, 32 } };

// The file's four bytes are uppercased before comparing, so "sowt" matches "SOWT". The table holds
// uppercase ids only.
const CompressionType* compressionTypeOf(const uint8_t* id)
{
    for (const CompressionType& type : compressionTypes) {
        bool same = true;
        for (int i = 0; i < 4; ++i)
            same = same && std::toupper(id[i]) == type.id[i];
        if (same)
            return &type;
    }
    return nullptr;
}

std::unique_ptr<AudioDecoder> decoderFor(
    SampleCoding coding, int bits, std::unique_ptr<CodecReader> reader, int channels)
{
    switch (coding) {
    case SampleCoding::BigEndian:
        return decoderFor(bits, std::move(reader), channels);
    // "sowt" data is already little-endian, so these decoders do not swap.
    case SampleCoding::LittleEndian:
        if (bits <= 8)
            return std::make_unique<BasicDecoder<char>>(std::move(reader), channels);
        if (bits <= 16)
            return std::make_unique<BasicDecoder<short>>(std::move(reader), channels);
        if (bits <= 24)
            return std::make_unique<BasicDecoder<pcm24>>(std::move(reader), channels);
        return std::make_unique<BasicDecoder<int>>(std::move(reader), channels);
    // Floats are stored big-endian, so they are swapped like wide PCM.
    case SampleCoding::Float32:
        return std::make_unique<BasicSwapDecoder<float>>(std::move(reader), channels);
    case SampleCoding::Float64:
        return std::make_unique<BasicSwapDecoder<double>>(std::move(reader), channels);
    // Each law byte is expanded by a decoding function.
    case SampleCoding::MuLaw:
        return std::make_unique<BasicDecoderFn<unsigned char>>(std::move(reader), channels, Law::muLawDecode);
    case SampleCoding::ALaw:
        return std::make_unique<BasicDecoderFn<unsigned char>>(std::move(reader), channels, Law::aLawDecode);
    }
    return nullptr;
}

// Collects what the chunks say, in whatever order they come. bits sizes the stored samples and
// drives the decoder; decodedBits, when non-zero, is what the opened file reports.
struct Walk {
    Aiff::SubType subType = Aiff::SubType::Apple;
    SampleCoding coding = SampleCoding::BigEndian;
    int bits = 0; // as stored in the file
    int decodedBits = 0; // what the sound is described with
    int channels = 0;
    int rate = 0;
    bool haveFrames = false;
    int64_t frames = 0;
    bool haveData = false;
    int64_t dataStart = 0;
    int64_t dataSize = 0;
    bool markersRead = false;
    bool commentsRead = false;
    std::vector<AiffCue> cues;
};

} // namespace

const TypeFormat::Rules& Aiff::rules(SubType subType)
{
    return subType == SubType::Amiga ? amigaRules : subType == SubType::AppleC ? appleCRules : appleRules;
}

// 38 bytes are required, and the form type at offset 8 must be one of the three known ones.
bool Aiff::probe(const std::string&, const uint8_t* bytes, int count, const std::string&)
{
    return count >= 38 && isId(bytes, "FORM")
        && (isId(bytes + 8, "AIFF") || isId(bytes + 8, "AIFC") || isId(bytes + 8, "8SVX"));
}

const char* Aiff::Name()
{
    return rules(subType_).typeName;
}

int Aiff::Flags()
{
    int flags = Oap::CanRead | Oap::CanWrite | Oap::StoresInfo;
    // The Amiga type does not store cues, matching finishFile, which writes no cues for it.
    return subType_ == SubType::Amiga ? flags : flags | Oap::StoresCues;
}

// Amiga offers only 8-bit stereo and mono; the others offer 8, 16 and 24 bits in stereo and mono,
// with 16-bit marked as the default. Rate 0 with AnyRate leaves the rate open.
Oap::FormatList* Aiff::Formats()
{
    auto* list = new OwnedFormatList;
    const TypeFormat::Rules& typeRules = rules(subType_);
    if (subType_ == SubType::Amiga) {
        for (int channels : { 2, 1 })
            list->add(new TypeFormat(
                typeRules, static_cast<int>(SubType::Amiga), 8, channels, 0, Oap::AnyRate | Oap::DefaultFormat));
        return list;
    }
    for (int bits : { 8, 16, 24 })
        for (int channels : { 2, 1 })
            list->add(new TypeFormat(typeRules, static_cast<int>(subType_), bits, channels, 0,
                Oap::AnyRate | (bits == 16 ? Oap::DefaultFormat : 0)));
    return list;
}

// With a file open, its own sub-type and decoded format; otherwise a default for this type.
Oap::Format* Aiff::CurrentFormat()
{
    if (decoder_)
        return new TypeFormat(rules(*fileSubType_), static_cast<int>(*fileSubType_), bits_, channels_, rate_, 0);
    if (subType_ == SubType::Amiga)
        return new TypeFormat(amigaRules, static_cast<int>(SubType::Amiga), 8, 1, 11025, Oap::AnyRate);
    return new TypeFormat(rules(subType_), static_cast<int>(subType_), 16, 2, 44100, Oap::AnyRate);
}

void Aiff::openFile(const std::string& path, Oap::Format*)
{
    File file;
    if (!file.openForReading(path))
        throw Oerr::Exception(Oerr::CannotOpen);
    const int64_t fileSize = file.size();
    uint8_t header[12] = {};
    int64_t got = file.readAt(header, sizeof header, 0);
    if (got < 4 || !isId(header, "FORM"))
        throw Oerr::Exception(Oerr::TypeNotSupported);
    // A file that holds "FORM" but has fewer than 12 header bytes has no form type to check.
    if (got < 12)
        throw Oerr::Exception(Oerr::TypeNotSupported);
    int64_t formSize = get32be(header + 4);
    bool asked = false;
    // A FORM size beyond the file is cut down to what the file holds, once the user agrees.
    if (fileSize - 8 < formSize) {
        askOrCancel(askFormSize);
        formSize = fileSize - 8;
        asked = true;
    }
    Walk walk;
    if (isId(header + 8, "AIFC")) {
        walk.subType = SubType::AppleC;
    } else if (isId(header + 8, "AIFF")) {
        walk.subType = SubType::Apple;
    } else if (isId(header + 8, "8SVX")) {
        walk.subType = SubType::Amiga;
        walk.bits = 8;
        walk.channels = 1;
    } else {
        throw Oerr::Exception(Oerr::TypeNotSupported);
    }
    const bool amiga = walk.subType == SubType::Amiga;

    // A short read throws Corrupt; the catch below turns it into error.
    auto read = [&](int64_t offset, int64_t size) {
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        if (file.readAt(bytes.data(), size, offset) != size)
            throw Oerr::Exception(Oerr::Corrupt);
        return bytes;
    };
    // The FORM size counts everything after its own 8-byte id and size.
    const int64_t end = 8 + formSize;
    int error = 0;
    bool bodySeen = false;
    int64_t position = 12;
    try {
        // Stops when no full 8-byte chunk header is left.
        while (position + 8 <= end) {
            std::vector<uint8_t> chunkHeader = read(position, 8);
            const uint8_t* id = chunkHeader.data();
            int64_t size = get32be(chunkHeader.data() + 4);
            const int64_t body = position + 8;
            // An overrunning chunk is cut to the FORM's end.
            if (body + size > end) {
                if (!asked)
                    askOrCancel(askFormSize);
                asked = true;
                size = end - body;
            }
            // The 8-byte SSND fields come first, the first of them being an offset. Example: size
            // 1008 with offset 0 gives 1000 data bytes starting at body + 8.
            if (isId(id, "SSND")) {
                if (amiga)
                    throw Oerr::Exception(Oerr::IncompatibleStreams);
                if (size < 8)
                    throw Oerr::Exception(Oerr::Corrupt);
                std::vector<uint8_t> fields = read(body, 8);
                int64_t offset = get32be(fields.data());
                if (offset > size - 8)
                    throw Oerr::Exception(Oerr::Corrupt);
                walk.haveData = true;
                walk.dataStart = body + 8 + offset;
                walk.dataSize = size - 8 - offset;
            } else if (isId(id, "COMM")) {
                if (amiga)
                    throw Oerr::Exception(Oerr::IncompatibleStreams);
                // The classic COMM body holds 18 bytes: channels (2), frames (4), sample size (2)
                // and an 80-bit rate (10).
                if (size <= 17)
                    throw Oerr::Exception(Oerr::Corrupt);
                // 22 bytes reach the AIFC compression id at offset 18; the name after it is not
                // read.
                std::vector<uint8_t> comm = read(body, std::min<int64_t>(size, 22));
                const CompressionType* compression = &compressionTypes[0];
                // Plain AIFF, or an AIFC COMM without the id, is taken as uncompressed "NONE".
                if (walk.subType == SubType::AppleC && size > 22) {
                    compression = compressionTypeOf(comm.data() + 18);
                    if (!compression)
                        throw Oerr::Exception(Oerr::FormatNotSupported);
                }
                int channels = get16be(comm.data());
                // Floats, the laws, and IN24 or IN32 fix their own size, overriding COMM's sample
                // size.
                int bits = compression->storedBits ? compression->storedBits : get16be(comm.data() + 6);
                if (!compression->storedBits && bits != 8 && bits != 12 && bits != 16 && bits != 24 && bits != 32)
                    throw Oerr::Exception(Oerr::FormatNotSupported);
                if (channels > 2)
                    throw Oerr::Exception(Oerr::FormatNotSupported);
                walk.coding = compression->coding;
                // Floats and the laws are saved back as the widest PCM they fit.
                walk.decodedBits = compression->coding == SampleCoding::Float32 || compression->coding == SampleCoding::Float64
                    ? 32
                    : compression->coding == SampleCoding::MuLaw || compression->coding == SampleCoding::ALaw ? 16
                    : bits == 12 ? 16 : bits;
                // Adding 0.1 before truncation keeps a rate stored just below an integer from
                // dropping a hertz. Example: 44099.99999 becomes 44100.
                double rate = readExtended(comm.data() + 8) + 0.1;
                // The negated test also rejects NaN, and it rejects HUGE_VAL.
                if (!(rate >= 1 && rate < 4294967296.0))
                    throw Oerr::Exception(Oerr::Corrupt);
                if (!isReadableRate(static_cast<int64_t>(rate)))
                    throw Oerr::Exception(Oerr::FormatNotSupported);
                walk.channels = channels;
                walk.bits = bits;
                walk.rate = static_cast<int>(rate);
                walk.haveFrames = true;
                walk.frames = get32be(comm.data() + 2);
                // In 64 bits: 65535 channels of 2^32 frames must not wrap.
                if (static_cast<int64_t>(channels) * walk.frames * ((bits + 7) / 8) > fileSize)
                    throw Oerr::Exception(Oerr::Corrupt);
            } else if (isId(id, "VHDR")) {
                if (!amiga)
                    throw Oerr::Exception(Oerr::IncompatibleStreams);
                if (size < 20)
                    throw Oerr::Exception(Oerr::Corrupt);
                std::vector<uint8_t> vhdr = read(body, 20);
                // VHDR holds the rate at offset 12. A non-zero byte 15 is refused as unsupported.
                if (vhdr[15] != 0)
                    throw Oerr::Exception(Oerr::FormatNotSupported);
                walk.rate = get16be(vhdr.data() + 12);
            } else if (isId(id, "CHAN")) {
                if (!amiga)
                    throw Oerr::Exception(Oerr::IncompatibleStreams);
                if (size != 4)
                    throw Oerr::Exception(Oerr::Corrupt);
                // 6 is the value createFile writes for two channels; any other value leaves the
                // file mono.
                if (get32be(read(body, 4).data()) == 6)
                    walk.channels = 2;
            } else if (isId(id, "BODY")) {
                // BODY is Amiga-only, and a second BODY is refused.
                if (!amiga || bodySeen)
                    throw Oerr::Exception(Oerr::IncompatibleStreams);
                bodySeen = true;
                walk.haveData = true;
                walk.dataStart = body;
                walk.dataSize = size;
            } else if (isId(id, "FVER")) {
                if (size != 4)
                    throw Oerr::Exception(Oerr::Corrupt);
            } else if (isId(id, "MARK")) {
                // Only the first MARK is read, and only when cues are wanted.
                if (cues_ && !walk.markersRead)
                    readMarkers(read(body, size), walk.cues);
                walk.markersRead = true;
            } else if (isId(id, "COMT")) {
                if (cues_ && !walk.commentsRead)
                    readComments(read(body, size), walk.cues);
                walk.commentsRead = true;
            } else if (info_ && size != 0) {
                // The text is passed through c_str, so it ends at the first zero byte.
                for (const TextChunk& text : textChunks) {
                    if (!isId(id, text.id))
                        continue;
                    const char* now = info_->Get(text.item);
                    if (!now || !*now) {
                        std::vector<uint8_t> bytes = read(body, size);
                        info_->Set(text.item, std::string(bytes.begin(), bytes.end()).c_str());
                    }
                    break;
                }
            }
            // Chunks start at even offsets. Example: a 5-byte body puts the next chunk at body +
            // 6.
            position = body + size + (size & 1);
        }
    } catch (const Oerr::Exception& failure) {
        // Cancelled passes straight out, so answering Cancel always ends the open.
        if (failure.code() == Oerr::Cancelled)
            throw;
        error = failure.code();
    }
    // A failed walk that already holds a sample size, a rate and data can still be opened if the
    // user agrees.
    if (error != 0 && walk.bits != 0 && walk.rate != 0 && walk.haveData) {
        askOrCancel(askInconsistent);
        error = 0;
    }
    if (error != 0)
        throw Oerr::Exception(error);
    if (walk.bits == 0 || walk.rate == 0 || walk.channels == 0)
        throw Oerr::Exception(Oerr::Corrupt);
    if (!walk.haveData)
        throw Oerr::Exception(Oerr::NoAudio);
    // 12-bit samples sit left-aligned in 16-bit containers.
    const int sampleBytes = (walk.bits + 7) / 8;
    if (walk.bits * walk.channels < 8 || walk.channels > 2 || walk.channels < 1 || walk.rate < 1)
        throw Oerr::Exception(Oerr::Corrupt);
    const int frameBytes = sampleBytes * walk.channels;
    // A trailing partial frame is dropped, and COMM's count wins when it is smaller. Example:
    // 10000 bytes of 16-bit stereo is 2500 frames; with COMM saying 2400, 2400 are used.
    int64_t frames = walk.dataSize / frameBytes;
    if (walk.haveFrames)
        frames = std::min(frames, walk.frames);

    std::unique_ptr<CodecReader> reader;
    // Stereo 8SVX goes through a PlanarReader; every other layout is read as frames·frameBytes
    // interleaved bytes from dataStart.
    if (amiga && walk.channels == 2)
        reader = std::make_unique<PlanarReader>(path, walk.dataStart, frames, 1);
    else
        reader = std::make_unique<CodecFileReader>(path, walk.dataStart, frames * frameBytes);
    decoder_ = decoderFor(walk.coding, walk.bits, std::move(reader), walk.channels);
    length_ = frames;
    fileSubType_ = walk.subType;
    bits_ = walk.decodedBits ? walk.decodedBits : walk.bits;
    channels_ = walk.channels;
    rate_ = walk.rate;

    if (cues_) {
        // A comment on no marker (writers put their name on marker 0) has
        // no place in the sound.
        for (const AiffCue& cue : walk.cues) {
            if (!cue.positioned)
                continue;
            // Cue positions are converted from frames to seconds. Example: frame 66150 at 44100 Hz
            // is 1.5 s.
            Oap::CuePoint point { cue.position / static_cast<double>(walk.rate), cue.name.c_str(),
                cue.comment.c_str() };
            cues_->Add(&point);
        }
    }
}

void Aiff::createFile(const std::string& path, Oap::Format* format)
{
    TypeFormat* ours = nullptr;
    // The format is tried against each sub-type's rules in turn, and the first match is used.
    for (SubType subType : { SubType::Amiga, SubType::AppleC, SubType::Apple })
        if (!ours)
            ours = TypeFormat::of(format, rules(subType));
    if (!ours || ours->channels() < 1 || ours->channels() > 2)
        throw Oerr::Exception(Oerr::FormatNotSupported);
    // code() holds the sub-type, which Formats and CurrentFormat store as its int value.
    const auto subType = static_cast<SubType>(ours->code());
    const int bits = ours->bits();
    const int channels = ours->channels();
    const int rate = ours->rate();
    // A list entry still open to any rate has none to write into the header.
    if (rate <= 0 || (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        || (subType == SubType::Amiga && (bits != 8 || rate >= 65536)))
        throw Oerr::Exception(Oerr::FormatNotSupported);
    openOutput(path);
    output_.raiseErrors(true);
    writeSubType_ = subType;
    writeRate_ = rate;

    std::vector<uint8_t> header;
    auto append = [&](const void* bytes, size_t size) {
        header.insert(header.end(), static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
    };
    auto appendId = [&](const char* id) { append(id, 4); };
    auto append32 = [&](uint32_t value) {
        uint8_t word[4];
        put32be(word, value);
        append(word, 4);
    };
    auto append16 = [&](uint32_t value) {
        uint8_t word[2];
        put16be(word, value);
        append(word, 2);
    };
    appendId("FORM");
    // Placeholder for the FORM size; finishFile writes it last.
    append32(0);
    if (subType == SubType::Amiga) {
        appendId("8SVX");
        // The 20-byte VHDR: three 32-bit fields, the first being framesField_, then the 16-bit
        // rate at offset 12 where openFile reads it. Compression byte 15 is 0, as openFile
        // requires.
        appendId("VHDR");
        append32(20);
        framesField_ = static_cast<int64_t>(header.size());
        append32(0);
        append32(0);
        append32(0);
        append16(static_cast<uint32_t>(rate));
        const uint8_t octaveAndCompression[2] = { 1, 0 };
        append(octaveAndCompression, 2);
        append32(65536);
        if (channels == 2) {
            appendId("CHAN");
            append32(4);
            append32(6);
        }
        appendId("BODY");
        // BODY's size is patched at dataStart_ - 4, since the samples follow at once.
        append32(0);
    } else {
        appendId(subType == SubType::AppleC ? "AIFC" : "AIFF");
        if (subType == SubType::AppleC) {
            appendId("FVER");
            append32(4);
            append(timestamp, 4);
        }
        appendId("COMM");
        // An AIFC COMM is 18 + 4 (compression id) + 16 (name) = 38 bytes.
        append32(subType == SubType::AppleC ? 38 : 18);
        append16(static_cast<uint32_t>(channels));
        framesField_ = static_cast<int64_t>(header.size());
        append32(0);
        append16(static_cast<uint32_t>(bits));
        uint8_t extended[10];
        writeExtended(extended, static_cast<uint32_t>(rate));
        append(extended, 10);
        if (subType == SubType::AppleC) {
            appendId("NONE");
            // A count byte (14) followed by 14 characters and the array's terminating zero makes
            // 16 bytes, an even length.
            const char name[16] = "\016not compressed";
            append(name, 16);
        }
        // SSND's size, offset and block size; the size is patched at dataStart_ - 12, with offset
        // 0 so the samples follow directly.
        appendId("SSND");
        append32(0);
        append32(0);
        append32(0);
    }
    output_.write(header.data(), static_cast<int64_t>(header.size()));
    dataStart_ = static_cast<int64_t>(header.size());
    // Stereo 8SVX is written through a PlanarEncoder, matching the PlanarReader used on reading.
    if (subType == SubType::Amiga && channels == 2)
        encoder_ = std::make_unique<PlanarEncoder>(std::make_unique<CodecFileWriter>(output_));
    else
        encoder_ = encoderFor(bits, output_, channels);
}

void Aiff::finishFile()
{
    const int64_t end = output_.seek(0, File::Origin::End);
    const int64_t dataBytes = end - dataStart_;
    // An odd data length gets a pad byte so that later chunks start even; dataBytes was taken
    // first, so the pad is not counted.
    if (dataBytes & 1) {
        uint8_t pad = 0;
        output_.write(&pad, 1);
    }
    uint8_t word[4];
    // written_ is capped at 0xFFFFFFFF to fit the 32-bit frame field.
    const auto frames = static_cast<uint32_t>(std::min<int64_t>(written_, 0xFFFFFFFF));
    if (writeSubType_ == SubType::Amiga) {
        put32be(word, static_cast<uint32_t>(dataBytes));
        output_.writeAt(word, 4, dataStart_ - 4);
    } else {
        // The SSND size also counts its 8 offset and block-size bytes.
        put32be(word, static_cast<uint32_t>(dataBytes + 8));
        output_.writeAt(word, 4, dataStart_ - 12);
    }
    put32be(word, frames);
    output_.writeAt(word, 4, framesField_);
    if (writeSubType_ != SubType::Amiga && cues_ && cues_->count > 0)
        writeCues();
    if (info_)
        writeInfo();
    // Taken after the cue and text chunks are appended, so the FORM size covers them.
    const int64_t fileSize = output_.seek(0, File::Origin::End);
    put32be(word, static_cast<uint32_t>(fileSize - 8));
    output_.writeAt(word, 4, 4);
}

namespace {

// The size field excludes the pad byte added for an odd body.
void writeChunk(File& output, const char* id, const std::vector<uint8_t>& body)
{
    uint8_t header[8];
    std::memcpy(header, id, 4);
    put32be(header + 4, static_cast<uint32_t>(body.size()));
    output.write(header, 8);
    output.write(body.data(), static_cast<int64_t>(body.size()));
    if (body.size() & 1) {
        uint8_t pad = 0;
        output.write(&pad, 1);
    }
}

} // namespace

// Markers are numbered from 1: a comment on marker 0 belongs to no marker.
void Aiff::writeCues()
{
    // Capped to fit MARK's 16-bit count.
    const int count = std::min(cues_->count, 65535);
    std::vector<uint8_t> marks(2);
    put16be(marks.data(), static_cast<uint32_t>(count));
    std::vector<uint8_t> comments(2);
    int commented = 0;
    for (int i = 0; i < count; ++i) {
        const Oap::CuePoint* cue = cues_->Get(i);
        if (!cue)
            continue;
        // Rounds seconds to the nearest frame, clamped to 32 bits. Example: 1.5 s at 44100 Hz
        // gives 66150.
        double frames = std::trunc(cue->position * writeRate_ + 0.5);
        auto position = static_cast<uint32_t>(std::clamp(frames, 0.0, 4294967295.0));
        std::string name = cue->name ? cue->name : "";
        name.resize(name.size() % 256);
        size_t at = marks.size();
        // The same even padding of count byte plus name that readMarkers expects.
        marks.resize(at + 7 + name.size() + ((name.size() & 1) ? 0 : 1), 0);
        put16be(marks.data() + at, static_cast<uint32_t>(i + 1));
        put32be(marks.data() + at + 2, position);
        marks[at + 6] = static_cast<uint8_t>(name.size());
        std::memcpy(marks.data() + at + 7, name.data(), name.size());
        // A cue without text keeps its marker but adds no comment entry.
        if (!cue->text || !*cue->text)
            continue;
        std::string text = cue->text;
        // Capped to fit the 16-bit text length.
        text.resize(std::min<size_t>(text.size(), 65535));
        at = comments.size();
        comments.resize(at + 8 + text.size() + (text.size() & 1), 0);
        std::memcpy(comments.data() + at, timestamp, 4);
        put16be(comments.data() + at + 4, static_cast<uint32_t>(i + 1));
        put16be(comments.data() + at + 6, static_cast<uint32_t>(text.size()));
        std::memcpy(comments.data() + at + 8, text.data(), text.size());
        ++commented;
    }
    writeChunk(output_, "MARK", marks);
    // The comment count is filled into the first two bytes only at the end, and COMT is written
    // only when some cue had text.
    if (commented > 0) {
        put16be(comments.data(), static_cast<uint32_t>(commented));
        writeChunk(output_, "COMT", comments);
    }
}

// Writes the items in textChunks order, skipping empty ones; the text is written without a
// terminating zero.
void Aiff::writeInfo()
{
    for (const TextChunk& text : textChunks) {
        const char* value = info_->Get(text.item);
        if (value && *value)
            writeChunk(output_, text.id, std::vector<uint8_t>(value, value + std::strlen(value)));
    }
}
