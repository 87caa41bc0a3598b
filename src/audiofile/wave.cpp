/*
 * Reads RIFF WAVE, RF64 and Wave64 files, and writes RIFF or RF64. Opening tests the header, takes
 * the size it claims, clamps it to the file, walks the chunks into a WaveContents, checks the
 * format record, then chooses a plain decoder or one from the compression service and sets the
 * length. Any damage found along the way becomes a single question. Creating writes a header,
 * leaving room for "ds64" when the sound may be large, and builds an encoder from the record.
 * finishFile then pads the data, appends fact, cue and info chunks and patches the sizes.
 */
#include "audiofile/wave.h"

#include "audiofile/byte_fields.h"
#include "audiofile/codecs/law.h"
#include "audiofile/codecs/plain_codecs.h"
#include "audiofile/compressed_wave_codec.h"
#include "audiofile/compression.h"
#include "audiofile/ffmpeg_codec.h"
#include "audiofile/format_list.h"
#include "audiofile/readable_rate.h"
#include "audiofile/riff_wave.h"
#include "audiofile/wave64.h"
#include "base/errors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// These are the questions put to the user. The first three go through askOrCancel, at most one of
// them per open; the length question goes through the asker only when none of them was asked.
constexpr const char* askRiffSize = "Internal file size is incorrect.  The file may be corrupt.\n\nOpen anyway?";
constexpr const char* askInconsistent
    = "Файл содержит противоречивые данные, испорчен или усечен.\n\nВсе равно открыть?";
constexpr const char* askNoFact = "Wave file does not have a valid 'fact' chuck and the number of samples cannot be "
                                  "accurately determined.\n\nOpen anyway?";
constexpr const char* askLength
    = "File contains inconsistent length information.\n\nCalculate the length based on the file's size?";

const char* tagName(int tag)
{
    // Only reached for basic tags, so any tag other than the first three is named "µ-Law".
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
    // The block align is bytes per frame, so 16-bit stereo gives 2 * 16 / 8 = 4. Rate and byte
    // rate stay 0 because list entries carry no rate.
    int align = channels * bits / 8;
    // PCM wider than 16 bits is written as an extensible record with 22 extra bytes: the valid
    // bits first, then the 16-byte sub-format at offset 6.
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
    // For example, 24-bit stereo with a block align of 8 qualifies; with a block align of 6 it is
    // ordinary packed 24-bit and takes the plain path.
    if (record.effectiveTag() != WaveRecord::Pcm || record.bits() != 24 || record.blockAlign() != 4 * record.channels())
        return false;
    if (record.tag() == WaveRecord::Pcm)
        return true;
    // Extensible: its extra bytes are there, and begin with the valid bits.
    return (record.extra()[0] | record.extra()[1] << 8) == 24;
}

std::unique_ptr<AudioDecoder> plainDecoder(int tag, int bits, std::unique_ptr<CodecReader> reader, int channels)
{
    // PCM width picks the container: up to 8 bits unsigned bytes, up to 16 shorts, up to 24
    // three-byte samples, otherwise ints. Floats other than 32 bits are read as doubles, and
    // openFile lets only 64 reach here.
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

std::unique_ptr<AudioEncoder> encoderFor(CompressionService& compression, const WaveRecord& record, File& file)
{
    auto writer = std::make_unique<CodecFileWriter>(file);
    int channels = record.channels();
    int bits = record.bits();
    // Unlike decoding, PCM above 32 bits and floats other than 32 or 64 bits get no encoder. Every
    // non-basic tag is encoded through the compression service.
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
        return std::make_unique<CompressedWaveEncoder>(compression, std::move(writer), record);
    }
}

} // namespace

// ---- WaveFormat

int WaveFormat::SetChannels(int channels)
{
    // Only basic tags can change channels; compressed records keep theirs and are refused with 18.
    if (!WaveRecord::isBasic(record_.effectiveTag()))
        return 18;
    if (channels == record_.channels())
        return 0;
    if (channels < 1 || channels > 2)
        return 18;
    // Block align and byte rate follow the channels: 16-bit stereo at 44100 Hz gives 4 and 176400.
    record_.setChannels(channels);
    record_.setBlockAlign(channels * record_.bits() / 8);
    record_.setAverageBytes(static_cast<uint32_t>(record_.blockAlign()) * record_.rate());
    return 0;
}

int WaveFormat::SetRate(int rate)
{
    if (!WaveRecord::isBasic(record_.effectiveTag()))
        return 18;
    // An unchanged positive rate returns at once, and a rate of zero or below is refused.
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
    // Bits a second come from the byte rate, capped at the int maximum: 176400 bytes gives
    // 1411200.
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
    // Plain formats match at any rate when either side allows AnyRate, otherwise only by byte
    // rate. Compressed ones must also agree on block align, rate and byte rate.
    if (WaveRecord::isBasic(record_.effectiveTag()))
        return ((flags_ | wave->flags_) & Oap::AnyRate) || theirs.averageBytes() == record_.averageBytes();
    return theirs.blockAlign() == record_.blockAlign() && theirs.rate() == record_.rate()
        && theirs.averageBytes() == record_.averageBytes();
}

Oap::Format* WaveFormat::Clone()
{
    auto* copy = new WaveFormat(record_, flags_, compression_);
    // The constructor takes no module name, so it is copied here.
    copy->moduleName = moduleName;
    return copy;
}

const char* WaveFormat::Description()
{
    int tag = record_.effectiveTag();
    if (!WaveRecord::isBasic(tag)) {
        // A compressed tag is named by the service that listed the format, or by the FFmpeg bridge
        // when none was given. The text is cut to 129 characters.
        CompressionService& service = compression_ ? *compression_ : ffmpegCompressionService();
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
    // Wave64 is recognised on its own. RIFF or RF64 also needs the WAVE form and at least 36
    // bytes, and a ".mp2" extension is refused.
    if (Wave64::isFile(bytes, count))
        return true;
    const bool riff = Riff::isHeader(bytes, count) || Rf64::isHeader(bytes, count);
    return count >= 36 && riff && Riff::isWave(bytes, count) && extension != ".mp2";
}

int Wave::Flags()
{
    return Oap::CanRead | Oap::CanWrite | Oap::StoresInfo | Oap::StoresCues;
}

Oap::FormatList* Wave::Formats()
{
    // Plain samples pass 4 GB as RF64.
    constexpr int plain = Oap::AnyRate | Oap::Beyond4GB;
    // For each width stereo is listed before mono, and 16-bit PCM is the default.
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
    // Compressed entries appear only when the choices offer them. They are flagged DecodeWhole and
    // InexactLength because their length comes from the codec.
    if (choices_.compressedFormatsOffered)
        for (const WaveRecord& record : choices_.compressionService().formats())
            list->add(new WaveFormat(record, Oap::DecodeWhole | Oap::InexactLength, &choices_.compressionService()));
    return list;
}

Oap::Format* Wave::CurrentFormat()
{
    if (record_)
        return new WaveFormat(*record_, openFlags_, &choices_.compressionService());
    // With nothing open, the reported format is 16-bit stereo PCM at 44100 Hz.
    return new WaveFormat(WaveRecord::make(WaveRecord::Pcm, 2, 44100, 4, 16, 176400), Oap::AnyRate | Oap::Beyond4GB);
}

void Wave::openFile(const std::string& path, Oap::Format*)
{
    // Cleared first so that a failed open leaves no format or flags from an earlier file behind.
    record_.reset();
    openFlags_ = 0;
    File file;
    if (!file.openForReading(path))
        throw Oerr::Exception(Oerr::CannotOpen);
    int64_t fileSize = file.size();
    uint8_t header[Wave64::headerBytes] = {};
    // The buffer is sized for a Wave64 header, which covers all three header tests. A short file
    // yields fewer bytes, and each test is given the count actually read.
    int64_t got = file.readAt(header, sizeof header, 0);
    const bool wave64 = Wave64::isFile(header, got);
    const bool large = Rf64::isHeader(header, got);
    if (!wave64 && !large && !Riff::isHeader(header, got))
        throw Oerr::Exception(Oerr::TypeNotSupported);
    if (!wave64 && !Riff::isWave(header, got))
        throw Oerr::Exception(Oerr::TypeNotSupported);
    std::optional<Rf64::LargeSizes> largeSizes;
    if (large)
        largeSizes = Rf64::readLargeSizes(file, fileSize);
    // The size the header gives to what follows its size field.
    uint64_t riffSize = 0;
    if (wave64)
        riffSize = Wave64::sizeAfterSizeField(header);
    else if (large)
        riffSize = largeSizes->riff != 0 ? largeSizes->riff : static_cast<uint64_t>(fileSize - 8);
    else if (got >= 8)
        riffSize = ByteFields::get32le(header + 4);
    // Damage is only asked about once the file is known to open, and in one
    // question: the one about inconsistent data says the size is wrong too.
    const char* question = nullptr;
    const int64_t sizeBytes = wave64 ? Wave64::sizeFieldEnd : Riff::sizeFieldEnd;
    // A header that claims more than the file holds is cut to what actually follows its size
    // field, and the size question is queued.
    if (riffSize > static_cast<uint64_t>(std::max<int64_t>(0, fileSize - sizeBytes))) {
        question = askRiffSize;
        riffSize = static_cast<uint64_t>(std::max<int64_t>(0, fileSize - sizeBytes));
    }

    WaveContents walk;
    if (wave64)
        Wave64::walk(file, fileSize, static_cast<int64_t>(riffSize) + sizeBytes, walk);
    else
        Riff::walk(
            file, fileSize, static_cast<int64_t>(riffSize), largeSizes ? &*largeSizes : nullptr, cues_, info_, walk);
    // A walk error is forgiven when both a format and data were found. It becomes the
    // inconsistent-data question, which replaces the size question.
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
    // Only mono and stereo files are opened.
    if (align == 0 || channels == 0 || rate < 1 || channels > 2)
        throw Oerr::Exception(Oerr::Corrupt);
    if (!isReadableRate(rate))
        throw Oerr::Exception(Oerr::FormatNotSupported);
    if (!walk.haveData)
        throw Oerr::Exception(Oerr::NoAudio);
    int64_t dataSize = walk.dataSize;
    // A data chunk cut short by the end of the file drops its partial last frame: 1003 bytes at a
    // block align of 4 become 1000.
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
        // Each PCM channel must take whole bytes per sample, so 20-bit stereo needs a block align
        // of 6. The 24-in-32 layout is the one exception.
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
        // Law samples take one byte each, so frames are bytes divided by channels.
        length = dataSize / channels;
        break;
    default:
        break;
    }
    const bool basic = WaveRecord::isBasic(tag);
    // A compressed tag for which the service predicts no output is refused before any question is
    // asked.
    if (!basic
        && CompressedWaveCodec::predictPcmBytes(choices_.compressionService(), record, record.averageBytes()) == 0)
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
            length = CompressedWaveCodec::predictPcmBytes(choices_.compressionService(), record, dataSize)
                / (2 * channels);
        // Needs a block align of 2 or more and a byte rate of at least 11. It compares the seconds
        // given by the length with the seconds given by the data size; for example, 100000 bytes
        // at 8000 bytes a second is 12.5 s, so a length worth 20 s differs by more than half.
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
        auto decoder
            = std::make_unique<CompressedWaveDecoder>(choices_.compressionService(), std::move(reader), record);
        // The decoder is given the byte rate in bits a second, and the sample rate.
        decoder->setByteRate(static_cast<double>(record.averageBytes()) * 8, static_cast<double>(rate));
        decoder->setTotal(length);
        decoder_ = std::move(decoder);
    }
    length_ = length;
    record_ = record;
    // Saved again, such a sound is ordinary packed 24-bit PCM.
    if (holds24In32(record)) {
        // For example, stereo goes from a block align of 8 to 6, and its byte rate becomes 6 times
        // the rate.
        record_->setBlockAlign(3 * channels);
        record_->setAverageBytes(static_cast<uint32_t>(3 * channels) * record.rate());
    }

    if (walk.cueRead && cues_) {
        // Entries that never got a position (a label without a cue point)
        // are skipped; the cues after them still count.
        for (const WaveCue& cue : walk.cues) {
            if (cue.position < 0)
                continue;
            // Cue positions are in frames and are stored in seconds: 22050 at 44100 Hz is 0.5.
            Oap::CuePoint point { cue.position / static_cast<double>(rate), cue.label.c_str(), cue.note.c_str() };
            cues_->Add(&point);
        }
    }
}

void Wave::createFile(const std::string& path, Oap::Format* format)
{
    auto* wave = dynamic_cast<WaveFormat*>(format);
    // A list entry's rate is 0, so SetRate must be called before the format can create a file.
    if (!wave || std::strcmp(format->TypeName(), "Wave") != 0 || wave->record().rate() == 0
        || wave->record().channels() < 1)
        throw Oerr::Exception(Oerr::FormatNotSupported);
    writeRecord_ = wave->record();
    writeFlags_ = wave->Flags();
    openOutput(path);
    output_.raiseErrors(true);

    // A sound that may not fit the 32-bit sizes gets room for the "ds64"
    // chunk of RF64 right after the RIFF header, kept as "JUNK" if the
    // sizes fit after all.
    reserved_ = expectedDataBytes_ > plainSizeLimit_ / 10 * 9;
    std::vector<uint8_t> header = Riff::header(writeRecord_, reserved_ ? Rf64::chunkBytes : 0);
    output_.write(header.data(), static_cast<int64_t>(header.size()));
    // Samples follow the header directly, and finishFile measures the data size from this offset.
    dataStart_ = static_cast<int64_t>(header.size());

    encoder_ = encoderFor(choices_.compressionService(), writeRecord_, output_);
}

void Wave::finishFile()
{
    int64_t end = output_.seek(0, File::Origin::Current);
    const int64_t dataSize = end - dataStart_;
    // RIFF chunks have even sizes, so an odd data size gets one pad byte that dataSize does not
    // count.
    if (dataSize & 1) {
        uint8_t pad = 0;
        output_.write(&pad, 1);
    }
    if (writeRecord_.tag() != WaveRecord::Pcm)
        Riff::writeFact(output_, written_);
    if (cues_ && cues_->count > 0)
        Riff::writeCues(output_, *cues_, writeRecord_.rate());
    if (info_)
        Riff::writeInfo(output_, *info_);
    const int64_t fileSize = output_.seek(0, File::Origin::End);
    // RF64 is used when the RIFF size or the data size passes the plain limit, or when written_
    // reaches the RF64 marker. The data start that makeLarge returns replaces dataStart_.
    if (fileSize - 8 > plainSizeLimit_ || dataSize > plainSizeLimit_ || written_ >= Rf64::sizeMarker)
        dataStart_ = Rf64::makeLarge(output_, fileSize, dataStart_, dataSize, written_, reserved_);
    else
        Riff::writeSizes(output_, fileSize, dataStart_, dataSize);
}
