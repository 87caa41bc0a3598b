#include "audiofile/flac.h"

#include "audiofile/flac_codec.h"
#include "audiofile/vorbis_comments.h"
#include "base/errors.h"

#include <FLAC/metadata.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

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

// The names and descriptions of the cue sheet's tracks, by track number.
struct CueTexts {
    std::map<int, std::string> names;
    std::map<int, std::string> descriptions;
};
constexpr std::string_view cueFieldPrefix = "CUE_TRACK";

// "CUE_TRACKnn_TITLE=..." or "CUE_TRACKnn_COMMENT=...", any case.
void readCueText(std::string_view comment, CueTexts& texts)
{
    auto upper = [](std::string_view text) {
        std::string copy(text);
        for (char& c : copy)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return copy;
    };
    size_t equals = comment.find('=');
    if (equals == std::string_view::npos)
        return;
    const std::string field = upper(comment.substr(0, equals));
    if (field.compare(0, cueFieldPrefix.size(), cueFieldPrefix) != 0)
        return;
    int number = 0;
    const char* digits = field.data() + cueFieldPrefix.size();
    auto [end, error] = std::from_chars(digits, field.data() + field.size(), number);
    if (error != std::errc() || end == digits)
        return;
    const std::string_view kind(end, static_cast<size_t>(field.data() + field.size() - end));
    const std::string value(comment.substr(equals + 1));
    if (kind == "_TITLE")
        texts.names[number] = value;
    else if (kind == "_COMMENT")
        texts.descriptions[number] = value;
}

void readTags(const std::string& path, Oap::InfoList* info, CueTexts& cueTexts)
{
    MetadataBlock tags;
    if (!FLAC__metadata_get_tags(path.c_str(), &tags.block) || !tags.block)
        return;
    const FLAC__StreamMetadata_VorbisComment& comments = tags.block->data.vorbis_comment;
    for (FLAC__uint32 i = 0; i < comments.num_comments; ++i) {
        const FLAC__StreamMetadata_VorbisComment_Entry& entry = comments.comments[i];
        if (!entry.entry)
            continue;
        const std::string_view comment(reinterpret_cast<const char*>(entry.entry), entry.length);
        if (info)
            readVorbisComment(comment, *info);
        readCueText(comment, cueTexts);
    }
}

// Each track of the cue sheet but the lead-out is a cue at its index 1 (or
// its first index), named as the comments name it or by its number.
void readCueSheet(const std::string& path, int rate, const CueTexts& texts, Oap::CueList& cues)
{
    MetadataBlock sheet;
    if (!FLAC__metadata_get_cuesheet(path.c_str(), &sheet.block) || !sheet.block)
        return;
    const FLAC__StreamMetadata_CueSheet& cueSheet = sheet.block->data.cue_sheet;
    for (uint32_t t = 0; t + 1 < cueSheet.num_tracks; ++t) {
        const FLAC__StreamMetadata_CueSheet_Track& track = cueSheet.tracks[t];
        FLAC__uint64 offset = track.offset;
        for (uint32_t i = 0; i < track.num_indices; ++i)
            if (track.indices[i].number == 1 || i == 0)
                offset = track.offset + track.indices[i].offset;
        const int number = track.number;
        auto name = texts.names.find(number);
        auto description = texts.descriptions.find(number);
        const std::string shownName = name != texts.names.end() && !name->second.empty() ? name->second
                                                                                         : std::to_string(number);
        Oap::CuePoint cue { static_cast<double>(offset) / rate, shownName.c_str(),
            description != texts.descriptions.end() ? description->second.c_str() : "" };
        cues.Add(&cue);
    }
}

// The cues the cue sheet can hold, in frames: ascending, each after the
// last and before the end.
std::vector<int64_t> cueFramesFor(Oap::CueList& cues, int rate, int64_t frames, std::vector<std::string>& comments)
{
    std::vector<int64_t> starts;
    for (int i = 0; i < cues.count && static_cast<int>(starts.size()) < Flac::maxCueTracks; ++i) {
        const Oap::CuePoint* cue = cues.Get(i);
        const auto frame = static_cast<int64_t>(std::llround(cue->position * rate));
        if (frame < 0 || frame >= frames || (!starts.empty() && frame <= starts.back()))
            continue;
        starts.push_back(frame);
        char field[32];
        std::snprintf(field, sizeof field, "CUE_TRACK%02d_", static_cast<int>(starts.size()));
        if (cue->name && *cue->name)
            comments.push_back(std::string(field) + "TITLE=" + cue->name);
        if (cue->text && *cue->text)
            comments.push_back(std::string(field) + "COMMENT=" + cue->text);
    }
    return starts;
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
    CueTexts cueTexts;
    if (info_ || cues_)
        readTags(path, info_, cueTexts);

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
    if (cues_)
        readCueSheet(path, settings_.rate, cueTexts, *cues_);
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
    const int64_t expectedFrames = expectedDataBytes_ / frameBytes;
    FlacEncoder::Setup setup { given.channels, given.bits, given.rate,
        given.setting == XiphFormat::unknownLevel ? XiphFormat::defaultFlacLevel : given.setting, expectedFrames,
        comments(), {} };
    // The lead-out of a cue sheet is the length, known only from the host.
    if (cues_ && expectedFrames > 0)
        setup.cueFrames = cueFramesFor(*cues_, given.rate, expectedFrames, setup.comments);
    encoder_ = std::make_unique<FlacEncoder>(output_, std::move(setup));
}
