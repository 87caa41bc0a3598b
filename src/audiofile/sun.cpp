/*
 * Reads and writes Sun AU files. openFile takes the magic, the data offset and size, the encoding,
 * the rate and the channels from the 24-byte header, in the byte order the magic gives. It checks
 * these, then hands a byte range of the file to a decoder picked by encoding and byte order.
 * createFile picks an encoder, writes a zeroed 32-byte header and keeps the encoding, channels and
 * rate. After the samples are written, finishFile fills in that header in big-endian order, with
 * the data size worked out from the frames written. Formats and CurrentFormat build TypeFormat
 * objects that share the one rules table.
 */
#include "audiofile/sun.h"

#include "audiofile/byte_fields.h"
#include "audiofile/codecs/law.h"
#include "audiofile/codecs/plain_codecs.h"
#include "audiofile/format_list.h"
#include "base/errors.h"

#include <algorithm>
#include <cstring>

using namespace ByteFields;

namespace {

constexpr const char* askSize = "Internal file size is incorrect.  The file may be corrupt.\n\nOpen anyway?";
constexpr const char* askInconsistent
    = "Файл содержит противоречивые данные, испорчен или усечен.\n\nВсе равно открыть?";
// Six 32-bit fields: magic, data offset, data size, encoding, rate, channels.
constexpr int headerBytes = 24;
// Saved files carry an empty annotation of 8 bytes after the header: readers
// expect at least 4 of them.
constexpr int writtenHeaderBytes = 32;

// Bytes per sample of one channel. The default of 1 covers MuLaw, ALaw, Pcm8 and any unknown code;
// decoderFor and createFile refuse an unknown code later.
int sampleBytes(int encoding)
{
    switch (encoding) {
    case Sun::Pcm16:
        return 2;
    case Sun::Pcm24:
        return 3;
    case Sun::Pcm32:
    case Sun::Float:
        return 4;
    case Sun::Double:
        return 8;
    default:
        return 1;
    }
}

// A 44100 Hz stereo Pcm16 format gives 44100 * 2 * 8 * 2 = 1411200. A mono µ-law format at 8000 Hz
// gives 64000, the 64 kbps the web text shows.
int64_t bitRate(const TypeFormat& format)
{
    return int64_t { format.rate() } * format.channels() * 8 * sampleBytes(format.code());
}

std::string describe(const TypeFormat& format)
{
    switch (format.code()) {
    case Sun::MuLaw:
        return "µ-Law";
    case Sun::ALaw:
        return "A-Law";
    case Sun::Float:
        return "IEEE float 32 bit";
    case Sun::Double:
        return "IEEE float 64 bit";
    default:
        return "PCM signed " + std::to_string(8 * sampleBytes(format.code())) + " bit";
    }
}

// An empty answer makes TypeFormat::Description fall back to its usual text, so only formats whose
// extra is nonzero get this fixed text.
std::string describeWeb(const TypeFormat& format)
{
    return format.extra() ? "Java/Web, µ-Law, 8000 Hz, 64 kbps, mono" : "";
}

// swap is true for ".snd" (big-endian) files. The byte-sized codes (Pcm8, µ-law and A-law) are
// built the same way for both orders.
template <bool swap>
std::unique_ptr<AudioDecoder> decoderFor(int encoding, std::unique_ptr<CodecReader> reader, int channels)
{
    switch (encoding) {
    case Sun::MuLaw:
        return std::make_unique<BasicDecoderFn<unsigned char>>(std::move(reader), channels, Law::muLawDecode);
    case Sun::ALaw:
        return std::make_unique<BasicDecoderFn<unsigned char>>(std::move(reader), channels, Law::aLawDecode);
    case Sun::Pcm8:
        return std::make_unique<BasicDecoder<char>>(std::move(reader), channels);
    case Sun::Pcm16:
        return std::make_unique<BasicDecoderOf<short, swap>>(std::move(reader), channels);
    case Sun::Pcm24:
        return std::make_unique<BasicDecoderOf<pcm24, swap>>(std::move(reader), channels);
    case Sun::Pcm32:
        return std::make_unique<BasicDecoderOf<int, swap>>(std::move(reader), channels);
    case Sun::Float:
        return std::make_unique<BasicDecoderOf<float, swap>>(std::move(reader), channels);
    case Sun::Double:
        return std::make_unique<BasicDecoderOf<double, swap>>(std::move(reader), channels);
    default:
        throw Oerr::Exception(Oerr::FormatNotSupported);
    }
}

} // namespace

// At most 2 channels and rates from 1000 to 192000 Hz, the same limits openFile enforces, so any
// file a save makes can be opened again.
const TypeFormat::Rules Sun::rules { "Sun", "au", 2, 192000, bitRate, describe, describeWeb, 1000 };

bool Sun::probe(const std::string&, const uint8_t* bytes, int count, const std::string&)
{
    // Either magic is accepted, since it also carries the byte order.
    return count >= 25 && (isId(bytes, ".snd") || isId(bytes, "dns."));
}

Oap::FormatList* Sun::Formats()
{
    auto* list = new OwnedFormatList;
    // The first entry is the web format: mono µ-law at a fixed 8000 Hz with extra set to 1, which
    // selects describeWeb's text. Every other entry has rate 0 with AnyRate, and stereo Pcm16 is
    // marked as the default.
    list->add(new TypeFormat(rules, MuLaw, 8, 1, 8000, Oap::DefaultFormat, 1));
    for (int encoding : { Pcm8, Pcm16, MuLaw, ALaw })
        for (int channels : { 2, 1 })
            list->add(new TypeFormat(rules, encoding, encoding == Pcm16 ? 16 : 8, channels, 0,
                Oap::AnyRate | (encoding == Pcm16 && channels == 2 ? Oap::DefaultFormat : 0)));
    return list;
}

Oap::Format* Sun::CurrentFormat()
{
    // For an opened file, web_ is passed on as extra. Because Matches compares extra, such a file
    // is told apart from the plain mono µ-law entry. With no file open, the answer is stereo
    // 16-bit at 44100 Hz.
    if (decoder_)
        return new TypeFormat(rules, encoding_, 8 * sampleBytes(encoding_), channels_, rate_, 0, web_ ? 1 : 0);
    return new TypeFormat(rules, Pcm16, 16, 2, 44100, Oap::AnyRate);
}

void Sun::openFile(const std::string& path, Oap::Format*)
{
    File file;
    if (!file.openForReading(path))
        throw Oerr::Exception(Oerr::CannotOpen);
    const int64_t fileSize = file.size();
    uint8_t header[headerBytes] = {};
    if (file.readAt(header, headerBytes, 0) != headerBytes)
        throw Oerr::Exception(Oerr::TypeNotSupported);
    const bool big = isId(header, ".snd");
    if (!big && !isId(header, "dns."))
        throw Oerr::Exception(Oerr::TypeNotSupported);
    // The fields are unsigned 32-bit values. Kept in int64_t, a size of 0xFFFFFFFF stays positive
    // and can be compared with it directly.
    auto field = [&](int index) { return big ? get32be(header + 4 * index) : get32le(header + 4 * index); };
    int64_t offset = field(1);
    int64_t size = field(2);
    const uint32_t encoding = field(3);
    const uint32_t rate = field(4);
    const uint32_t channels = field(5);
    // If the user cancels the question, the cancel exception is turned into Corrupt. Otherwise
    // opening goes on with the corrected values.
    auto askOrCorrupt = [&](const char* question) {
        try {
            askOrCancel(question);
        } catch (const Oerr::Exception&) {
            throw Oerr::Exception(Oerr::Corrupt);
        }
    };
    // Makes sure at most one question is asked per file, even when both the offset and the size
    // are bad.
    bool asked = false;
    // The offset can't point inside the header or past the end. When it does, the data is taken to
    // start right after the 24 header bytes.
    if (offset < headerBytes || offset > fileSize) {
        askOrCorrupt(askSize);
        offset = headerBytes;
        asked = true;
    }
    // A size of 0 or 0xFFFFFFFF means unknown, so the data runs to the end of the file. finishFile
    // writes 0xFFFFFFFF for data too large for the field.
    if (size == 0 || size == 0xFFFFFFFF) {
        size = fileSize - offset;
    } else if (size > fileSize - offset) {
        if (!asked)
            askOrCorrupt(askInconsistent);
        size = fileSize - offset;
    }
    if (rate < 1000 || rate > 192000 || channels < 1 || channels > 2)
        throw Oerr::Exception(Oerr::Corrupt);
    const int sample = sampleBytes(static_cast<int>(encoding));
    // The length is in whole frames, and the reader only gets whole frames. For example, a size of
    // 1001 with Pcm16 stereo gives 1001 / 4 = 250 frames, and the reader is limited to 1000 bytes.
    const int64_t length = size / (sample * static_cast<int64_t>(channels));
    auto reader = std::make_unique<CodecFileReader>(path, offset, length * sample * channels);
    if (big)
        decoder_ = decoderFor<true>(static_cast<int>(encoding), std::move(reader), static_cast<int>(channels));
    else
        decoder_ = decoderFor<false>(static_cast<int>(encoding), std::move(reader), static_cast<int>(channels));
    // decoderFor runs first, so an unknown encoding is reported as FormatNotSupported before a
    // file with no data is reported as NoAudio.
    if (length == 0)
        throw Oerr::Exception(Oerr::NoAudio);
    length_ = length;
    encoding_ = static_cast<int>(encoding);
    channels_ = static_cast<int>(channels);
    rate_ = static_cast<int>(rate);
    // Mono µ-law at 8000 to 8014 Hz counts as the web format.
    web_ = encoding == MuLaw && channels == 1 && rate >= 8000 && rate <= 8014;
}

void Sun::createFile(const std::string& path, Oap::Format* format)
{
    // of() refuses a format of another type, and also a list entry whose rate is still 0.
    // checkRate then refuses any rate below 1000 or above 192000.
    TypeFormat* ours = TypeFormat::of(format, rules);
    if (!ours)
        throw Oerr::Exception(Oerr::FormatNotSupported);
    TypeFormat::checkRate(*ours);
    // The encoder is chosen before openOutput, so an unsupported code throws before the output
    // file is touched.
    std::unique_ptr<AudioEncoder> encoder;
    auto writer = std::make_unique<CodecFileWriter>(output_);
    const int channels = ours->channels();
    switch (ours->code()) {
    case MuLaw:
        encoder = std::make_unique<BasicEncoderFn<unsigned char>>(std::move(writer), channels, Law::muLawEncode);
        break;
    case ALaw:
        encoder = std::make_unique<BasicEncoderFn<unsigned char>>(std::move(writer), channels, Law::aLawEncode);
        break;
    case Pcm8:
        encoder = std::make_unique<BasicEncoder<char>>(std::move(writer), channels);
        break;
    case Pcm16:
        encoder = std::make_unique<BasicSwapEncoder<short>>(std::move(writer), channels);
        break;
    // Not offered, but a file opened in them saves in them again.
    case Pcm24:
        encoder = std::make_unique<BasicSwapEncoder<pcm24>>(std::move(writer), channels);
        break;
    case Pcm32:
        encoder = std::make_unique<BasicSwapEncoder<int>>(std::move(writer), channels);
        break;
    case Float:
        encoder = std::make_unique<BasicSwapEncoder<float>>(std::move(writer), channels);
        break;
    case Double:
        encoder = std::make_unique<BasicSwapEncoder<double>>(std::move(writer), channels);
        break;
    default:
        throw Oerr::Exception(Oerr::FormatNotSupported);
    }
    openOutput(path);
    output_.raiseErrors(true);
    // A placeholder that finishFile overwrites. Bytes 24 to 31 stay zero and form the empty
    // annotation.
    uint8_t header[writtenHeaderBytes] = {};
    output_.write(header, writtenHeaderBytes);
    writeEncoding_ = ours->code();
    writeChannels_ = channels;
    writeRate_ = ours->rate();
    encoder_ = std::move(encoder);
}

void Sun::finishFile()
{
    uint8_t header[headerBytes];
    std::memcpy(header, ".snd", 4);
    // With 100000 frames of Pcm16 stereo written, this gives 100000 * 2 * 2 = 400000 bytes.
    const int64_t bytes = written_ * writeChannels_ * sampleBytes(writeEncoding_);
    put32be(header + 4, writtenHeaderBytes);
    // Data beyond what the 32-bit field holds is stored as 0xFFFFFFFF. openFile reads that value
    // as "to the end of the file".
    put32be(header + 8, bytes > 0xFFFFFFFE ? 0xFFFFFFFF : static_cast<uint32_t>(bytes));
    put32be(header + 12, static_cast<uint32_t>(writeEncoding_));
    put32be(header + 16, static_cast<uint32_t>(writeRate_));
    put32be(header + 20, static_cast<uint32_t>(writeChannels_));
    output_.writeAt(header, headerBytes, 0);
}
