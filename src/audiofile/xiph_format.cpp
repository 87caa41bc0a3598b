/*
 * Answers the host's format queries for the three Xiph codecs from one record of codec, setting,
 * sample size, channels, rate and flags. The same record is the type's stored settings: write and
 * read serialize it, setOption updates it from the command line, and makeXiphFormatList copies it
 * into the Save As entries.
 */
#include "audiofile/xiph_format.h"

#include "audiofile/byte_fields.h"
#include "audiofile/format_list.h"
#include <charconv>
#include <cstdio>
#include <cstring>

using namespace ByteFields;

namespace {

// Setting names on the command line, one per codec.
constexpr const char* optionNames[] = { "level", "quality", "bitrate" };

// The nominal stereo bit rates of Vorbis qualities -1 to 10 in kb/s, for
// the 4 GB estimate and the description only.
constexpr int vorbisStereoKbps[] = { 45, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 500 };

// Highest rates the libraries take.
constexpr int flacMaxRate = 655350;
constexpr int vorbisMinRate = 8000;
constexpr int vorbisMaxRate = 192000;

// Once ok is false, the && skips writeData, so after the first failed write nothing more is
// written and the failure sticks.
void putInt(Obase::ConfigWrite& stream, bool& ok, int32_t value)
{
    uint8_t bytes[4];
    put32le(bytes, static_cast<uint32_t>(value));
    ok = ok && stream.writeData(bytes, 4);
}

int32_t getInt(Obase::ConfigRead& stream)
{
    uint8_t bytes[4];
    if (!stream.readData(bytes, 4))
        throw Obase::ConfigException();
    return static_cast<int32_t>(get32le(bytes));
}

bool flacBits(int bits)
{
    return bits == 8 || bits == 16 || bits == 24;
}

} // namespace

XiphFormat::SettingRange XiphFormat::settingRange(XiphCodec codec)
{
    switch (codec) {
    case XiphCodec::Flac:
        return { 0, 8 };
    case XiphCodec::Vorbis:
        return { -1, 10 };
    case XiphCodec::Opus:
        return { 6, 510 };
    }
    return { 0, 0 };
}

// Opus starts at its fixed 48000 Hz without AnyRate; FLAC and Vorbis start at rate 0 with AnyRate,
// so they follow the sound's own rate.
XiphFormat::XiphFormat(XiphCodec codec)
    : codec(codec)
    , setting(codec == XiphCodec::Flac ? defaultFlacLevel
              : codec == XiphCodec::Vorbis ? defaultVorbisQuality
                                           : defaultOpusKbps)
    , rate(codec == XiphCodec::Opus ? opusRate : 0)
    , flags(Oap::Beyond4GB | (codec == XiphCodec::Opus ? 0 : Oap::AnyRate))
{
}

const char* XiphFormat::typeNameOf(XiphCodec codec)
{
    switch (codec) {
    case XiphCodec::Flac:
        return "FLAC";
    case XiphCodec::Vorbis:
        return "Ogg Vorbis";
    case XiphCodec::Opus:
        return "Opus";
    }
    return "";
}

const char* XiphFormat::Extension()
{
    switch (codec) {
    case XiphCodec::Flac:
        return "flac";
    case XiphCodec::Vorbis:
        return "ogg";
    case XiphCodec::Opus:
        return "opus";
    }
    return "";
}

int XiphFormat::SetChannels(int wanted)
{
    if (wanted != 1 && wanted != 2)
        return 18;
    channels = wanted;
    return 0;
}

int XiphFormat::SetRate(int wanted)
{
    // Setting the current positive rate again is accepted without the codec check, so a rate
    // already held is never refused.
    if (wanted == rate && wanted > 0)
        return 0;
    bool fits = codec == XiphCodec::Flac ? wanted >= 1 && wanted <= flacMaxRate
        : codec == XiphCodec::Vorbis     ? wanted >= vorbisMinRate && wanted <= vorbisMaxRate
                                         : wanted == opusRate;
    if (!fits)
        return 18;
    rate = wanted;
    return 0;
}

int XiphFormat::BitRate()
{
    switch (codec) {
    case XiphCodec::Flac:
        return rate * channels * bits;
    case XiphCodec::Vorbis: {
        // setting + 1 maps quality -1 to index 0, and a setting outside -1..10 falls back to index
        // 6, quality 5's 160 kb/s; quality 2 gives index 3, 96 kb/s.
        int kbps = vorbisStereoKbps[setting + 1 >= 0 && setting + 1 < 12 ? setting + 1 : 6];
        // Mono is estimated at 5/8 of stereo: quality 2 gives 96 * 5 / 8 = 60 kb/s, returned as
        // 60000.
        return (channels == 2 ? kbps : kbps * 5 / 8) * 1000;
    }
    case XiphCodec::Opus:
        return setting * 1000;
    }
    return 0;
}

bool XiphFormat::Matches(Oap::Format* other)
{
    auto* theirs = dynamic_cast<XiphFormat*>(other);
    if (!theirs || theirs->codec != codec || theirs->channels != channels)
        return false;
    if (codec == XiphCodec::Flac) {
        if (theirs->bits != bits)
            return false;
    }
    // An opened FLAC file has unknownLevel, so it matches a FLAC format of any level with the same
    // sample size and channels.
    bool settingsAlike = theirs->setting == setting
        || (codec == XiphCodec::Flac && (setting == unknownLevel || theirs->setting == unknownLevel));
    // AnyRate on either side waives the rate comparison; two Opus formats, which lack it, must be
    // at the same rate.
    return settingsAlike && (((flags | theirs->flags) & Oap::AnyRate) || theirs->rate == rate);
}

Oap::Format* XiphFormat::Clone()
{
    auto* copy = new XiphFormat(*this);
    copy->moduleName = moduleName;
    return copy;
}

const char* XiphFormat::Description()
{
    char text[160];
    char ratePart[32] = "";
    if (rate > 0)
        std::snprintf(ratePart, sizeof ratePart, "%d Hz, ", rate);
    const char* layout = channels == 1 ? "mono" : "stereo";
    switch (codec) {
    case XiphCodec::Flac:
        if (setting == unknownLevel)
            std::snprintf(text, sizeof text, "FLAC %d bit, %s%s", bits, ratePart, layout);
        else
            std::snprintf(text, sizeof text, "FLAC %d bit, level %d, %s%s", bits, setting, ratePart, layout);
        break;
    case XiphCodec::Vorbis:
        std::snprintf(text, sizeof text, "Vorbis, quality %d, %s%s", setting, ratePart, layout);
        break;
    case XiphCodec::Opus:
        std::snprintf(text, sizeof text, "Opus, %d kbps VBR, %s%s", setting, ratePart, layout);
        break;
    }
    // The text is kept in description_, so the returned pointer stays valid until the next
    // Description call or the format's destruction.
    description_ = text;
    return description_.c_str();
}

bool XiphFormat::write(Obase::ConfigWrite& stream) const
{
    bool ok = true;
    // The order is version 1, setting, bits, each as 4 little-endian bytes; read expects exactly
    // this order.
    for (int value : { 1, setting, bits })
        putInt(stream, ok, value);
    return ok;
}

bool XiphFormat::read(Obase::ConfigRead& stream)
{
    if (getInt(stream) != 1)
        return false;
    int storedSetting = getInt(stream);
    int storedBits = getInt(stream);
    SettingRange range = settingRange(codec);
    if (storedSetting < range.lowest || storedSetting > range.highest || !flacBits(storedBits))
        return false;
    setting = storedSetting;
    bits = storedBits;
    return true;
}

bool XiphFormat::setOption(const std::string& option)
{
    size_t equals = option.find('=');
    // optionNames is indexed by the codec's enum value, so Flac, Vorbis and Opus take level,
    // quality and bitrate; the whole text before '=' must equal that name.
    if (equals == std::string::npos || option.compare(0, equals, optionNames[static_cast<int>(codec)]) != 0)
        return false;
    int value = 0;
    const char* first = option.data() + equals + 1;
    const char* last = option.data() + option.size();
    auto [end, error] = std::from_chars(first, last, value);
    SettingRange range = settingRange(codec);
    // from_chars must consume everything after '=': "quality=3x" stops at x and "quality=" is
    // empty, so both are refused, as is "quality=11", beyond Vorbis's 10.
    if (first == last || error != std::errc() || end != last || value < range.lowest || value > range.highest)
        return false;
    setting = value;
    return true;
}

Oap::FormatList* makeXiphFormatList(const XiphFormat& settings)
{
    auto* list = new OwnedFormatList;
    auto add = [&](int setting, int bits, bool isDefault) {
        for (int channels : { 2, 1 }) {
            auto* format = new XiphFormat(settings);
            format->setting = setting;
            format->bits = bits;
            format->channels = channels;
            format->rate = settings.codec == XiphCodec::Opus ? XiphFormat::opusRate : 0;
            // Only the DefaultFormat bit is cleared and set anew, so the other flags of settings
            // carry over; both channel layouts of the default entry are marked.
            format->flags = (format->flags & ~Oap::DefaultFormat) | (isDefault ? Oap::DefaultFormat : 0);
            list->add(format);
        }
    };
    switch (settings.codec) {
    case XiphCodec::Flac:
        for (int bits : { 8, 16, 24 })
            add(settings.setting, bits, bits == 16);
        break;
    case XiphCodec::Vorbis:
        for (int quality : { 2, 4, 5, 6, 8, 10 })
            add(quality, 16, quality == XiphFormat::defaultVorbisQuality);
        break;
    case XiphCodec::Opus:
        for (int kbps : { 32, 64, 96, 128, 192, 256 })
            add(kbps, 16, kbps == XiphFormat::defaultOpusKbps);
        break;
    }
    return list;
}
