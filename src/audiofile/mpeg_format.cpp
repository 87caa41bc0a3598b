/*
 * Holds the Layer III tables and the code that turns header bytes into an MpegFormat.
 * parseMpegHeader reads one 4-byte frame header into rate, bit rate, mode and frame length.
 * scanMpegFrames walks a byte block with it, jumping frame to frame and folding the chain into a
 * format, while id3v2TagSize measures a leading tag so callers can find where frames begin.
 * MpegFormat's members check settings, describe and compare formats, and save or load them as
 * eight little-endian 32-bit integers. makeMpegFormatList enumerates every version, rate, bit rate
 * and mode the type writes.
 */
#include "audiofile/mpeg_format.h"

#include "audiofile/byte_fields.h"
#include "audiofile/format_list.h"

#include <algorithm>
#include <cstring>

using namespace ByteFields;

namespace {

// kbit/s per header index; index 0 and 15 give 0 and are refused by the parser.
constexpr int mpeg1BitRates[16] = { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0 };
constexpr int mpeg2BitRates[16] = { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0 };
constexpr int baseRates[3] = { 44100, 48000, 32000 };
constexpr const char* modeNames[4] = { "stereo", "joint stereo", "dual channel", "mono" };

int divisorOf(MpegVersion version)
{
    // Rates per version: 44100 is MPEG-1, 22050 MPEG-2, 11025 MPEG-2.5.
    return version == MpegVersion::Mpeg1 ? 1 : version == MpegVersion::Mpeg2 ? 2 : 4;
}

void putInt(Obase::ConfigWrite& stream, bool& ok, int32_t value)
{
    uint8_t bytes[4];
    put32le(bytes, static_cast<uint32_t>(value));
    // ok is sticky: after one failed write the short-circuit skips the rest.
    ok = ok && stream.writeData(bytes, 4);
}

int32_t getInt(Obase::ConfigRead& stream)
{
    uint8_t bytes[4];
    if (!stream.readData(bytes, 4))
        throw Obase::ConfigException();
    return static_cast<int32_t>(get32le(bytes));
}

} // namespace

MpegVersion mpegVersionForRate(int rate)
{
    // E.g. 32000 is MPEG-1, 16000 and 22050 MPEG-2, 11025 MPEG-2.5.
    return rate >= 32000 ? MpegVersion::Mpeg1 : rate < 16000 ? MpegVersion::Mpeg25 : MpegVersion::Mpeg2;
}

int mpegBitRate(MpegVersion version, int index)
{
    if (index < 0 || index > 15)
        return 0;
    // Index 9 is 128000 for MPEG-1 and 80000 for MPEG-2 and 2.5.
    return 1000 * (version == MpegVersion::Mpeg1 ? mpeg1BitRates[index] : mpeg2BitRates[index]);
}

// Two channels are always joint stereo, even on a format that was plain
// stereo or dual channel: the encoder chooses per frame how to code them.
int MpegFormat::SetChannels(int channels)
{
    if (channels == 1)
        mode = ChannelMode::Mono;
    else if (channels == 2)
        mode = ChannelMode::JointStereo;
    else
        return 18;
    return 0;
}

int MpegFormat::SetRate(int newRate)
{
    // Accepts the nine rates a base rate gives divided by 1, 2 or 4, e.g. 24000 as 48000 / 2.
    for (int base : baseRates)
        for (int divisor : { 1, 2, 4 })
            if (newRate == base / divisor) {
                rate = newRate;
                return 0;
            }
    return 18;
}

int MpegFormat::BitRate()
{
    // With VBR, the middle of minimum and maximum: 128000 and 320000 give 224000.
    return vbr() ? (bitRate + maxBitRate) / 2 : bitRate;
}

bool MpegFormat::Matches(Oap::Format* other)
{
    auto* mpeg = dynamic_cast<MpegFormat*>(other);
    if (!mpeg || std::strcmp(other->TypeName(), typeName) != 0)
        return false;
    // flags are not compared, so VBR and constant formats with equal fields match.
    return mpeg->bitRate == bitRate && mpeg->rate == rate && mpeg->mode == mode && mpeg->maxBitRate == maxBitRate
        && mpeg->headerFlags == headerFlags && mpeg->vbrQuality == vbrQuality;
}

const char* MpegFormat::Description()
{
    // kbit/s are truncated; a mode outside 0 to 3 gives no name.
    description_ = "Layer-3, " + std::to_string(rate) + " Hz, " + std::to_string(BitRate() / 1000) + " kbps, "
        + (static_cast<unsigned>(mode) < 4 ? modeNames[static_cast<int>(mode)] : "");
    if (vbr())
        description_ += ", VBR";
    return description_.c_str();
}

bool MpegFormat::write(Obase::ConfigWrite& stream) const
{
    bool ok = true;
    // The leading 1 is the record version; read() expects the fields in this same order.
    for (int value : { 1, rate, bitRate, maxBitRate, vbrQuality, flags, static_cast<int>(mode), headerFlags })
        putInt(stream, ok, value);
    return ok;
}

bool MpegFormat::read(Obase::ConfigRead& stream)
{
    if (getInt(stream) != 1)
        return false;
    int fields[7];
    for (int& field : fields)
        field = getInt(stream);
    rate = fields[0];
    bitRate = fields[1];
    maxBitRate = fields[2];
    vbrQuality = fields[3];
    flags = fields[4];
    // Stored modes are not range-checked here; Description() tolerates any value.
    mode = static_cast<ChannelMode>(fields[5]);
    headerFlags = fields[6];
    return true;
}

Oap::FormatList* makeMpegFormatList()
{
    auto* list = new OwnedFormatList;
    // 3 versions x 3 rates x 14 bit rates x 2 modes = 252 entries; rate index order 1, 0, 2 lists
    // 48000 before 44100 and 32000.
    for (MpegVersion version : { MpegVersion::Mpeg1, MpegVersion::Mpeg2, MpegVersion::Mpeg25 })
        for (int rateIndex : { 1, 0, 2 })
            for (int bitRateIndex = 1; bitRateIndex <= 14; ++bitRateIndex)
                for (MpegFormat::ChannelMode mode :
                    { MpegFormat::ChannelMode::Stereo, MpegFormat::ChannelMode::Mono }) {
                    auto* format = new MpegFormat;
                    format->rate = baseRates[rateIndex] / divisorOf(version);
                    format->bitRate = format->maxBitRate = mpegBitRate(version, bitRateIndex);
                    format->mode = mode;
                    // Only MPEG-1 reaches 44100 Hz, and both its stereo and mono entries at 128
                    // kbit/s are marked.
                    if (format->rate == 44100 && format->bitRate == 128000)
                        format->flags |= Oap::DefaultFormat;
                    list->add(format);
                }
    return list;
}

bool parseMpegHeader(const uint8_t* bytes, MpegFrameHeader& header)
{
    // The first 11 bits are the frame sync.
    if (bytes[0] != 0xFF || (bytes[1] & 0xE0) != 0xE0)
        return false;
    int versionBits = (bytes[1] >> 3) & 3;
    int layer = (bytes[1] >> 1) & 3;
    int bitRateIndex = bytes[2] >> 4;
    int rateIndex = (bytes[2] >> 2) & 3;
    // Version 1 is reserved: no stream has it, and its rates are undefined.
    if (versionBits == 1 || layer != 1 || bitRateIndex < 1 || bitRateIndex > 14 || rateIndex > 2)
        return false;
    MpegVersion version = versionBits == 3 ? MpegVersion::Mpeg1
        : versionBits == 2                 ? MpegVersion::Mpeg2
                                           : MpegVersion::Mpeg25;
    header.rate = baseRates[rateIndex] / divisorOf(version);
    header.bitRate = mpegBitRate(version, bitRateIndex);
    header.mode = static_cast<MpegFormat::ChannelMode>(bytes[3] >> 6);
    header.padding = (bytes[2] & 2) != 0;
    int slots = version == MpegVersion::Mpeg1 ? 144 : 72;
    // E.g. MPEG-1 at 128000 and 44100: 144 * 128000 / 44100 = 417, or 418 padded.
    header.length = static_cast<int>(int64_t { slots } * header.bitRate / header.rate) + (header.padding ? 1 : 0);
    return true;
}

int64_t id3v2TagSize(const uint8_t* bytes, size_t count)
{
    // Version or revision bytes of 0xFF are refused as not a tag.
    if (count < 10 || std::memcmp(bytes, "ID3", 3) != 0 || bytes[3] == 0xFF || bytes[4] == 0xFF)
        return 0;
    int64_t size = 0;
    for (int i = 6; i < 10; ++i) {
        if (bytes[i] & 0x80)
            return 0;
        // Syncsafe: 7 bits per byte, e.g. 00 00 02 01 is 2 << 7 | 1 = 257, so 267 with the header.
        size = size << 7 | bytes[i];
    }
    bool footer = bytes[3] >= 4 && (bytes[5] & 0x10);
    return size + 10 + (footer ? 10 : 0);
}

int scanMpegFrames(const uint8_t* bytes, size_t count, MpegFormat& format, int wanted)
{
    if (count < 4)
        return 0;
    size_t position = 0;
    if (count >= 20 && isId(bytes, "RIFF") && isId(bytes + 8, "WAVE") && isId(bytes + 12, "fmt ")) {
        // The fmt chunk's size at offset 16 is skipped: a 16-byte chunk puts the scan at 36.
        uint64_t start = 20 + uint64_t { get32le(bytes + 16) };
        if (start + 4 > count)
            return 0;
        position = static_cast<size_t>(start);
    } else if (count >= 12 && isId(bytes, "RIFF") && isId(bytes + 8, "WAVE")) {
        position = 12;
    } else if (count >= 8 && isId(bytes, "RIFF")) {
        position = 8;
    }

    int chain = 0;
    int changes = 0;
    int previousBitRate = 0;
    MpegFrameHeader header;
    // A byte that starts no header is skipped alone; a valid header with another rate or mode
    // starts a new chain.
    while (position + 4 <= count) {
        if (!parseMpegHeader(bytes + position, header)) {
            ++position;
            continue;
        }
        if (chain > 0 && header.rate == format.rate && header.mode == format.mode) {
            ++chain;
            // Bit rate changes accumulate along the chain; the fifth sets the VBR bit.
            if (header.bitRate != previousBitRate && ++changes > 4)
                format.flags |= MpegFormat::Vbr;
            if (header.bitRate > format.bitRate)
                format.bitRate = format.maxBitRate = header.bitRate;
        } else {
            // A chain shorter than four frames was noise, so its changes are discarded.
            if (chain < 4)
                changes = 0;
            chain = 1;
            format.rate = header.rate;
            format.bitRate = format.maxBitRate = header.bitRate;
            format.mode = header.mode;
            if (changes <= 4)
                format.flags &= ~MpegFormat::Vbr;
        }
        previousBitRate = header.bitRate;
        if (wanted > 0 && chain >= wanted)
            return chain;
        // Frames are followed by length, not searched byte by byte.
        size_t next = position + static_cast<size_t>(header.length);
        // A padded frame whose next header starts one byte early.
        if (header.padding && next + 1 <= count && next >= 1 && bytes[next - 1] == 0xFF && (bytes[next] & 0xE0) == 0xE0)
            --next;
        position = next;
    }
    // With wanted unset, the length of the last chain seen.
    return wanted > 0 ? 0 : chain;
}
