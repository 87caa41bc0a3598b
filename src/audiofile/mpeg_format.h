#pragma once

#include "ostrevan/audio_file.h"
#include "ostrevan/config_stream.h"

#include <cstddef>
#include <cstdint>
#include <string>

// One MPEG Layer III stream layout: rate, bit rate (the minimum with VBR)
// and maximum, VBR quality, channel mode and the header's flag bits.
class MpegFormat final : public Oap::Format {
public:
    // The header's two channel mode bits, as the stored options keep them.
    enum class ChannelMode : int { Stereo = 0, JointStereo = 1, DualChannel = 2, Mono = 3 };
    // Besides the format flags: the stream's bit rate varies.
    static constexpr int Vbr = 2;
    static constexpr int defaultFlags = Oap::DecodeWhole | Oap::Beyond4GB | Oap::InexactLength;
    enum HeaderFlag : int { Private = 1, Crc = 2, Copyright = 4, Original = 8 };

    int SetChannels(int channels) override;
    int SetRate(int rate) override;
    int Reserved(int) override { return 18; }
    int Flags() override { return flags; }
    int Channels() override { return mode == ChannelMode::Mono ? 1 : 2; }
    int Rate() override { return rate; }
    int BitRate() override;
    bool Matches(Oap::Format* other) override;
    Oap::Format* Clone() override { return new MpegFormat(*this); }
    const char* TypeName() override { return typeName; }
    const char* Description() override;
    const char* Extension() override { return "mp3"; }

    bool vbr() const { return (flags & Vbr) != 0; }

    // The stored options: version 1, then the seven fields. Reading refuses
    // another version; a record cut short raises Obase::ConfigException.
    bool write(Obase::ConfigWrite& stream) const;
    bool read(Obase::ConfigRead& stream);

    static constexpr const char* typeName = "MPEG Audio";

    int rate = 44100;
    int bitRate = 128000;
    int maxBitRate = 128000;
    int vbrQuality = 0;
    int flags = defaultFlags;
    ChannelMode mode = ChannelMode::Stereo;
    int headerFlags = Original;

private:
    std::string description_;
};

// The 252 formats the type writes: for each version, rate and bit rate, a
// stereo and a mono entry; 44100 Hz at 128 kbit/s is the default.
Oap::FormatList* makeMpegFormatList();

// The rates a version offers and its bit rates (index 1 to 14 of the
// header's table; 0 at index 0 and 15).
enum class MpegVersion { Mpeg1, Mpeg2, Mpeg25 };
MpegVersion mpegVersionForRate(int rate);
int mpegBitRate(MpegVersion version, int index);

// A frame header as the stream holds it (4 bytes, most significant first).
struct MpegFrameHeader {
    int rate = 0;
    int bitRate = 0;
    MpegFormat::ChannelMode mode = MpegFormat::ChannelMode::Stereo;
    int length = 0; // bytes, header included
    bool padding = false;
};
// Only Layer III with a bit rate index 1 to 14, a rate index 0 to 2 and a
// version that is not the reserved one.
bool parseMpegHeader(const uint8_t* bytes, MpegFrameHeader& header);

// The size of an ID3v2 tag at bytes (10-byte header, syncsafe size, plus
// 10 with a footer), 0 when there is none.
int64_t id3v2TagSize(const uint8_t* bytes, size_t count);

// Looks for a chain of Layer III frames in bytes: a RIFF wrapper is
// skipped, and the format takes the chain's rate, mode and highest bit rate
// (with the VBR bit after more than four changes). The chain's length, or
// 0 when wanted > 0 and the bytes ran out before that many frames.
int scanMpegFrames(const uint8_t* bytes, size_t count, MpegFormat& format, int wanted);
