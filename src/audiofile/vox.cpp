/*
 * Lets the headerless telephony type list its sample formats, report the open file's format, and
 * build a decoder or encoder for mono 4-bit ADPCM, µ-law or A-law. The file holds no rate or start
 * position, so openFile takes both from the format the caller chose: its rate, and its extra value
 * as the byte offset of the first sample. The codec, rate and offset are then kept so
 * CurrentFormat can describe what was opened.
 */
#include "audiofile/vox.h"

#include "audiofile/codecs/law.h"
#include "audiofile/codecs/oki_adpcm.h"
#include "audiofile/codecs/plain_codecs.h"
#include "audiofile/format_list.h"
#include "base/errors.h"

namespace {

int64_t bitRate(const TypeFormat& format)
{
    // ADPCM packs two samples per byte and the laws use one, so 8000 Hz gives 32000 or 64000 bits
    // a second.
    return int64_t { format.rate() } * (format.code() == Vox::Adpcm ? 4 : 8);
}

std::string describe(const TypeFormat& format)
{
    switch (format.code()) {
    case Vox::Adpcm:
        return "ADPCM 4 bit";
    case Vox::MuLaw:
        return "µ-Law";
    default:
        return "A-Law";
    }
}

int flagsOf(int codec)
{
    return codec == Vox::Adpcm ? Oap::DecodeWhole : 0;
}

} // namespace

const TypeFormat::Rules Vox::rules { "Dialogic", "vox", 1, 192000, bitRate, describe };

Oap::FormatList* Vox::Formats()
{
    auto* list = new OwnedFormatList;
    for (int codec : { Adpcm, MuLaw, ALaw }) {
        // Each codec gets one entry at any rate, then fixed 6000 and 8000 Hz entries; ADPCM at
        // 8000 Hz is the default.
        list->add(new TypeFormat(rules, codec, codec == Adpcm ? 4 : 8, 1, 0, Oap::AnyRate | flagsOf(codec)));
        for (int rate : { 6000, 8000 })
            list->add(new TypeFormat(rules, codec, codec == Adpcm ? 4 : 8, 1, rate,
                flagsOf(codec) | (codec == Adpcm && rate == 8000 ? Oap::DefaultFormat : 0)));
    }
    return list;
}

Oap::Format* Vox::CurrentFormat()
{
    if (decoder_)
        return new TypeFormat(rules, codec_, codec_ == Adpcm ? 4 : 8, 1, rate_, flagsOf(codec_), offset_);
    // With nothing open, the reported format is ADPCM at 8000 Hz with any rate allowed.
    return new TypeFormat(rules, Adpcm, 4, 1, 8000, Oap::AnyRate | Oap::DecodeWhole);
}

void Vox::openFile(const std::string& path, Oap::Format* format)
{
    TypeFormat* ours = TypeFormat::of(format, rules);
    if (!ours)
        throw Oerr::Exception(Oerr::FormatNotSupported);
    File file;
    if (!file.openForReading(path))
        throw Oerr::Exception(Oerr::CannotOpen);
    // The reader covers everything from the offset to the end: a 1000-byte file opened at offset
    // 40 gives 960 bytes.
    const int64_t bytes = file.size() - ours->extra();
    // An offset at or past the end leaves nothing to read.
    if (bytes <= 0 || ours->extra() < 0)
        throw Oerr::Exception(Oerr::NoAudio);
    auto reader = std::make_unique<CodecFileReader>(path, ours->extra(), bytes);
    switch (ours->code()) {
    case Adpcm: {
        auto decoder = std::make_unique<VoxDecoder>(std::move(reader));
        // Each ADPCM byte decodes to two samples, so those 960 bytes give a length of 1920.
        decoder->setTotal(2 * bytes);
        decoder_ = std::move(decoder);
        length_ = 2 * bytes;
    } break;
    case MuLaw:
        decoder_ = std::make_unique<BasicDecoderFn<unsigned char>>(std::move(reader), 1, Law::muLawDecode);
        length_ = bytes;
        break;
    case ALaw:
        decoder_ = std::make_unique<BasicDecoderFn<unsigned char>>(std::move(reader), 1, Law::aLawDecode);
        length_ = bytes;
        break;
    default:
        throw Oerr::Exception(Oerr::FormatNotSupported);
    }
    codec_ = ours->code();
    rate_ = ours->rate();
    offset_ = ours->extra();
}

void Vox::createFile(const std::string& path, Oap::Format* format)
{
    TypeFormat* ours = TypeFormat::of(format, rules);
    // Only mono is written, and the codec check below refuses any code outside the three this type
    // handles.
    if (!ours || ours->channels() != 1)
        throw Oerr::Exception(Oerr::FormatNotSupported);
    const int codec = ours->code();
    if (codec != Adpcm && codec != MuLaw && codec != ALaw)
        throw Oerr::Exception(Oerr::FormatNotSupported);
    openOutput(path);
    output_.raiseErrors(true);
    auto writer = std::make_unique<CodecFileWriter>(output_);
    if (codec == Adpcm)
        encoder_ = std::make_unique<VoxEncoder>(std::move(writer));
    else
        encoder_ = std::make_unique<BasicEncoderFn<unsigned char>>(
            std::move(writer), 1, codec == MuLaw ? Law::muLawEncode : Law::aLawEncode);
}
