#pragma once

#include "ostrevan/audio_file.h"
#include "ostrevan/config_stream.h"

#include <string>

// The codecs of the FLAC, Ogg Vorbis and Opus types, each over the
// reference library its own tools use.
enum class XiphCodec : int { Flac, Vorbis, Opus };

// One format of those types: the codec, its one setting (FLAC's compression
// level, Vorbis's quality, Opus's bit rate in kb/s), FLAC's sample size,
// channels and rate. The same record is the type's stored settings.
class XiphFormat final : public Oap::Format {
public:
    // A FLAC file that was opened tells its level nowhere.
    static constexpr int unknownLevel = -1;
    static constexpr int defaultFlacLevel = 5;
    static constexpr int defaultVorbisQuality = 5;
    static constexpr int defaultOpusKbps = 96;
    // What each codec's setting may be.
    struct SettingRange {
        int lowest;
        int highest;
    };
    static SettingRange settingRange(XiphCodec codec);
    // The rate Opus streams are always coded at.
    static constexpr int opusRate = 48000;

    explicit XiphFormat(XiphCodec codec);

    int SetChannels(int channels) override;
    int SetRate(int rate) override;
    int Reserved(int) override { return 18; }
    int Flags() override { return flags; }
    int Channels() override { return channels; }
    int Rate() override { return rate; }
    int BitRate() override;
    bool Matches(Oap::Format* other) override;
    Oap::Format* Clone() override;
    const char* TypeName() override { return typeNameOf(codec); }
    const char* Description() override;
    const char* Extension() override;

    static const char* typeNameOf(XiphCodec codec);

    // The stored settings: version 1, the setting, then the sample size.
    // Reading refuses another version or a value out of range; a record cut
    // short raises Obase::ConfigException.
    bool write(Obase::ConfigWrite& stream) const;
    bool read(Obase::ConfigRead& stream);
    // Sets the setting from its command line form ("level=8", "quality=3",
    // "bitrate=128"); false for another name or a value out of range.
    bool setOption(const std::string& option);

    XiphCodec codec;
    int setting;
    int bits = 16; // FLAC only
    int channels = 2;
    int rate = 0; // 0 in the lists: the sound's own
    int flags;

private:
    std::string description_;
};

// The formats a type offers in Save As: FLAC's 8, 16 and 24-bit, Vorbis's
// qualities and Opus's bit rates, each stereo then mono, all at the given
// setting where the entry does not fix it.
Oap::FormatList* makeXiphFormatList(const XiphFormat& settings);
