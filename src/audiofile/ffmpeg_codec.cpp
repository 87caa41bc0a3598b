/*
 * Implements the compression service over FFmpeg for IMA ADPCM, Microsoft ADPCM and GSM 6.10.
 * FfmpegService::open picks a DecodeStream when the source is a listed codec's record and the
 * destination is matching 16-bit PCM, and an EncodeStream for the reverse. Each open validates the
 * record through framesPerBlock, configures an FFmpeg codec context and returns null on any
 * failure. DecodeStream sends one block per packet and holds decoded samples in pending_ until the
 * destination has room. EncodeStream gathers one frame of samples in waiting_ and writes one
 * packet per frame.
 */
#include "audiofile/ffmpeg_codec.h"

#include "audiofile/ffmpeg_library.h"
#include "audiofile/readable_rate.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// The bridge keeps the contract the WAVE type expects of a system codec:
// a stream opens only between a known compressed record and 16-bit PCM of
// the same channels and rate; it predicts sizes in whole blocks; convert
// takes whole blocks unless told the input ends, then pads or flushes.

namespace {

struct CodecInfo {
    int tag;
    AVCodecID id;
    const char* encoder;
    const char* name;
};

// Maps each WAVE tag to its FFmpeg decoder id, encoder name and display name; codecFor searches it
// and answers null for other tags.
constexpr CodecInfo codecs[] = {
    { WaveRecord::ImaAdpcm, AV_CODEC_ID_ADPCM_IMA_WAV, "adpcm_ima_wav", "IMA ADPCM" },
    { WaveRecord::MsAdpcm, AV_CODEC_ID_ADPCM_MS, "adpcm_ms", "Microsoft ADPCM" },
    { WaveRecord::Gsm610, AV_CODEC_ID_GSM_MS, "libgsm_ms", "GSM 6.10" },
};

const CodecInfo* codecFor(int tag)
{
    for (const CodecInfo& codec : codecs)
        if (codec.tag == tag)
            return &codec;
    return nullptr;
}

// Frames one block of the record decodes to; 0 for records the bridge does
// not take.
int framesPerBlock(const WaveRecord& record)
{
    int channels = record.channels();
    int align = record.blockAlign();
    if (channels < 1 || channels > 2 || align < 1 || !isReadableRate(record.rate()))
        return 0;
    switch (record.tag()) {
    case WaveRecord::ImaAdpcm:
        // IMA mono with align 256 gives (256 - 4) x 8 / 4 + 1 = 505 frames; stereo with align 512
        // gives 505 too.
        return align > 4 * channels ? (align - 4 * channels) * 8 / (4 * channels) + 1 : 0;
    case WaveRecord::MsAdpcm:
        // Microsoft ADPCM mono with align 256 gives (256 - 7) x 2 + 2 = 500 frames.
        return align > 7 * channels ? (align - 7 * channels) * 2 / channels + 2 : 0;
    case WaveRecord::Gsm610:
        // GSM is taken only as mono 65-byte blocks.
        return align == 65 && channels == 1 ? 320 : 0;
    default:
        return 0;
    }
}

struct ContextDeleter {
    // The FFmpeg free functions take the pointer's address, so the deleters pass a local copy.
    void operator()(AVCodecContext* context) const { ffmpeg().avcodec_free_context(&context); }
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const { ffmpeg().av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { ffmpeg().av_packet_free(&packet); }
};
using Context = std::unique_ptr<AVCodecContext, ContextDeleter>;
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;

bool isPcm16For(const WaveRecord& pcm, const WaveRecord& codec)
{
    // Only tag, bits, channels and rate are compared; block align and average rate are not.
    return pcm.tag() == WaveRecord::Pcm && pcm.bits() == 16 && pcm.channels() == codec.channels()
        && pcm.rate() == codec.rate();
}

bool setExtradata(AVCodecContext& context, const WaveRecord& record)
{
    int size = record.extraSize();
    // A record with no extra bytes, or one shorter than its declared extra size, opens the codec
    // without extradata.
    if (size <= 0 || record.bytes().size() < static_cast<size_t>(WaveRecord::baseSize + size))
        return true;
    // FFmpeg reads extradata with zeroed padding after it; the context owns the buffer from here
    // and frees it with itself.
    context.extradata = static_cast<uint8_t*>(ffmpeg().av_mallocz(static_cast<size_t>(size) + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!context.extradata)
        return false;
    std::memcpy(context.extradata, record.extra(), static_cast<size_t>(size));
    context.extradata_size = size;
    return true;
}

// Copies a decoded frame's samples into interleaved 16-bit samples.
void interleave(const AVFrame& frame, int channels, std::vector<int16_t>& out)
{
    int frames = frame.nb_samples;
    size_t at = out.size();
    out.resize(at + static_cast<size_t>(frames) * channels);
    int16_t* target = out.data() + at;
    // Planar frames are interleaved per channel, so stereo left sample i goes to 2i and right
    // sample i to 2i + 1. Any other format is copied as packed 16-bit.
    if (frame.format == AV_SAMPLE_FMT_S16P) {
        for (int c = 0; c < channels; ++c) {
            const auto* plane = reinterpret_cast<const int16_t*>(frame.extended_data[c]);
            for (int i = 0; i < frames; ++i)
                target[i * channels + c] = plane[i];
        }
    } else {
        std::memcpy(target, frame.extended_data[0], static_cast<size_t>(frames) * channels * 2);
    }
}

class DecodeStream final : public CompressionStream {
public:
    static std::unique_ptr<CompressionStream> open(const WaveRecord& record)
    {
        const CodecInfo* info = codecFor(record.tag());
        int spb = framesPerBlock(record);
        if (!info || spb == 0 || record.rate() == 0 || record.channels() > 2 || !ffmpegLibrary())
            return nullptr;
        const AVCodec* codec = ffmpeg().avcodec_find_decoder(info->id);
        if (!codec)
            return nullptr;
        Context context(ffmpeg().avcodec_alloc_context3(codec));
        if (!context)
            return nullptr;
        // The decoder is configured from the record's rate, channels, block align, bits and extra
        // bytes.
        context->sample_rate = static_cast<int>(record.rate());
        ffmpeg().av_channel_layout_default(&context->ch_layout, record.channels());
        context->block_align = record.blockAlign();
        context->bits_per_coded_sample = record.bits();
        if (!setExtradata(*context, record) || ffmpeg().avcodec_open2(context.get(), codec, nullptr) < 0)
            return nullptr;
        auto stream = std::unique_ptr<DecodeStream>(new DecodeStream(std::move(context), record, spb));
        // frame_ and packet_ are allocated in the constructor, so their failure is checked here.
        if (!stream->frame_ || !stream->packet_)
            return nullptr;
        return stream;
    }

    uint32_t destinationSize(uint32_t sourceBytes) override
    {
        // Only whole source blocks count: 1000 bytes of mono IMA in 256-byte blocks is 3 blocks of
        // 505 frames, 3030 bytes.
        return static_cast<uint32_t>(
            std::min<uint64_t>(static_cast<uint64_t>(sourceBytes / align_) * blockBytes(), UINT32_MAX));
    }
    uint32_t sourceSize(uint32_t destinationBytes) override
    {
        // Rounds down to whole blocks: 4096 bytes for that record fit 4 blocks of 1010 bytes, so
        // it asks for 1024 source bytes.
        return static_cast<uint32_t>(destinationBytes / blockBytes() * align_);
    }

    bool convert(const uint8_t* source, uint32_t sourceBytes, uint8_t* destination, uint32_t destinationBytes, bool end,
        uint32_t& sourceUsed, uint32_t& destinationUsed) override
    {
        sourceUsed = 0;
        destinationUsed = 0;
        for (;;) {
            // Decoded samples first, as far as they fit.
            size_t room = (destinationBytes - destinationUsed) / 2;
            size_t take = std::min(room, pending_.size() - pendingAt_);
            // Only whole frames are copied, so a stereo pair is never split across calls.
            take -= take % channels_;
            if (take > 0)
                std::memcpy(destination + destinationUsed, pending_.data() + pendingAt_, take * 2);
            destinationUsed += static_cast<uint32_t>(take * 2);
            pendingAt_ += take;
            // Samples left in pending_ wait for the next call; no new block is decoded until they
            // are out.
            if (pendingAt_ < pending_.size())
                return true; // the destination is full
            pending_.clear();
            pendingAt_ = 0;
            uint32_t left = sourceBytes - sourceUsed;
            uint32_t block = std::min<uint32_t>(left, static_cast<uint32_t>(align_));
            // A partial block is held back unless end is set, and then it is decoded. sourceUsed
            // stops before a held-back block, so the caller offers it again.
            if (left == 0 || (block < static_cast<uint32_t>(align_) && !end))
                return true;
            if (!decodeBlock(source + sourceUsed, block))
                return false;
            sourceUsed += block;
        }
    }

    void reset() override
    {
        ffmpeg().avcodec_flush_buffers(context_.get());
        pending_.clear();
        pendingAt_ = 0;
    }

private:
    DecodeStream(Context context, const WaveRecord& record, int spb)
        : context_(std::move(context))
        , frame_(ffmpeg().av_frame_alloc())
        , packet_(ffmpeg().av_packet_alloc())
        , align_(record.blockAlign())
        , channels_(record.channels())
        , framesPerBlock_(spb)
    {
    }

    uint32_t blockBytes() const { return static_cast<uint32_t>(framesPerBlock_ * channels_ * 2); }

    bool decodeBlock(const uint8_t* bytes, uint32_t size)
    {
        // A short last block may not decode; it is then dropped, not an error.
        bool whole = static_cast<int>(size) == align_;
        if (ffmpeg().av_new_packet(packet_.get(), static_cast<int>(size)) < 0)
            return false;
        std::memcpy(packet_->data, bytes, size);
        int sent = ffmpeg().avcodec_send_packet(context_.get(), packet_.get());
        ffmpeg().av_packet_unref(packet_.get());
        // Invalid data in a whole block, or any error in a short one, answers true with no
        // samples, so a damaged block is skipped rather than ending the conversion.
        if (sent < 0)
            return !whole || sent == AVERROR_INVALIDDATA;
        for (;;) {
            int got = ffmpeg().avcodec_receive_frame(context_.get(), frame_.get());
            // EAGAIN and EOF mean the decoder has nothing more for this packet.
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return true;
            if (got < 0)
                return !whole || got == AVERROR_INVALIDDATA;
            interleave(*frame_, channels_, pending_);
            ffmpeg().av_frame_unref(frame_.get());
        }
    }

    Context context_;
    Frame frame_;
    Packet packet_;
    int align_;
    int channels_;
    int framesPerBlock_;
    std::vector<int16_t> pending_;
    size_t pendingAt_ = 0;
};

class EncodeStream final : public CompressionStream {
public:
    static std::unique_ptr<CompressionStream> open(const WaveRecord& record)
    {
        const CodecInfo* info = codecFor(record.tag());
        if (!info || framesPerBlock(record) == 0 || record.rate() == 0 || record.channels() > 2 || !ffmpegLibrary())
            return nullptr;
        const AVCodec* codec = ffmpeg().avcodec_find_encoder_by_name(info->encoder);
        if (!codec)
            return nullptr;
        Context context(ffmpeg().avcodec_alloc_context3(codec));
        if (!context)
            return nullptr;
        context->sample_rate = static_cast<int>(record.rate());
        ffmpeg().av_channel_layout_default(&context->ch_layout, record.channels());
        // Uses the first sample format the encoder lists, or packed 16-bit when it lists none;
        // encodeFrame fills planar and packed layouts.
        context->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        // GSM gets no block size option; the ADPCM encoders take the record's block align.
        if (record.tag() != WaveRecord::Gsm610)
            ffmpeg().av_opt_set_int(context->priv_data, "block_size", record.blockAlign(), 0);
        if (ffmpeg().avcodec_open2(context.get(), codec, nullptr) < 0)
            return nullptr;
        // The encoder must make exactly the blocks the record describes.
        if (context->block_align != record.blockAlign() || context->frame_size != framesPerBlock(record))
            return nullptr;
        auto stream = std::unique_ptr<EncodeStream>(new EncodeStream(std::move(context), record));
        if (!stream->frame_ || !stream->packet_)
            return nullptr;
        return stream;
    }

    uint32_t destinationSize(uint32_t sourceBytes) override
    {
        // Rounds up to whole blocks: mono IMA takes 1010 bytes per block, so 2000 bytes is 2
        // blocks, 512 bytes with align 256.
        uint64_t blocks = (sourceBytes + blockSamplesBytes() - 1) / blockSamplesBytes();
        return static_cast<uint32_t>(std::min<uint64_t>(blocks * align_, UINT32_MAX));
    }
    // Rounds down: room for 600 bytes with align 256 is 2 blocks, so 2020 source bytes are asked
    // for.
    uint32_t sourceSize(uint32_t destinationBytes) override { return destinationBytes / align_ * blockSamplesBytes(); }

    bool convert(const uint8_t* source, uint32_t sourceBytes, uint8_t* destination, uint32_t destinationBytes, bool end,
        uint32_t& sourceUsed, uint32_t& destinationUsed) override
    {
        sourceUsed = 0;
        destinationUsed = 0;
        const size_t frameSamples = static_cast<size_t>(frameSize_) * channels_;
        // Runs only while a whole block fits in the destination.
        while (destinationBytes - destinationUsed >= static_cast<uint32_t>(align_)) {
            if (waiting_.size() < frameSamples) {
                size_t want = frameSamples - waiting_.size();
                size_t available = (sourceBytes - sourceUsed) / 2;
                size_t take = std::min(want, available);
                const auto* samples = reinterpret_cast<const int16_t*>(source + sourceUsed);
                waiting_.insert(waiting_.end(), samples, samples + take);
                sourceUsed += static_cast<uint32_t>(take * 2);
                if (waiting_.size() < frameSamples) {
                    // A partial frame stays in waiting_ for the next call, its samples already
                    // counted in sourceUsed. With end set and nothing waiting, there is nothing to
                    // write. An odd trailing source byte is never taken.
                    if (!end || waiting_.empty())
                        return true;
                    // The last block is padded with silence; the frame count
                    // in the file's "fact" chunk says where the sound ends.
                    waiting_.resize(frameSamples, 0);
                }
            }
            int written = encodeFrame(destination + destinationUsed, destinationBytes - destinationUsed);
            if (written < 0)
                return false;
            destinationUsed += static_cast<uint32_t>(written);
            // The frame is spent, so the next pass gathers a new one; after a padded last frame
            // the source is empty and the loop ends.
            waiting_.clear();
        }
        return true;
    }

    void reset() override
    {
        ffmpeg().avcodec_flush_buffers(context_.get());
        waiting_.clear();
    }

private:
    EncodeStream(Context context, const WaveRecord& record)
        : context_(std::move(context))
        , frame_(ffmpeg().av_frame_alloc())
        , packet_(ffmpeg().av_packet_alloc())
        , align_(record.blockAlign())
        , channels_(record.channels())
        , frameSize_(context_->frame_size)
    {
    }

    uint32_t blockSamplesBytes() const { return static_cast<uint32_t>(frameSize_ * channels_ * 2); }

    int encodeFrame(uint8_t* destination, uint32_t room)
    {
        AVFrame& frame = *frame_;
        frame.nb_samples = frameSize_;
        frame.format = context_->sample_fmt;
        frame.sample_rate = context_->sample_rate;
        if (ffmpeg().av_channel_layout_copy(&frame.ch_layout, &context_->ch_layout) < 0 || ffmpeg().av_frame_get_buffer(&frame, 0) < 0)
            return -1;
        // Planar encoders get the interleaved samples split per channel; otherwise the samples are
        // copied as they are.
        if (context_->sample_fmt == AV_SAMPLE_FMT_S16P) {
            for (int c = 0; c < channels_; ++c) {
                auto* plane = reinterpret_cast<int16_t*>(frame.extended_data[c]);
                for (int i = 0; i < frameSize_; ++i)
                    plane[i] = waiting_[static_cast<size_t>(i) * channels_ + c];
            }
        } else {
            std::memcpy(frame.extended_data[0], waiting_.data(), waiting_.size() * 2);
        }
        int sent = ffmpeg().avcodec_send_frame(context_.get(), &frame);
        ffmpeg().av_frame_unref(&frame);
        if (sent < 0)
            return -1;
        int written = 0;
        for (;;) {
            int got = ffmpeg().avcodec_receive_packet(context_.get(), packet_.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return written;
            // A packet larger than the remaining room is a failure rather than a partial write.
            if (got < 0 || static_cast<uint32_t>(written + packet_->size) > room)
                return -1;
            std::memcpy(destination + written, packet_->data, static_cast<size_t>(packet_->size));
            written += packet_->size;
            ffmpeg().av_packet_unref(packet_.get());
        }
    }

    Context context_;
    Frame frame_;
    Packet packet_;
    int align_;
    int channels_;
    int frameSize_;
    std::vector<int16_t> waiting_;
};

std::vector<uint8_t> word(int value)
{
    // Little-endian 16-bit word: 320 gives bytes 0x40 and 0x01.
    return { static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8) };
}

// The records these codecs use, as the common encoders write them: blocks
// of 256 bytes per channel, doubled for every doubling of the rate above
// 11025 Hz; GSM in 65-byte blocks of 320 frames.
std::vector<WaveRecord> formatTable()
{
    std::vector<WaveRecord> records;
    // Without the library the table is empty; codecs missing an encoder or a decoder are skipped.
    if (!ffmpegLibrary())
        return records;
    const int rates[] = { 8000, 11025, 22050, 44100 };
    for (const CodecInfo& info : codecs) {
        if (!ffmpeg().avcodec_find_encoder_by_name(info.encoder) || !ffmpeg().avcodec_find_decoder(info.id))
            continue;
        for (int rate : rates) {
            // Stereo is listed before mono at each rate.
            for (int channels : { 2, 1 }) {
                if (info.tag == WaveRecord::Gsm610) {
                    if (channels == 2)
                        continue;
                    // Example: GSM at 8000 Hz averages 8000 x 65 / 320 = 1625 bytes per second,
                    // with 320 frames per block in the extra bytes.
                    WaveRecord record = WaveRecord::make(info.tag, 1, rate, 65, 0, rate * 65 / 320, word(320));
                    records.push_back(record);
                    continue;
                }
                // Per channel: 256 bytes at 8000 and 11025 Hz (rate / 11025 floored, at least 1),
                // 512 at 22050 and 1024 at 44100.
                int align = 256 * channels * std::max(1, rate / 11025);
                std::vector<uint8_t> extra;
                // The probe only gives framesPerBlock the tag, channels, rate and block align.
                WaveRecord probe = WaveRecord::make(info.tag, channels, rate, align, 4, 0);
                int spb = framesPerBlock(probe);
                extra = word(spb);
                // Microsoft ADPCM also carries a coefficient count and seven pairs, each written
                // as a 16-bit word; the mask keeps negatives in two's complement.
                if (info.tag == WaveRecord::MsAdpcm) {
                    static const int coefficients[7][2] = { { 256, 0 }, { 512, -256 }, { 0, 0 }, { 192, 64 },
                        { 240, 0 }, { 460, -208 }, { 392, -232 } };
                    auto count = word(7);
                    extra.insert(extra.end(), count.begin(), count.end());
                    for (const auto& pair : coefficients)
                        for (int c : pair) {
                            auto w = word(c & 0xFFFF);
                            extra.insert(extra.end(), w.begin(), w.end());
                        }
                }
                // Example: IMA mono at 22050 Hz has align 512, 1017 frames per block and an
                // average of 22050 x 512 / 1017 = 11100 bytes per second.
                records.push_back(WaveRecord::make(info.tag, channels, rate, align, 4, rate * align / spb, extra));
            }
        }
    }
    return records;
}

class FfmpegService final : public CompressionService {
public:
    std::unique_ptr<CompressionStream> open(const WaveRecord& source, const WaveRecord& destination) override
    {
        // Whichever side carries a listed codec's tag decides the direction; the other side must
        // be 16-bit PCM of the same channels and rate.
        if (codecFor(source.tag()) && isPcm16For(destination, source))
            return DecodeStream::open(source);
        if (codecFor(destination.tag()) && isPcm16For(source, destination))
            return EncodeStream::open(destination);
        return nullptr;
    }

    std::vector<WaveRecord> formats() override
    {
        // Built once on first call; every call returns a copy.
        static const std::vector<WaveRecord> table = formatTable();
        return table;
    }

    std::string tagName(int tag) override
    {
        const CodecInfo* info = codecFor(tag);
        if (info)
            return info->name;
        char text[32];
        // Unlisted tags are shown in hex: tag 85 gives "Format 0x0055".
        std::snprintf(text, sizeof text, "Format 0x%04X", static_cast<unsigned>(tag));
        return text;
    }

    std::string details(const WaveRecord& record) override
    {
        char text[96];
        // Any channel count but 1 is described as stereo.
        std::snprintf(text, sizeof text, "%u Hz, %d bit, %s", record.rate(), record.bits(),
            record.channels() == 1 ? "mono" : "stereo");
        return text;
    }
};

} // namespace

CompressionService& ffmpegCompressionService()
{
    // One service for the process, created on first use.
    static FfmpegService service;
    return service;
}
