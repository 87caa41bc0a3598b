/*
 * Reads and writes two mono sample formats through AudioBase. For MIDI sample dumps, openFile
 * checks the 21-byte dump header, turns its sample period into a rate and trims the length to the
 * whole packets present. SdsDecoder then unpacks each packet's 7-bit groups into floats. On
 * saving, createFile writes a zeroed header, SdsEncoder streams packets, and finishFile rewrites
 * the header at offset 0 once written_ is known. Sample Vision files decode their 16-bit samples
 * with the basic codecs and keep their rate in a trailer after the samples. finishFile appends
 * that trailer and then rewrites the header. For both formats, a sample count the file cannot hold
 * asks the user, and a refusal becomes Corrupt.
 */
#include "audiofile/sample_dump.h"

#include "audiofile/byte_fields.h"
#include "audiofile/codecs/block_decoder.h"
#include "audiofile/codecs/plain_codecs.h"
#include "audiofile/codecs/sequential.h"
#include "audiofile/format_list.h"
#include "base/errors.h"
#include "base/sample_scale.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace ByteFields;

namespace {

constexpr const char* askSize = "Internal file size is incorrect.  The file may be corrupt.\n\nOpen anyway?";
constexpr int headerBytes = 21;
// Each packet has 5 leading bytes, 120 data bytes, a checksum and 0xF7.
constexpr int packetBytes = 127;
constexpr int packetData = 120;

int groupsOf(int bits)
{
    // Rounds up to whole 7-bit groups: 12 bits take 2, 16 take 3, 24 take 4.
    return (bits + 6) / 7;
}

uint32_t get21(const uint8_t* p)
{
    // Three 7-bit bytes, least significant first, make a 21-bit value; each byte's top bit is
    // ignored.
    return static_cast<uint32_t>(p[0] & 0x7F) | static_cast<uint32_t>(p[1] & 0x7F) << 7
        | static_cast<uint32_t>(p[2] & 0x7F) << 14;
}

void put21(uint8_t* p, uint32_t value)
{
    // Bits above the 21 that three groups hold are dropped.
    for (int i = 0; i < 3; ++i)
        p[i] = static_cast<uint8_t>(value >> (7 * i) & 0x7F);
}

int64_t bitRate(const TypeFormat& format)
{
    // Counts 8 bits for each group byte, without packet overhead; 16-bit audio at 44100 gives
    // 1,058,400.
    return int64_t { format.rate() } * 8 * groupsOf(format.bits());
}

std::string describe(const TypeFormat& format)
{
    return "PCM unsigned " + std::to_string(format.bits()) + " bit";
}

class SdsDecoder final : public BlockDecoder {
public:
    SdsDecoder(std::unique_ptr<CodecReader> reader, int groups, int64_t total)
        : BlockDecoder(std::move(reader), 1, codecBufferBytes, packetData / groups, packetBytes)
        , groups_(groups)
        , total_(total)
    {
    }

    int read(float* buffer, int frames) override
    {
        // Reads are capped at the frames left before total_, so the zero fill at the end of the
        // last packet is never returned. At position 90 of 100, asking for 64 returns at most 10.
        return BlockDecoder::read(buffer, static_cast<int>(std::clamp<int64_t>(total_ - position_, 0, frames)));
    }

protected:
    void convert(const uint8_t* input, float* output, int& inputBytes, int& outputBytes, bool) override
    {
        const int perPacket = framesPerBlock_;
        // Only whole packets convert, limited by the input bytes and by output room at 4 bytes per
        // float.
        const int packets = std::min(inputBytes / packetBytes, outputBytes / (perPacket * 4));
        const int shift = 64 - 7 * groups_;
        float* out = output;
        for (int packet = 0; packet < packets; ++packet) {
            // Skips the 5 leading packet bytes to reach the groups.
            const uint8_t* data = input + packet * packetBytes + 5;
            for (int i = 0; i < perPacket; ++i) {
                uint64_t value = 0;
                for (int g = 0; g < groups_; ++g)
                    value = value << 7 | (data[i * groups_ + g] & 0x7F);
                // The shift left-aligns the 7 * groups bits at bit 63, and the top 32 are kept.
                // For 16 bits in 3 groups the shift is 43, and the unsigned value then loses 2^31
                // to become signed. Groups past 32 bits lose their low bits.
                const auto aligned = static_cast<uint32_t>((value << shift) >> 32);
                *out++ = SampleScale::fromSigned32(static_cast<int32_t>(aligned - 0x80000000u));
            }
        }
        // Reports only what was consumed and produced; a partial packet stays in the input for the
        // next call.
        inputBytes = packets * packetBytes;
        outputBytes = packets * perPacket * 4;
    }

private:
    int groups_;
    int64_t total_;
};

class SdsEncoder final : public SequentialEncoder {
public:
    SdsEncoder(std::unique_ptr<CodecWriter> writer, int bits)
        : SequentialEncoder(std::move(writer), 1)
        , bits_(bits)
        , groups_(groupsOf(bits))
    {
    }

protected:
    void convert(const float* input, uint8_t* output, int& inputBytes, int& outputBytes, bool last) override
    {
        // 16-bit samples use 3 groups, so 40 go in each packet.
        const int perPacket = packetData / groups_;
        int samples = inputBytes / 4;
        int used = 0;
        int produced = 0;
        // Only full packets are written until the last call; then the remaining samples fill one
        // more packet whose tail stays zero.
        while (outputBytes - produced >= packetBytes && (samples - used >= perPacket || (last && samples > used))) {
            uint8_t* packet = output + produced;
            std::memset(packet, 0, packetBytes);
            packet[0] = 0xF0;
            packet[1] = 0x7E;
            packet[2] = channel_;
            // Data packets carry 0x02 here; the dump header that probe and openFile check carries
            // 0x01.
            packet[3] = 0x02;
            // The packet number wraps every 128 packets.
            packet[4] = static_cast<uint8_t>(number_++ & 0x7F);
            const int count = std::min(perPacket, samples - used);
            uint8_t* data = packet + 5;
            for (int i = 0; i < count; ++i) {
                // Keeps the top bits of the offset-binary sample, then left-aligns them in the
                // groups. For 16 bits that is a shift right by 16 and left by 5, matching the
                // decoder's alignment.
                const uint64_t top = offsetBinary(input[used + i]) >> (32 - std::min(bits_, 32));
                const uint64_t groups = top << (7 * groups_ - std::min(bits_, 32));
                for (int g = 0; g < groups_; ++g)
                    data[i * groups_ + g] = static_cast<uint8_t>(groups >> (7 * (groups_ - 1 - g)) & 0x7F);
            }
            uint8_t sum = 0;
            // The checksum XORs bytes 1 to 124, leaving out the leading 0xF0, masked to 7 bits.
            for (int i = 1; i < 5 + packetData; ++i)
                sum ^= packet[i];
            packet[5 + packetData] = sum & 0x7F;
            packet[6 + packetData] = 0xF7;
            used += count;
            produced += packetBytes;
        }
        // Samples not yet packed are left unconsumed.
        inputBytes = used * 4;
        outputBytes = produced;
    }

private:
    // The 32-bit sample with its sign bit flipped: silence at 2^31.
    static uint32_t offsetBinary(float x)
    {
        // The addition wraps, so the lowest signed value maps to 0 and 0 maps to 2^31.
        return static_cast<uint32_t>(SampleScale::toSigned32(x)) + 0x80000000u;
    }

    int bits_;
    int groups_;
    uint8_t channel_ = 0;
    int number_ = 0;
};

constexpr char smpMagic[] = "SOUND SAMPLE DATA ";
constexpr int smpHeaderBytes = 116;
constexpr int smpTrailerBytes = 215;
// The rate's offset within the trailer.
constexpr int smpRateOffset = 203;

int64_t smpBitRate(const TypeFormat& format)
{
    return int64_t { format.rate() } * 16;
}

std::string smpDescribe(const TypeFormat&)
{
    return "PCM signed 16 bit";
}

} // namespace

// ---- SampleDump

const TypeFormat::Rules SampleDump::rules { "MIDI Instrument Sample", "sds", 1, 192000, bitRate, describe, nullptr,
    1000 };

bool SampleDump::probe(const std::string&, const uint8_t* bytes, int count, const std::string&)
{
    // Checks the same header bytes openFile requires; count > 20 makes byte 20 readable.
    return count > 20 && bytes[0] == 0xF0 && bytes[1] == 0x7E && bytes[3] == 0x01 && bytes[20] == 0xF7;
}

Oap::FormatList* SampleDump::Formats()
{
    auto* list = new OwnedFormatList;
    // Four depths are offered, with 16 bits the default.
    for (int bits : { 12, 16, 20, 24 })
        list->add(new TypeFormat(rules, 0, bits, 1, 0, Oap::AnyRate | (bits == 16 ? Oap::DefaultFormat : 0)));
    return list;
}

Oap::Format* SampleDump::CurrentFormat()
{
    // Once a file is open its own depth and rate are reported; otherwise a 16-bit, 44100 Hz
    // default that takes any rate.
    if (decoder_)
        return new TypeFormat(rules, 0, bits_, 1, rate_, 0);
    return new TypeFormat(rules, 0, 16, 1, 44100, Oap::AnyRate);
}

void SampleDump::openFile(const std::string& path, Oap::Format*)
{
    File file;
    if (!file.openForReading(path))
        throw Oerr::Exception(Oerr::CannotOpen);
    const int64_t fileSize = file.size();
    uint8_t header[headerBytes] = {};
    if (file.readAt(header, headerBytes, 0) != headerBytes || header[0] != 0xF0 || header[1] != 0x7E
        || header[3] != 0x01 || header[20] != 0xF7)
        throw Oerr::Exception(Oerr::TypeNotSupported);
    const int bits = header[6];
    // A period in nanoseconds: 22676 gives 1e9 / 22676 = 44100.04, which rounds to 44100.
    const uint32_t period = get21(header + 7);
    if (period == 0)
        throw Oerr::Exception(Oerr::Corrupt);
    const double rate = std::trunc(1e9 / period + 0.5);
    const int groups = groupsOf(bits);
    // The upper limit sits just above 192000 so rounding of a period cannot reject a 192000 Hz
    // file. Depths over 56 bits or of 0 fall outside 1 to 8 groups.
    if (rate < 1000 || rate > 192100 || groups < 1 || groups > 8)
        throw Oerr::Exception(Oerr::Corrupt);
    const int perPacket = packetData / groups;
    int64_t length = get21(header + 10);
    // Only whole packets decode: a file cut inside its last packet is read up
    // to the packet before, so its length is what a reading gets.
    const int64_t available = (fileSize - headerBytes) / packetBytes * perPacket;
    if (available < length) {
        try {
            // A refusal throws, reported as Corrupt; acceptance trims the length to what the file
            // holds.
            askOrCancel(askSize);
        } catch (const Oerr::Exception&) {
            throw Oerr::Exception(Oerr::Corrupt);
        }
        length = available;
    }
    if (length <= 0)
        throw Oerr::Exception(Oerr::NoAudio);
    // The reader spans everything after the header; the decoder's total stops it at length.
    auto reader = std::make_unique<CodecFileReader>(path, headerBytes, fileSize - headerBytes);
    decoder_ = std::make_unique<SdsDecoder>(std::move(reader), groups, length);
    length_ = length;
    bits_ = bits;
    rate_ = static_cast<int>(rate);
}

void SampleDump::createFile(const std::string& path, Oap::Format* format)
{
    TypeFormat* ours = TypeFormat::of(format, rules);
    // Only depths from 8 to 28 bits are written.
    if (!ours || ours->bits() < 8 || ours->bits() > 28)
        throw Oerr::Exception(Oerr::FormatNotSupported);
    TypeFormat::checkRate(*ours);
    openOutput(path);
    output_.raiseErrors(true);
    uint8_t header[headerBytes] = {};
    // Placeholder for the header finishFile writes once the length is known.
    output_.write(header, headerBytes);
    writeBits_ = ours->bits();
    writeRate_ = ours->rate();
    encoder_ = std::make_unique<SdsEncoder>(std::make_unique<CodecFileWriter>(output_), writeBits_);
}

void SampleDump::finishFile()
{
    uint8_t header[headerBytes] = { 0xF0, 0x7E, 0, 0x01 };
    header[6] = static_cast<uint8_t>(writeBits_);
    // At 44100 the period is 22675.7, written as 22676. At 1000 Hz it is 1,000,000, under the
    // 2,097,152 that 21 bits hold.
    put21(header + 7, static_cast<uint32_t>(std::trunc(1e9 / writeRate_ + 0.5)));
    // Lengths beyond 21 bits are capped at the largest storable value.
    put21(header + 10, static_cast<uint32_t>(std::min<int64_t>(written_, 0x1FFFFF)));
    header[19] = 0x7F;
    header[20] = 0xF7;
    output_.writeAt(header, headerBytes, 0);
}

// ---- SampleVision

const TypeFormat::Rules SampleVision::rules { "Sample Vision", "smp", 1, 192000, smpBitRate, smpDescribe, nullptr,
    1000 };

bool SampleVision::probe(const std::string&, const uint8_t* bytes, int count, const std::string&)
{
    // Requires more than the 116-byte header as well as the 18-byte text at its start.
    return count >= 117 && std::memcmp(bytes, smpMagic, 18) == 0;
}

Oap::FormatList* SampleVision::Formats()
{
    auto* list = new OwnedFormatList;
    list->add(new TypeFormat(rules, 0, 16, 1, 0, Oap::AnyRate | Oap::DefaultFormat));
    return list;
}

Oap::Format* SampleVision::CurrentFormat()
{
    if (decoder_)
        return new TypeFormat(rules, 0, 16, 1, rate_, 0);
    return new TypeFormat(rules, 0, 16, 1, 44100, Oap::AnyRate);
}

void SampleVision::openFile(const std::string& path, Oap::Format*)
{
    File file;
    if (!file.openForReading(path))
        throw Oerr::Exception(Oerr::CannotOpen);
    const int64_t fileSize = file.size();
    uint8_t header[smpHeaderBytes] = {};
    if (file.readAt(header, smpHeaderBytes, 0) != smpHeaderBytes || std::memcmp(header, smpMagic, 18) != 0)
        throw Oerr::Exception(Oerr::TypeNotSupported);
    // The sample count at offset 112; each sample takes 2 bytes.
    int64_t count = get32le(header + 112);
    // Room is what lies between header and trailer; a file shorter than both makes it negative.
    const int64_t room = fileSize - smpHeaderBytes - smpTrailerBytes;
    if (room < 2 * count) {
        try {
            askOrCancel(askSize);
        } catch (const Oerr::Exception&) {
            throw Oerr::Exception(Oerr::Corrupt);
        }
        count = room / 2;
    }
    // A file too short for its header and trailer has no samples at all.
    if (count <= 0)
        throw Oerr::Exception(Oerr::NoAudio);
    uint8_t rate[4];
    // The trailer follows the samples, so its rate is found through the possibly trimmed count.
    // For 1000 samples that is 116 + 2000 + 203 = 2319.
    if (file.readAt(rate, 4, smpHeaderBytes + 2 * count + smpRateOffset) != 4)
        throw Oerr::Exception(Oerr::Corrupt);
    const uint32_t value = get32le(rate);
    if (value < 1000 || value > 192000)
        throw Oerr::Exception(Oerr::Corrupt);
    // The reader stops at the samples, so the trailer is never decoded as audio.
    auto reader = std::make_unique<CodecFileReader>(path, smpHeaderBytes, 2 * count);
    decoder_ = std::make_unique<BasicDecoder<short>>(std::move(reader), 1);
    length_ = count;
    rate_ = static_cast<int>(value);
}

void SampleVision::createFile(const std::string& path, Oap::Format* format)
{
    TypeFormat* ours = TypeFormat::of(format, rules);
    if (!ours)
        throw Oerr::Exception(Oerr::FormatNotSupported);
    TypeFormat::checkRate(*ours);
    openOutput(path);
    output_.raiseErrors(true);
    uint8_t header[smpHeaderBytes] = {};
    // Placeholder header, rewritten by finishFile.
    output_.write(header, smpHeaderBytes);
    writeRate_ = ours->rate();
    encoder_ = std::make_unique<BasicEncoder<short>>(std::make_unique<CodecFileWriter>(output_), 1);
}

void SampleVision::finishFile()
{
    uint8_t trailer[smpTrailerBytes] = {};
    // Eight 11-byte loop entries from offset 2, each starting with 0xFFFFFFFF.
    for (int loop = 0; loop < 8; ++loop)
        put32le(trailer + 2 + 11 * loop, 0xFFFFFFFF);
    for (int marker = 0; marker < 8; ++marker) {
        // Eight 14-byte markers from offset 90: a 10-byte name and a 4-byte 0xFFFFFFFF value. They
        // end at 202, just before the rate byte layout below.
        uint8_t* at = trailer + 90 + 14 * marker;
        std::memcpy(at, "Untitled  ", 10);
        put32le(at + 10, 0xFFFFFFFF);
    }
    trailer[202] = 60;
    put32le(trailer + smpRateOffset, static_cast<uint32_t>(writeRate_));
    put32le(trailer + 211, 0xFFFFFFFF);
    // Appended at the current end of the output, the place openFile looks for it past the sample
    // bytes.
    output_.write(trailer, smpTrailerBytes);

    uint8_t header[smpHeaderBytes];
    // Text fields not filled below stay blank-padded.
    std::memset(header, ' ', sizeof header);
    std::memcpy(header, smpMagic, 18);
    std::memcpy(header + 18, "2.1 ", 4);
    constexpr char comment[] = "These are the default comments for a SampleVision soundfile.";
    // At most 60 bytes are copied, without the terminating zero.
    std::memcpy(header + 22, comment, std::min<size_t>(60, sizeof comment - 1));
    std::memcpy(header + 82, "Untitled  ", 10);
    // Counts past 32 bits are capped at the largest stored value.
    put32le(header + 112, static_cast<uint32_t>(std::min<int64_t>(written_, 0xFFFFFFFF)));
    output_.writeAt(header, smpHeaderBytes, 0);
}
