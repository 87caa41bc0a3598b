#include "audiofile/media_file.h"

#include "audiofile/audio_register.h"
#include "audiofile/cue_list.h"
#include "audiofile/media_library.h"
#include "audiofile/readable_rate.h"
#include "base/errors.h"
#include "base/file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace {

// Every file the libraries would open goes through here: only the very
// name we were given, never a second file a playlist, a concatenation or a
// reference inside a container names, and never for writing.
int openOnlyTheFile(AVFormatContext* context, AVIOContext** io, const char* url, int flags, AVDictionary**)
{
    const auto* allowed = static_cast<const std::string*>(context->opaque);
    if (!allowed || !url || *allowed != url || (flags & AVIO_FLAG_WRITE))
        return AVERROR(EACCES);
    AVDictionary* options = nullptr;
    media().av_dict_set(&options, "protocol_whitelist", "file", 0);
    int result = media().avio_open2(io, url, AVIO_FLAG_READ, &context->interrupt_callback, &options);
    media().av_dict_free(&options);
    return result;
}

// The information items and the tags containers give them under (FFmpeg
// matches keys without regard to case).
struct Tag {
    int item;
    const char* key;
};
constexpr Tag tags[] = { { InfoItem::Album, "album" }, { InfoItem::Artist, "artist" },
    { InfoItem::Copyright, "copyright" }, { InfoItem::Description, "comment" }, { InfoItem::Date, "date" },
    { InfoItem::Genre, "genre" }, { InfoItem::Title, "title" }, { InfoItem::Tool, "encoder" },
    { InfoItem::TrackNumber, "track" }, { InfoItem::Isrc, "isrc" } };

bool isRegularFile(const char* path)
{
    struct stat status;
    return ::stat(path, &status) == 0 && S_ISREG(status.st_mode);
}

// The container a file's own first bytes name, whatever its name says: null
// when no demuxer is sure of it. Only such a file is called damaged when it
// fails to open; a guess from the extension alone is not enough.
const AVInputFormat* containerOf(const uint8_t* bytes, int count)
{
    std::vector<uint8_t> padded(static_cast<size_t>(std::max(count, 0)) + AVPROBE_PADDING_SIZE, 0);
    if (count > 0)
        std::memcpy(padded.data(), bytes, static_cast<size_t>(count));
    AVProbeData data {};
    data.buf = padded.data();
    data.buf_size = std::max(count, 0);
    int score = 0;
    const AVInputFormat* format = media().av_probe_input_format3(&data, 1, &score);
    return format && score >= AVPROBE_SCORE_EXTENSION ? format : nullptr;
}

// Whether the name ends as the files of a container we read do (".flac"
// among "avi, …, flac, …"), without regard to case.
bool namedAsOurs(const std::string& path)
{
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return false;
    std::string extension = path.substr(dot + 1);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string_view list = MediaFile::decodedExtensions;
    for (size_t start = 0; start < list.size();) {
        size_t end = std::min(list.find(',', start), list.size());
        std::string_view item = list.substr(start, end - start);
        while (!item.empty() && item.front() == ' ')
            item.remove_prefix(1);
        if (item == extension)
            return true;
        start = end + 1;
    }
    return false;
}

const AVInputFormat* containerOfFile(const std::string& path)
{
    uint8_t bytes[probeBytes];
    File file;
    const int64_t count = file.openForReading(path) ? file.read(bytes, probeBytes) : -1;
    return count > 0 ? containerOf(bytes, static_cast<int>(count)) : nullptr;
}

std::string errorText(int averror)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (media().av_strerror(averror, text, sizeof text) < 0)
        return "error " + std::to_string(averror);
    return text;
}

} // namespace

SystemFormat::SystemFormat()
{
    encoding = Pcm;
    bits = 16;
    channels = 2;
    rate = 44100;
    showEndian = false;
    flags = 0;
}

struct MediaFile::Stream {
    std::string url;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int index = -1;
    AVChannelLayout output {};
    // What the resampler was made for.
    int inputFormat = -1;
    int inputRate = 0;
    AVChannelLayout input {};
    bool demuxed = false; // the container has no more packets
    bool drained = false; // the decoder has given its last frame
    bool flushed = false; // the resampler has given its last samples

    ~Stream()
    {
        const MediaLibrary& library = media();
        library.swr_free(&resampler);
        library.av_frame_free(&frame);
        library.av_packet_free(&packet);
        library.avcodec_free_context(&codec);
        if (format)
            library.avformat_close_input(&format);
        library.av_channel_layout_uninit(&output);
        library.av_channel_layout_uninit(&input);
    }
};

MediaFile::MediaFile() = default;

MediaFile::~MediaFile()
{
    Close();
}

bool MediaFile::probe(const std::string& path, const uint8_t* bytes, int count, const std::string& extension)
{
    // The editor's own temporary files are never anyone else's.
    if (extension == ".tmp")
        return false;
    MediaFile trial;
    if (trial.Open(path.c_str(), nullptr) == 0)
        return true;
    // A file named as ours whose content a container recognises is ours
    // even when it fails to open: it is damaged, and saying so beats
    // calling its type unknown. (A playlist, which names other files, is
    // not named as ours.)
    return namedAsOurs(path) && mediaLibrary() && containerOf(bytes, count);
}

void MediaFile::Attach(Oap::CueList* cues, Oap::InfoList* info, Oap::Asker* asker)
{
    cues_ = cues;
    info_ = info;
    asker_ = asker;
}

Oap::Format* MediaFile::CurrentFormat()
{
    return new SystemFormat(stream_ ? layout_ : SystemFormat());
}

int MediaFile::Open(const char* path, Oap::Format*)
{
    Close();
    if (!path || !isRegularFile(path))
        return Oerr::CannotOpen;
    path_ = path;
    int code = 0;
    try {
        code = openStream();
        if (code == 0)
            readTags();
    } catch (const std::bad_alloc&) {
        code = Oerr::OutOfMemory;
    }
    if (code == Oerr::CannotRead) {
        if (const AVInputFormat* container = namedAsOurs(path_) ? containerOfFile(path_) : nullptr)
            Oerr::noteRefusal(Oerr::Refusal(Oerr::CannotRead,
                "The file is damaged and cannot be read (" + std::string(container->long_name) + ": " + complaint_
                    + ")."));
        else
            code = Oerr::TypeNotSupported;
    }
    if (code != 0)
        Close();
    return code;
}

void MediaFile::readTags()
{
    const MediaLibrary& library = media();
    const AVFormatContext& format = *stream_->format;
    if (info_) {
        // Some containers tag the file, others (Ogg) the stream.
        const AVDictionary* sources[] = { format.metadata, format.streams[stream_->index]->metadata };
        for (const Tag& tag : tags)
            for (const AVDictionary* source : sources)
                if (const AVDictionaryEntry* entry = library.av_dict_get(source, tag.key, nullptr, 0);
                    entry && entry->value && *entry->value) {
                    info_->Set(tag.item, entry->value);
                    break;
                }
    }
    if (cues_) {
        for (unsigned i = 0; i < format.nb_chapters; ++i) {
            const AVChapter& chapter = *format.chapters[i];
            const AVDictionaryEntry* title = library.av_dict_get(chapter.metadata, "title", nullptr, 0);
            const std::string name = title && title->value && *title->value ? title->value : std::to_string(i + 1);
            Oap::CuePoint cue { std::max(0.0, static_cast<double>(chapter.start) * av_q2d(chapter.time_base)),
                name.c_str(), "" };
            cues_->Add(&cue);
        }
    }
}

int MediaFile::openStream()
{
    stream_.reset();
    pending_.clear();
    taken_ = 0;
    position_ = 0;
    complaint_.clear();
    if (!mediaLibrary())
        return Oerr::TypeNotSupported;
    const MediaLibrary& library = media();
    // What the libraries said about a file they could not make sense of.
    auto damaged = [this](int averror) {
        complaint_ = errorText(averror);
        return Oerr::CannotRead;
    };
    auto stream = std::make_unique<Stream>();
    stream->url = "file:" + path_;
    stream->format = library.avformat_alloc_context();
    if (!stream->format)
        return Oerr::OutOfMemory;
    stream->format->opaque = &stream->url;
    stream->format->io_open = openOnlyTheFile;
    // The libraries' own opens, made without the callback (the parts of a
    // concatenation), find no protocol allowed; the callback opens the one
    // file through "file" alone.
    AVDictionary* options = nullptr;
    library.av_dict_set(&options, "protocol_whitelist", "none", 0);
    int result = library.avformat_open_input(&stream->format, stream->url.c_str(), nullptr, &options);
    library.av_dict_free(&options);
    if (result < 0)
        return damaged(result); // the context is gone with the failure
    if (result = library.avformat_find_stream_info(stream->format, nullptr); result < 0)
        return damaged(result);
    const AVCodec* decoder = nullptr;
    stream->index = library.av_find_best_stream(stream->format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (stream->index == AVERROR_DECODER_NOT_FOUND)
        return Oerr::FormatNotSupported;
    if (stream->index < 0 || !decoder)
        return Oerr::TypeNotSupported;
    AVStream* audio = stream->format->streams[stream->index];
    stream->codec = library.avcodec_alloc_context3(decoder);
    if (!stream->codec || library.avcodec_parameters_to_context(stream->codec, audio->codecpar) < 0)
        return Oerr::FormatNotSupported;
    stream->codec->pkt_timebase = audio->time_base;
    if (result = library.avcodec_open2(stream->codec, decoder, nullptr); result < 0)
        return damaged(result);
    const int rate = stream->codec->sample_rate;
    const int inputChannels = stream->codec->ch_layout.nb_channels;
    if (!isReadableRate(rate) || inputChannels <= 0)
        return Oerr::FormatNotSupported;
    // The engine holds one or two channels: more are mixed down to stereo.
    const int channels = std::min(inputChannels, 2);
    library.av_channel_layout_default(&stream->output, channels);
    stream->packet = library.av_packet_alloc();
    stream->frame = library.av_frame_alloc();
    if (!stream->packet || !stream->frame)
        return Oerr::OutOfMemory;

    double seconds = -1;
    if (audio->duration != AV_NOPTS_VALUE && audio->duration > 0)
        seconds = static_cast<double>(audio->duration) * av_q2d(audio->time_base);
    else if (stream->format->duration != AV_NOPTS_VALUE && stream->format->duration > 0)
        seconds = static_cast<double>(stream->format->duration) / AV_TIME_BASE;
    // Without a duration, a minute's worth: the length is only an estimate.
    int64_t length = seconds < 0 ? int64_t { rate } * 60 : static_cast<int64_t>(std::trunc(seconds * rate + 0.5));
    if (length <= 0)
        return Oerr::NoAudio;

    layout_ = SystemFormat();
    layout_.encoding = RawFormat::IeeeFloat;
    layout_.bits = 32;
    layout_.channels = channels;
    layout_.rate = rate;
    layout_.flags = Oap::DecodeWhole | Oap::InexactLength;
    length_ = length;
    stream_ = std::move(stream);
    return 0;
}

int MediaFile::Close()
{
    stream_.reset();
    pending_ = {};
    taken_ = 0;
    length_ = 0;
    position_ = 0;
    return 0;
}

bool MediaFile::convert(const AVFrame* frame)
{
    const MediaLibrary& library = media();
    Stream& stream = *stream_;
    if (frame
        && (!stream.resampler || frame->format != stream.inputFormat || frame->sample_rate != stream.inputRate
            || frame->ch_layout.nb_channels != stream.input.nb_channels)) {
        library.swr_free(&stream.resampler);
        library.av_channel_layout_uninit(&stream.input);
        const AVChannelLayout& given = frame->ch_layout.nb_channels > 0 ? frame->ch_layout : stream.codec->ch_layout;
        if (given.order == AV_CHANNEL_ORDER_UNSPEC)
            library.av_channel_layout_default(&stream.input, given.nb_channels);
        else if (library.av_channel_layout_copy(&stream.input, &given) < 0)
            return false;
        stream.inputFormat = frame->format;
        stream.inputRate = frame->sample_rate > 0 ? frame->sample_rate : layout_.rate;
        if (library.swr_alloc_set_opts2(&stream.resampler, &stream.output, AV_SAMPLE_FMT_FLT, layout_.rate,
                &stream.input, static_cast<AVSampleFormat>(stream.inputFormat), stream.inputRate, 0, nullptr)
                < 0
            || library.swr_init(stream.resampler) < 0)
            return false;
    }
    if (!stream.resampler)
        return true;
    const int inputFrames = frame ? frame->nb_samples : 0;
    const int room = library.swr_get_out_samples(stream.resampler, inputFrames);
    if (room < 0)
        return false;
    const int channels = layout_.channels;
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(taken_));
    taken_ = 0;
    const size_t held = pending_.size();
    pending_.resize(held + static_cast<size_t>(room) * channels);
    auto* out = reinterpret_cast<uint8_t*>(pending_.data() + held);
    const int got = library.swr_convert(
        stream.resampler, &out, room, frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr, inputFrames);
    pending_.resize(held + static_cast<size_t>(std::max(got, 0)) * channels);
    return got >= 0;
}

bool MediaFile::decodeMore()
{
    const MediaLibrary& library = media();
    Stream& stream = *stream_;
    while (!stream.drained) {
        int result = library.avcodec_receive_frame(stream.codec, stream.frame);
        if (result == 0) {
            bool converted = convert(stream.frame);
            library.av_frame_unref(stream.frame);
            if (!converted)
                throw Oerr::Exception(Oerr::CannotRead);
            if (pending_.size() > taken_)
                return true;
            continue;
        }
        if (result == AVERROR_EOF || stream.demuxed) {
            stream.drained = true;
            break;
        }
        if (result != AVERROR(EAGAIN))
            throw Oerr::Exception(Oerr::CannotRead);
        result = library.av_read_frame(stream.format, stream.packet);
        if (result < 0) {
            stream.demuxed = true;
            library.avcodec_send_packet(stream.codec, nullptr);
            continue;
        }
        // A damaged packet is left out, as players do; the rest still plays.
        if (stream.packet->stream_index == stream.index)
            library.avcodec_send_packet(stream.codec, stream.packet);
        library.av_packet_unref(stream.packet);
    }
    if (!stream.flushed) {
        stream.flushed = true;
        if (!convert(nullptr))
            throw Oerr::Exception(Oerr::CannotRead);
    }
    return pending_.size() > taken_;
}

int MediaFile::Read(float* buffer, int frames)
{
    if (!stream_)
        return -Oerr::InterfaceNotAvailable;
    const int channels = layout_.channels;
    int delivered = 0;
    try {
        while (delivered < frames) {
            const size_t available = (pending_.size() - taken_) / static_cast<size_t>(channels);
            if (available == 0) {
                if (!decodeMore())
                    break;
                continue;
            }
            const size_t count = std::min(available, static_cast<size_t>(frames - delivered));
            std::memcpy(buffer + static_cast<size_t>(delivered) * channels, pending_.data() + taken_,
                count * channels * sizeof(float));
            taken_ += count * channels;
            delivered += static_cast<int>(count);
        }
    } catch (const Oerr::Exception& failure) {
        return -failure.code();
    } catch (const std::bad_alloc&) {
        return -Oerr::OutOfMemory;
    }
    position_ += delivered;
    return delivered;
}

int MediaFile::Seek(int64_t frame)
{
    if (!stream_)
        return Oerr::InterfaceNotAvailable;
    if (frame == position_)
        return 0;
    if (frame < 0)
        return Oerr::CannotSeek;
    // Containers seek to packets, not to samples: the host decodes these
    // files whole and seldom seeks, so a seek decodes again from the start
    // and drops the frames before the target, which is exact everywhere.
    const int64_t length = length_;
    int code = 0;
    try {
        code = openStream();
    } catch (const std::bad_alloc&) {
        code = Oerr::OutOfMemory;
    }
    length_ = length;
    if (code != 0) {
        Close();
        return Oerr::CannotSeek;
    }
    std::vector<float> scratch(static_cast<size_t>(8192) * layout_.channels);
    while (position_ < frame) {
        int got = Read(scratch.data(), static_cast<int>(std::min<int64_t>(frame - position_, 8192)));
        if (got < 0)
            return -got;
        if (got == 0)
            break;
    }
    return 0;
}
