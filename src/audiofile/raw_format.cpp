/*
 * Implements RawFormat's setters, matching and description, builds the lists of layouts offered
 * for raw and text files, and turns a layout into a codec. Every codec choice follows one order: a
 * channel count of 1 or 2 first, then the companding laws, then the two text encodings, then
 * little-endian 32-bit float, and last withSampleType, which maps PCM widths and IEEE float sizes
 * to a stored sample type. rawDecoder, rawEncoder and hasRawCodec all keep that order, so a layout
 * that hasRawCodec accepts gets a codec in both directions. The format lists are heap objects, and
 * each layout in them is a new object added to an OwnedFormatList.
 */
#include "audiofile/raw_format.h"

#include "audiofile/codecs/ascii_codecs.h"
#include "audiofile/codecs/law.h"
#include "audiofile/codecs/plain_codecs.h"
#include "audiofile/format_list.h"

#include <cstdio>
#include <cstring>

// Indexed by RawFormat::Encoding, so its order must follow the enum.
const char* const rawEncodingNames[RawFormat::encodingCount]
    = { "PCM", "µ-Law", "A-Law", "ISDN A-Law", "ASCII float", "ASCII integer", "IEEE float" };

// Counts 0, 1 and 2 are stored; any other count leaves channels unchanged and returns 18.
int RawFormat::SetChannels(int count)
{
    if (count < 0 || count > 2)
        return 18;
    channels = count;
    return 0;
}

// Accepts 1 to 192000 Hz; outside that range rate is unchanged and 18 is returned.
int RawFormat::SetRate(int hertz)
{
    if (hertz < 1 || hertz > 192000)
        return 18;
    rate = hertz;
    return 0;
}

// Widths round up to whole bytes: 12 bits gives 2, 24 gives 3, 64 gives 8. The companding laws
// store one byte a sample, and text lines vary in length, so 12 is used for them.
int RawFormat::bytesPerSample() const
{
    switch (encoding) {
    case Pcm:
    case IeeeFloat:
        return (bits + 7) / 8;
    case AsciiFloat:
    case AsciiInteger:
        return 12;
    default:
        return 1;
    }
}

int RawFormat::BitRate()
{
    // Computed in 64 bits and clamped to INT32_MAX so a large product cannot overflow int; 44100
    // Hz stereo 16-bit gives 44100*2*2*8 = 1411200.
    int64_t bitRate = int64_t { rate } * channels * bytesPerSample() * 8;
    return bitRate > INT32_MAX ? INT32_MAX : static_cast<int>(bitRate);
}

bool RawFormat::Matches(Oap::Format* other)
{
    // Equal type names keep a text or tmp layout from matching a plain raw one, since all three
    // share the class RawFormat.
    if (!other || std::strcmp(other->TypeName(), TypeName()) != 0)
        return false;
    auto* theirs = dynamic_cast<RawFormat*>(other);
    if (!theirs || theirs->encoding != encoding || theirs->channels != channels)
        return false;
    // Width and sign matter only for PCM and IEEE float; law and text layouts compare only
    // encoding, channels and rate.
    if (encoding == Pcm || encoding == IeeeFloat) {
        if (theirs->bits != bits || theirs->isSigned != isSigned)
            return false;
        // Byte order is ignored at 8 bits or fewer, where a sample is one byte.
        if (theirs->bigEndian != bigEndian && bits >= 9)
            return false;
    }
    // Either side carrying AnyRate lets differing rates match.
    return theirs->rate == rate || ((flags | theirs->flags) & Oap::AnyRate);
}

Oap::Format* RawFormat::Clone()
{
    // Goes through the virtual copy so the clone keeps the subclass of this format.
    return copy();
}

void RawFormat::assignLayout(const RawFormat& other)
{
    // description_ is not copied; the next Description call rebuilds it.
    encoding = other.encoding;
    rate = other.rate;
    channels = other.channels;
    bits = other.bits;
    isSigned = other.isSigned;
    bigEndian = other.bigEndian;
    showEndian = other.showEndian;
    flags = other.flags;
    skipBytes = other.skipBytes;
    skipData = other.skipData;
}

const char* RawFormat::Description()
{
    // An encoding outside the table gives an empty name rather than an out-of-range read.
    const char* name = encoding >= 0 && encoding < encodingCount ? rawEncodingNames[encoding] : "";
    char coding[64];
    // For example signed 16-bit little-endian PCM at 44100 Hz in stereo reads "PCM signed 16 bit,
    // little endian, 44100 Hz, 1411 kbps, stereo".
    if (encoding == Pcm || encoding == IeeeFloat) {
        std::snprintf(coding, sizeof coding, "%s %s %d bit", name, isSigned ? "signed" : "unsigned", bits);
        // Byte order is shown only where a sample spans more than one byte and showEndian is set;
        // strncat is bounded by the space left in coding.
        if (bits > 8 && showEndian)
            std::strncat(
                coding, bigEndian ? ", big endian" : ", little endian", sizeof coding - std::strlen(coding) - 1);
    } else {
        std::snprintf(coding, sizeof coding, "%s", name);
    }
    char rates[64] = "";
    // A rate of 0 leaves out both the rate and the bit rate.
    if (rate != 0)
        std::snprintf(rates, sizeof rates, "%d Hz, %d kbps, ", rate, BitRate() / 1000);
    char text[160];
    // Any channel count other than 1 is described as stereo.
    std::snprintf(text, sizeof text, "%s, %s%s", coding, rates, channels == 1 ? "mono" : "stereo");
    description_ = text;
    // The text is cut to 119 characters; the returned pointer stays valid until the next
    // Description call or the format's destruction.
    if (description_.size() > 119)
        description_.resize(119);
    return description_.c_str();
}

namespace {

constexpr int any = Oap::AnyRate;

template <typename Format>
Format* layout(int encoding, int bits, bool isSigned, bool bigEndian, int channels, int flags)
{
    // Returns a new heap object whose rate stays 0; each caller hands it straight to a list.
    auto* format = new Format;
    format->encoding = encoding;
    format->bits = bits;
    format->isSigned = isSigned;
    format->bigEndian = bigEndian;
    format->channels = channels;
    format->flags = flags;
    return format;
}

} // namespace

Oap::FormatList* makeRawFormatList()
{
    // Entries go stereo before mono and unsigned before signed where both are offered: 4 of 8
    // bits, 16 of 12 and 16 bits, 8 of 24 and 32 bits, 6 law, 4 text and 8 float, 46 in all.
    auto* list = new OwnedFormatList;
    auto add = [&](int encoding, int bits, bool isSigned, bool bigEndian, int channels, int flags = any) {
        list->add(layout<RawFormat>(encoding, bits, isSigned, bigEndian, channels, flags));
    };
    for (bool isSigned : { false, true })
        for (int channels : { 2, 1 })
            add(RawFormat::Pcm, 8, isSigned, false, channels);
    for (int bits : { 12, 16 })
        for (bool bigEndian : { false, true })
            for (bool isSigned : { false, true })
                for (int channels : { 2, 1 }) {
                    // Only the two signed 16-bit little-endian layouts, stereo and mono, carry
                    // DefaultFormat.
                    bool preferred = bits == 16 && isSigned && !bigEndian;
                    add(RawFormat::Pcm, bits, isSigned, bigEndian, channels,
                        any | (preferred ? Oap::DefaultFormat : 0));
                }
    // Widths of 24 and 32 bits are offered only signed.
    for (int bits : { 24, 32 })
        for (bool bigEndian : { false, true })
            for (int channels : { 2, 1 })
                add(RawFormat::Pcm, bits, true, bigEndian, channels);
    for (int encoding : { RawFormat::MuLaw, RawFormat::ALaw, RawFormat::IsdnALaw })
        for (int channels : { 2, 1 })
            add(encoding, 0, true, false, channels);
    // Text layouts also carry DecodeWhole and InexactLength, since the bytes of a number vary.
    constexpr int text = any | Oap::DecodeWhole | Oap::InexactLength;
    for (int encoding : { RawFormat::AsciiFloat, RawFormat::AsciiInteger })
        for (int channels : { 2, 1 })
            add(encoding, 0, true, false, channels, text);
    for (int bits : { 32, 64 })
        for (bool bigEndian : { false, true })
            for (int channels : { 2, 1 })
                add(RawFormat::IeeeFloat, bits, true, bigEndian, channels);
    return list;
}

Oap::FormatList* makeTextFormatList()
{
    constexpr int flags = Oap::AnyRate | Oap::DecodeWhole | Oap::InexactLength;
    auto* list = new OwnedFormatList;
    for (int encoding : { RawFormat::AsciiFloat, RawFormat::AsciiInteger })
        for (int channels : { 2, 1 }) {
            // The AsciiFloat layouts, stereo and mono, are the defaults.
            int preferred = encoding == RawFormat::AsciiFloat ? Oap::DefaultFormat : 0;
            TextFormat* format = layout<TextFormat>(encoding, 0, true, false, channels, flags | preferred);
            // Samples start after the 80-byte header that Text::headerBytes names.
            format->skipBytes = 80;
            list->add(format);
        }
    return list;
}

namespace {

template <typename T>
std::unique_ptr<AudioDecoder> plainDecoder(bool swap, std::unique_ptr<CodecReader> reader, int channels)
{
    // The swap variants serve big-endian layouts; withSampleType passes false for one-byte
    // samples.
    if (swap)
        return std::make_unique<BasicSwapDecoder<T>>(std::move(reader), channels);
    return std::make_unique<BasicDecoder<T>>(std::move(reader), channels);
}

template <typename T> std::unique_ptr<AudioEncoder> plainEncoder(bool swap, File& output, int channels)
{
    // Each encoder gets its own CodecFileWriter over output.
    auto writer = std::make_unique<CodecFileWriter>(output);
    if (swap)
        return std::make_unique<BasicSwapEncoder<T>>(std::move(writer), channels);
    return std::make_unique<BasicEncoder<T>>(std::move(writer), channels);
}

// The stored sample type of a layout, handed to `make` as a type tag; false
// when the layout has none. Both directions choose through this one table.
template <typename Make> bool withSampleType(const RawFormat& format, Make&& make)
{
    // bigEndian selects the swapping codec for every PCM width above 8 bits and for IEEE float.
    const bool swap = format.bigEndian;
    switch (format.encoding) {
    case RawFormat::Pcm:
        // Widths round up to a container: 10 bits uses pcm12, 20 bits uses pcm24; 0 or more than
        // 32 bits has no type and gives false.
        if (format.bits >= 1 && format.bits <= 8)
            return format.isSigned ? make(static_cast<char*>(nullptr), false)
                                   : make(static_cast<unsigned char*>(nullptr), false);
        if (format.bits >= 9 && format.bits <= 12)
            return format.isSigned ? make(static_cast<pcm12*>(nullptr), swap)
                                   : make(static_cast<pcmu12*>(nullptr), swap);
        if (format.bits >= 13 && format.bits <= 16)
            return format.isSigned ? make(static_cast<short*>(nullptr), swap)
                                   : make(static_cast<unsigned short*>(nullptr), swap);
        // Above 16 bits the sign is not consulted; pcm24 and int serve both.
        if (format.bits >= 17 && format.bits <= 24)
            return make(static_cast<pcm24*>(nullptr), swap);
        if (format.bits >= 25 && format.bits <= 32)
            return make(static_cast<int*>(nullptr), swap);
        return false;
    case RawFormat::IeeeFloat:
        // IEEE float has exactly two sizes; any other width gives false.
        if (format.bits == 32)
            return make(static_cast<float*>(nullptr), swap);
        if (format.bits == 64)
            return make(static_cast<double*>(nullptr), swap);
        return false;
    default:
        return false;
    }
}

// Returns the decode function of a companding encoding and null for all others, which callers use
// as the test for a law encoding.
float (*lawDecoder(int encoding))(uint8_t)
{
    switch (encoding) {
    case RawFormat::MuLaw:
        return Law::muLawDecode;
    case RawFormat::ALaw:
        return Law::aLawDecode;
    case RawFormat::IsdnALaw:
        return Law::isdnALawDecode;
    default:
        return nullptr;
    }
}

// The encoding counterpart, with the same three encodings and null otherwise.
uint8_t (*lawEncoder(int encoding))(float)
{
    switch (encoding) {
    case RawFormat::MuLaw:
        return Law::muLawEncode;
    case RawFormat::ALaw:
        return Law::aLawEncode;
    case RawFormat::IsdnALaw:
        return Law::isdnALawEncode;
    default:
        return nullptr;
    }
}

bool channelsFit(const RawFormat& format)
{
    // Codecs exist only for 1 or 2 channels; a count of 0, which SetChannels accepts, fails here.
    return format.channels >= 1 && format.channels <= 2;
}

} // namespace

std::unique_ptr<AudioDecoder> rawDecoder(const RawFormat& format, std::unique_ptr<CodecReader> reader)
{
    if (!channelsFit(format))
        return nullptr;
    const int channels = format.channels;
    // Law encodings are tested first since their bits and sign are not used.
    if (auto decode = lawDecoder(format.encoding))
        return std::make_unique<BasicDecoderFn<unsigned char>>(std::move(reader), channels, decode);
    if (format.encoding == RawFormat::AsciiFloat || format.encoding == RawFormat::AsciiInteger)
        return std::make_unique<AsciiDecoder>(std::move(reader), channels, format.encoding == RawFormat::AsciiInteger);
    // Little-endian 32-bit float takes the passthrough decoder ahead of withSampleType, which
    // would otherwise pick BasicDecoder<float>.
    if (format.encoding == RawFormat::IeeeFloat && format.bits == 32 && !format.bigEndian)
        return std::make_unique<PassthroughDecoder>(std::move(reader), channels);
    std::unique_ptr<AudioDecoder> decoder;
    // reader is moved only when a sample type exists; otherwise decoder stays null and reader is
    // released on return.
    withSampleType(format, [&]<typename T>(T*, bool swap) {
        decoder = plainDecoder<T>(swap, std::move(reader), channels);
        return true;
    });
    return decoder;
}

std::unique_ptr<AudioEncoder> rawEncoder(const RawFormat& format, File& output)
{
    if (!channelsFit(format))
        return nullptr;
    const int channels = format.channels;
    if (auto encode = lawEncoder(format.encoding))
        return std::make_unique<BasicEncoderFn<unsigned char>>(
            std::make_unique<CodecFileWriter>(output), channels, encode);
    if (format.encoding == RawFormat::AsciiFloat || format.encoding == RawFormat::AsciiInteger)
        return std::make_unique<AsciiEncoder>(
            std::make_unique<CodecFileWriter>(output), channels, format.encoding == RawFormat::AsciiInteger);
    // The same passthrough shortcut as in rawDecoder, for writing.
    if (format.encoding == RawFormat::IeeeFloat && format.bits == 32 && !format.bigEndian)
        return std::make_unique<PassthroughEncoder>(std::make_unique<CodecFileWriter>(output), channels);
    std::unique_ptr<AudioEncoder> encoder;
    // encoder stays null when withSampleType finds no type.
    withSampleType(format, [&]<typename T>(T*, bool swap) {
        encoder = plainEncoder<T>(swap, output, channels);
        return true;
    });
    return encoder;
}

bool hasRawCodec(const RawFormat& format)
{
    if (!channelsFit(format))
        return false;
    // Follows the codec makers' order; the passthrough case needs no test of its own, since
    // withSampleType also accepts 32-bit float.
    if (lawDecoder(format.encoding) || format.encoding == RawFormat::AsciiFloat
        || format.encoding == RawFormat::AsciiInteger)
        return true;
    return withSampleType(format, [](auto*, bool) { return true; });
}
