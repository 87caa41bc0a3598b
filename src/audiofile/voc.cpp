/*
 * Reads and writes Creative Voice (VOC) files. openFile walks the chain of blocks after the
 * header. It fixes one rate, channel count and codec from blocks 1, 8 and 9, and records each
 * sample-data range as a (file offset, length) segment. VocReader presents those segments to the
 * decoder as one continuous byte stream. createFile writes the header and one block 1 or block 9,
 * then hands the file to VocWriter. VocWriter tracks the open block's byte count, starts a type 2
 * block when the count reaches blockLimit, and patches each block's 3-byte size. On close it
 * writes the terminating zero byte.
 */
#include "audiofile/voc.h"

#include "audiofile/byte_fields.h"
#include "audiofile/codecs/law.h"
#include "audiofile/codecs/plain_codecs.h"
#include "audiofile/format_list.h"
#include "base/errors.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace ByteFields;

namespace {

// The 20 bytes checked are the text plus the 0x1A byte. The array's own terminating zero is never
// compared.
constexpr char magic[] = "Creative Voice File\x1A";
constexpr int headerBytes = 26;
// Whether block 1's time constant holds the rate: it must fit its byte
// (256 - 1000000 / rate wraps below 3907 Hz) and read back as the same rate
// (11025 Hz would come back as 11111 Hz).
bool timeConstantHolds(int rate)
{
    const int divisor = 1000000 / rate;
    return divisor >= 1 && divisor <= 256 && 1000000 / divisor == rate;
}

// Every codec other than Pcm16 uses one byte per sample: unsigned 8-bit PCM, µ-law and A-law.
int sampleBytes(int codec)
{
    return codec == Voc::Pcm16 ? 2 : 1;
}

int64_t bitRate(const TypeFormat& format)
{
    return int64_t { format.rate() } * format.channels() * 8 * sampleBytes(format.code());
}

std::string describe(const TypeFormat& format)
{
    switch (format.code()) {
    case Voc::Pcm8:
        return "PCM unsigned 8 bit";
    case Voc::Pcm16:
        return "PCM signed 16 bit";
    case Voc::ALaw:
        return "A-Law";
    default:
        return "µ-Law";
    }
}

// Block sizes are 24-bit little-endian values, stored right after the block's type byte.
uint32_t get24le(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
}

void put24le(uint8_t* p, uint32_t value)
{
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value >> 16);
}

} // namespace

// ---- VocReader

VocReader::VocReader(std::string path, std::vector<std::pair<int64_t, int64_t>> segments)
    : NamedFileReader(std::move(path))
    , segments_(std::move(segments))
{
    // total_ is the number of sample bytes across all segments, and so the largest offset seek
    // accepts.
    for (const auto& segment : segments_)
        total_ += segment.second;
}

void VocReader::open()
{
    openByPath();
    seek(0);
}

// Offsets count sample bytes, not file bytes. With segments (100, 50) and (300, 20), seek(60)
// selects the second segment with segmentStart_ 50, so the next read starts at file offset 310.
// seek(total_) leaves segment_ past the end, and read then returns 0.
bool VocReader::seek(int64_t offset)
{
    if (offset < 0 || offset > total_)
        return false;
    position_ = offset;
    segment_ = 0;
    segmentStart_ = 0;
    while (segment_ < segments_.size() && segmentStart_ + segments_[segment_].second <= offset) {
        segmentStart_ += segments_[segment_].second;
        ++segment_;
    }
    return true;
}

int64_t VocReader::read(void* buffer, int64_t bytes)
{
    if (!file_.isOpen())
        throw Oerr::Exception(Oerr::InterfaceNotAvailable);
    auto* out = static_cast<uint8_t*>(buffer);
    int64_t done = 0;
    while (done < bytes && segment_ < segments_.size()) {
        const auto& [start, length] = segments_[segment_];
        const int64_t within = position_ - segmentStart_;
        // A read may span segments. Each pass takes at most what is left of the current segment.
        const int64_t take = std::min(bytes - done, length - within);
        const int64_t got = take > 0 ? file_.readAt(out + done, take, start + within) : 0;
        done += got;
        position_ += got;
        // A short file read ends the call, returning the bytes read so far.
        if (got < take)
            break;
        // Once the current segment is used up, the next pass reads from the following segment's
        // file offset.
        if (position_ - segmentStart_ >= length) {
            segmentStart_ += length;
            ++segment_;
        }
    }
    return done;
}

// ---- VocWriter

VocWriter::VocWriter(File& file, int64_t sizeOffset, int64_t headBytes)
    : file_(file)
    , sizeOffset_(sizeOffset)
    , blockBytes_(headBytes)
{
}

// put24le keeps only the low 24 bits, so blockBytes_ must stay below 2^24 for the size to be
// right.
void VocWriter::patchSize()
{
    uint8_t size[3];
    put24le(size, static_cast<uint32_t>(blockBytes_));
    file_.writeAt(size, 3, sizeOffset_);
}

int64_t VocWriter::write(const void* buffer, int64_t bytes)
{
    const auto* in = static_cast<const uint8_t*>(buffer);
    for (int64_t done = 0; done < bytes;) {
        // A full block gets its final size, and a type 2 block (data continuation) is started with
        // a zero size for now. Its size field starts one byte after the type byte, so sizeOffset_
        // is taken before those 4 bytes are written.
        if (blockBytes_ == blockLimit) {
            patchSize();
            const uint8_t continuation[4] = { 2, 0, 0, 0 };
            sizeOffset_ = file_.seek(0, File::Origin::Current) + 1;
            file_.write(continuation, 4);
            blockBytes_ = 0;
        }
        const int64_t take = std::min(bytes - done, blockLimit - blockBytes_);
        file_.write(in + done, take);
        blockBytes_ += take;
        done += take;
    }
    // Reports all bytes as written; the counting assumes each file_.write took the whole span.
    return bytes;
}

void VocWriter::close()
{
    // A second close must not write a second terminator after the first.
    if (closed_)
        return;
    closed_ = true;
    patchSize();
    const uint8_t terminator = 0;
    file_.write(&terminator, 1);
}

// ---- Voc

const TypeFormat::Rules Voc::rules { "Sound Blaster", "voc", 2, 192000, bitRate, describe, nullptr, 1000 };

bool Voc::probe(const std::string&, const uint8_t* bytes, int count, const std::string&)
{
    // Only the 20 magic bytes are checked here; openFile also checks the version against its check
    // value.
    return count >= 27 && std::memcmp(bytes, magic, 20) == 0;
}

Oap::FormatList* Voc::Formats()
{
    auto* list = new OwnedFormatList;
    constexpr int flags = Oap::AnyRate | Oap::Beyond4GB;
    // Every entry has rate 0 with AnyRate, and the Pcm16 entries (stereo and mono) are marked as
    // the default.
    for (int codec : { Pcm8, Pcm16, MuLaw, ALaw })
        for (int channels : { 2, 1 })
            list->add(new TypeFormat(
                rules, codec, 8 * sampleBytes(codec), channels, 0, flags | (codec == Pcm16 ? Oap::DefaultFormat : 0)));
    return list;
}

Oap::Format* Voc::CurrentFormat()
{
    // The opened file's format has a fixed rate. The list entries carry AnyRate, so Matches still
    // pairs it with the entry of the same codec and channels.
    if (decoder_)
        return new TypeFormat(rules, codec_, 8 * sampleBytes(codec_), channels_, rate_, Oap::Beyond4GB);
    return new TypeFormat(rules, Pcm16, 16, 2, 44100, Oap::AnyRate | Oap::Beyond4GB);
}

void Voc::openFile(const std::string& path, Oap::Format*)
{
    File file;
    if (!file.openForReading(path))
        throw Oerr::Exception(Oerr::CannotOpen);
    const int64_t fileSize = file.size();
    uint8_t header[headerBytes] = {};
    if (file.readAt(header, headerBytes, 0) != headerBytes || std::memcmp(header, magic, 20) != 0)
        throw Oerr::Exception(Oerr::TypeNotSupported);
    const uint32_t version = get16le(header + 22);
    // The header stores 0x1233 minus the version as a check value. Version 0x010A must come with
    // 0x1129, and 0x0114 with 0x111F.
    if (get16le(header + 24) != ((0x1233 - version) & 0xFFFF))
        throw Oerr::Exception(Oerr::Corrupt);

    std::vector<std::pair<int64_t, int64_t>> segments;
    int64_t sampleData = 0;
    bool fixed = false; // rate, channels and codec set by a block
    int rate = 0;
    int channels = 0;
    int codec = 0;
    // A block 8 gives the next block 1 its rate and channels.
    bool extended = false;
    int extendedRate = 0;
    int extendedChannels = 0;
    int extendedCodec = 0;
    // The first data-bearing block fixes the format. Any later block that disagrees makes the file
    // IncompatibleStreams instead of being mixed in.
    auto settle = [&](int blockRate, int blockChannels, int blockCodec) {
        if (!fixed) {
            fixed = true;
            rate = blockRate;
            channels = blockChannels;
            codec = blockCodec;
        } else if (rate != blockRate || channels != blockChannels || codec != blockCodec) {
            throw Oerr::Exception(Oerr::IncompatibleStreams);
        }
    };
    // Zero-length data (a block 8 with no samples, an empty block 2) adds no segment.
    auto addData = [&](int64_t start, int64_t length) {
        if (length > 0) {
            segments.emplace_back(start, length);
            sampleData += length;
        }
    };
    // Bytes 20 and 21 of the header give the offset of the first block, so the walk doesn't assume
    // 26.
    int64_t position = get16le(header + 20);
    // Each block has a 4-byte head (type and 24-bit size), so fewer than 4 remaining bytes end the
    // walk.
    while (fileSize - position >= 4) {
        uint8_t block[16] = {};
        // Near the end of the file only the remaining bytes are read. The rest of block stays zero
        // and reads as zero fields.
        file.readAt(block, std::min<int64_t>(16, fileSize - position), position);
        const int type = block[0];
        if (type == 0)
            break;
        const int64_t size = get24le(block + 1);
        const int64_t body = position + 4;
        // Some writers count a block's size short, leaving a few bytes of
        // samples behind it where the next block should be: after sound data,
        // a block that cannot be ends the walk, as it does in other readers.
        const bool stray = size > fileSize - body || type > 19;
        // Before any sample data, the same block isn't skipped: an oversized block throws Corrupt
        // just below, and a type above 19 throws in the default case.
        if (stray && sampleData > 0)
            break;
        if (size > fileSize - body)
            throw Oerr::Exception(Oerr::Corrupt);
        const uint8_t* fields = block + 4;
        switch (type) {
        case 1: {
            if (size < 2)
                throw Oerr::Exception(Oerr::Corrupt);
            if (fields[1] != 0)
                throw Oerr::Exception(Oerr::FormatNotSupported);
            if (extended) {
                settle(extendedRate, extendedChannels, extendedCodec);
                extended = false;
            } else {
                // Block 1 carries only 8-bit data, with a time constant in fields[0]. A value of
                // 131 gives 1000000 / 125 = 8000 Hz. After a block 8, its own time constant is
                // ignored.
                settle(1000000 / (256 - fields[0]), 1, Pcm8);
            }
            addData(body + 2, size - 2);
            break;
        }
        case 2:
            // Continuation data takes the format of the blocks before it.
            addData(body, size);
            break;
        case 8: {
            if (size < 4)
                throw Oerr::Exception(Oerr::Corrupt);
            const int mode = fields[3];
            if (mode > 1)
                throw Oerr::Exception(Oerr::FormatNotSupported);
            // The 16-bit constant encodes the rate of all channels together, so stereo divides it
            // by 2. A constant of 65536 - 5805 gives 256000000 / 5805 / 2 ≈ 22049.96, which rounds
            // to 22050 Hz.
            const double blockRate = 256000000.0 / (65536 - get16le(fields)) / (mode + 1);
            extended = true;
            extendedRate = static_cast<int>(std::lround(blockRate));
            extendedChannels = mode + 1;
            extendedCodec = fields[2];
            addData(body + 4, size - 4);
            break;
        }
        case 9: {
            if (size < 12)
                throw Oerr::Exception(Oerr::Corrupt);
            const uint32_t blockRate = get32le(fields);
            if (fields[5] > 2)
                throw Oerr::Exception(Oerr::Corrupt);
            // fields[4] (bits per sample) is not read. The codec alone decides the sample size.
            // The rate is clamped to int's range, and the range check after the walk then refuses
            // it.
            settle(static_cast<int>(std::min<uint32_t>(blockRate, 0x7FFFFFFF)), fields[5], get16le(fields + 6));
            addData(body + 12, size - 12);
            break;
        }
        // The other block types up to 19 are passed over by their size without adding data.
        default:
            if (type > 19)
                throw Oerr::Exception(Oerr::Corrupt);
            break;
        }
        position = body + size;
    }
    // A block 8 with no block 1 after it still supplies the format.
    if (!fixed && extended)
        settle(extendedRate, extendedChannels, extendedCodec);
    if (rate < 1000 || rate > 192000 || channels < 1 || channels > 2)
        throw Oerr::Exception(Oerr::Corrupt);
    std::unique_ptr<CodecReader> reader = std::make_unique<VocReader>(path, std::move(segments));
    switch (codec) {
    case Pcm8:
        decoder_ = std::make_unique<BasicDecoder<unsigned char>>(std::move(reader), channels);
        break;
    case Pcm16:
        decoder_ = std::make_unique<BasicDecoder<short>>(std::move(reader), channels);
        break;
    case ALaw:
        decoder_ = std::make_unique<BasicDecoderFn<unsigned char>>(std::move(reader), channels, Law::aLawDecode);
        break;
    case MuLaw:
        decoder_ = std::make_unique<BasicDecoderFn<unsigned char>>(std::move(reader), channels, Law::muLawDecode);
        break;
    default:
        throw Oerr::Exception(Oerr::FormatNotSupported);
    }
    // Trailing bytes that don't make a whole frame are left out of the length. For example, 1001
    // bytes of Pcm16 stereo gives 250 frames.
    length_ = sampleData / (channels * sampleBytes(codec));
    if (length_ == 0)
        throw Oerr::Exception(Oerr::NoAudio);
    codec_ = codec;
    channels_ = channels;
    rate_ = rate;
}

void Voc::createFile(const std::string& path, Oap::Format* format)
{
    TypeFormat* ours = TypeFormat::of(format, rules);
    if (!ours)
        throw Oerr::Exception(Oerr::FormatNotSupported);
    TypeFormat::checkRate(*ours);
    const int codec = ours->code();
    const int channels = ours->channels();
    const int rate = ours->rate();
    if (codec != Pcm8 && codec != Pcm16 && codec != ALaw && codec != MuLaw)
        throw Oerr::Exception(Oerr::FormatNotSupported);
    openOutput(path);
    output_.raiseErrors(true);
    // Block 1 can only hold mono 8-bit PCM, and only at a rate whose time constant gives the same
    // rate back. Every other format is written with block 9 and version 0x0114.
    const bool simple = codec == Pcm8 && channels == 1 && rate <= 23000 && timeConstantHolds(rate);
    const uint32_t version = simple ? 0x010A : 0x0114;
    // The header is 26 bytes plus a 4-byte block head plus the block's fields. That is 2 field
    // bytes for block 1 (time constant and codec 0), or 12 for block 9, of which the last 4 stay
    // zero.
    std::vector<uint8_t> header(headerBytes + (simple ? 6 : 16), 0);
    std::memcpy(header.data(), magic, 20);
    put16le(header.data() + 20, headerBytes);
    put16le(header.data() + 22, version);
    put16le(header.data() + 24, (0x1233 - version) & 0xFFFF);
    uint8_t* block = header.data() + headerBytes;
    int64_t headBytes = 0;
    if (simple) {
        block[0] = 1;
        // For 8000 Hz the divisor is 125, so 131 is stored, which openFile reads back as 1000000 /
        // (256 - 131) = 8000.
        block[4] = static_cast<uint8_t>(256 - 1000000 / rate);
        block[5] = 0;
        headBytes = 2;
    } else {
        block[0] = 9;
        put32le(block + 4, static_cast<uint32_t>(rate));
        block[8] = static_cast<uint8_t>(8 * sampleBytes(codec));
        block[9] = static_cast<uint8_t>(channels);
        put16le(block + 10, static_cast<uint32_t>(codec));
        headBytes = 12;
    }
    output_.write(header.data(), static_cast<int64_t>(header.size()));
    // The first block's size field is at byte 27, just after its type byte at 26. The writer
    // starts counting from the field bytes, so the patched size covers them as well as the
    // samples.
    auto writer = std::make_unique<VocWriter>(output_, headerBytes + 1, headBytes);
    switch (codec) {
    case Pcm8:
        encoder_ = std::make_unique<BasicEncoder<unsigned char>>(std::move(writer), channels);
        break;
    case Pcm16:
        encoder_ = std::make_unique<BasicEncoder<short>>(std::move(writer), channels);
        break;
    case ALaw:
        encoder_ = std::make_unique<BasicEncoderFn<unsigned char>>(std::move(writer), channels, Law::aLawEncode);
        break;
    // By this point the codec can only be MuLaw, because the earlier check allowed just four
    // codecs.
    default:
        encoder_ = std::make_unique<BasicEncoderFn<unsigned char>>(std::move(writer), channels, Law::muLawEncode);
        break;
    }
}
