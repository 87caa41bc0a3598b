#include "audiofile/flac.h"

#include "audiofile/flac_codec.h"
#include "audiofile/vorbis_comments.h"
#include "base/errors.h"

#include <FLAC/metadata.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

// The stream marker and where the stream info's packed fields sit after it
// (marker 4 bytes, block header 4, then minimum and maximum block and frame
// sizes 10): rate 20 bits, channels - 1 in 3, bits - 1 in 5, length in 36.
constexpr uint8_t streamMarker[4] = { 'f', 'L', 'a', 'C' };
constexpr int packedFieldsOffset = 18;

// Owns what libFLAC's simple metadata readers hand out.
struct MetadataBlock {
    FLAC__StreamMetadata* block = nullptr;
    ~MetadataBlock()
    {
        if (block)
            FLAC__metadata_object_delete(block);
    }
};

void readTags(const std::string& path, Oap::InfoList& info)
{
    MetadataBlock tags;
    if (!FLAC__metadata_get_tags(path.c_str(), &tags.block) || !tags.block)
        return;
    const FLAC__StreamMetadata_VorbisComment& comments = tags.block->data.vorbis_comment;
    for (FLAC__uint32 i = 0; i < comments.num_comments; ++i) {
        const FLAC__StreamMetadata_VorbisComment_Entry& entry = comments.comments[i];
        if (entry.entry)
            readVorbisComment(std::string_view(reinterpret_cast<const char*>(entry.entry), entry.length), info);
    }
}

} // namespace

Flac::~Flac()
{
    shutdown();
}

bool Flac::probe(const std::string&, const uint8_t* bytes, int count, const std::string& extension)
{
    if (count >= 3 && bytes[0] == 'I' && bytes[1] == 'D' && bytes[2] == '3')
        return extension == ".flac";
    if (count < packedFieldsOffset + 4 || std::memcmp(bytes, streamMarker, sizeof streamMarker) != 0)
        return false;
    const int channels = ((bytes[packedFieldsOffset + 2] >> 1) & 0x7) + 1;
    return channels <= 2;
}

void Flac::openFile(const std::string& path, Oap::Format*)
{
    FLAC__StreamMetadata streamInfo;
    if (!FLAC__metadata_get_streaminfo(path.c_str(), &streamInfo))
        throw Oerr::Exception(Oerr::Corrupt);
    const FLAC__StreamMetadata_StreamInfo& stream = streamInfo.data.stream_info;
    if (stream.channels < 1 || stream.channels > 2 || stream.sample_rate == 0 || stream.bits_per_sample < 4
        || stream.bits_per_sample > 32)
        throw Oerr::Exception(Oerr::FormatNotSupported);
    File file;
    if (!file.openForReading(path))
        throw Oerr::Exception(Oerr::CannotOpen);
    const int64_t fileBytes = file.size();
    file.close();
    if (fileBytes <= 0)
        throw Oerr::Exception(Oerr::CannotRead);
    if (info_)
        readTags(path, *info_);

    settings_.bits = static_cast<int>(stream.bits_per_sample);
    settings_.channels = static_cast<int>(stream.channels);
    settings_.rate = static_cast<int>(stream.sample_rate);
    settings_.setting = XiphFormat::unknownLevel;
    settings_.flags = Oap::Beyond4GB;
    length_ = static_cast<int64_t>(stream.total_samples);
    if (length_ <= 0) {
        // A stream written without knowing its end says nothing of its
        // length: it is decoded whole into a store that grows to fit, from
        // a guess of the length it would have uncompressed.
        settings_.flags |= Oap::DecodeWhole | Oap::InexactLength;
        length_ = std::max<int64_t>(1, fileBytes / (settings_.channels * ((settings_.bits + 7) / 8)));
    }
    decoder_ = std::make_unique<FlacDecoder>(
        std::make_unique<CodecFileReader>(path, 0, -1), settings_.channels, settings_.bits, fileBytes);
}

void Flac::createFile(const std::string& path, Oap::Format* format)
{
    const XiphFormat& given = formatToWrite(format);
    if (given.bits != 8 && given.bits != 16 && given.bits != 24)
        throw Oerr::Exception(Oerr::FormatNotSupported);
    openOutput(path);
    output_.raiseErrors(true);
    const int frameBytes = given.channels * given.bits / 8;
    FlacEncoder::Setup setup { given.channels, given.bits, given.rate,
        given.setting == XiphFormat::unknownLevel ? XiphFormat::defaultFlacLevel : given.setting,
        expectedDataBytes_ / frameBytes, comments() };
    encoder_ = std::make_unique<FlacEncoder>(output_, std::move(setup));
}
