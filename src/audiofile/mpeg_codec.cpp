/*
 * Wraps libmpg123 and libmp3lame behind the program's decoder and encoder bases. MpegDecoder pulls
 * blocks from its reader, feeds them to an mpg123 handle and copies float frames out; going
 * backwards restarts the handle at byte 0 and decodes forward again. MpegEncoder sets up a lame
 * handle from an MpegFormat and encodes float frames in fixed blocks through its writer. On close
 * it flushes, closes the writer, then writes lame's information frame back at dataStart through
 * the File it shares with its caller. Both need open() before read or write, which otherwise raise
 * InterfaceNotAvailable.
 */
#include "audiofile/mpeg_codec.h"

#include "base/errors.h"

#include <lame/lame.h>
#include <mpg123.h>

#include <algorithm>
#include <mutex>
#include <vector>

// ---- MpegDecoder

struct MpegDecoder::Handle {
    // Owned solely by the Handle and deleted with it, so replacing or resetting handle_ frees the
    // decoder.
    mpg123_handle* decoder = nullptr;
    ~Handle()
    {
        if (decoder)
            mpg123_delete(decoder);
    }
};

namespace {

// Bytes handed to the decoder at a time.
constexpr int feedBytes = 16384;

void initialiseDecoderLibrary()
{
    // Required once per process before the first handle by older versions;
    // a no-op in newer ones.
    static std::once_flag once;
    // call_once keeps concurrent first calls from running the initialisation twice.
    std::call_once(once, [] { mpg123_init(); });
}

} // namespace

MpegDecoder::MpegDecoder(std::unique_ptr<CodecReader> reader, int channels, int rate)
    : AudioDecoder(std::move(reader), channels, feedBytes)
    , rate_(rate)
{
}

MpegDecoder::~MpegDecoder() = default;

void MpegDecoder::start()
{
    initialiseDecoderLibrary();
    // Assigning a new Handle destroys any earlier one, which is how seek's restart drops the old
    // decoder state.
    handle_ = std::make_unique<Handle>();
    int error = MPG123_OK;
    handle_->decoder = mpg123_new(nullptr, &error);
    mpg123_handle* decoder = handle_->decoder;
    if (!decoder)
        throw Oerr::Exception(Oerr::NoCodec);
    mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // Only the format the scan found: a mono stream is given as stereo
    // when the sound is stereo, and the other way round.
    mpg123_format_none(decoder);
    // Float 32 output matches the float buffers read() fills; the channel count picks mono or
    // stereo output.
    if (mpg123_format(decoder, rate_, channels_ == 1 ? MPG123_MONO : MPG123_STEREO, MPG123_ENC_FLOAT_32) != MPG123_OK
        || mpg123_open_feed(decoder) != MPG123_OK)
        throw Oerr::Exception(Oerr::NoCodec);
    inputEnded_ = false;
    // Position counts frames delivered since this start, which seek compares against.
    position_ = 0;
}

void MpegDecoder::open()
{
    reader_->open();
    start();
}

void MpegDecoder::close()
{
    // The decoder goes first, so nothing is left that could still read from the reader once it is
    // closed.
    handle_.reset();
    reader_->close();
}

bool MpegDecoder::feed()
{
    int64_t got = reader_->read(bytes_.data(), static_cast<int64_t>(bytes_.size()));
    // Zero or a negative count both end the input; read() then stops with what it has.
    if (got <= 0)
        return false;
    if (mpg123_feed(handle_->decoder, bytes_.data(), static_cast<size_t>(got)) != MPG123_OK)
        throw Oerr::Exception(Oerr::OutOfMemory);
    return true;
}

int MpegDecoder::read(float* buffer, int frames)
{
    if (!handle_)
        throw Oerr::Exception(Oerr::InterfaceNotAvailable);
    const size_t frameBytes = sizeof(float) * static_cast<size_t>(channels_);
    int delivered = 0;
    while (delivered < frames) {
        size_t done = 0;
        // The offset is computed in 64 bits, so delivered times channels cannot overflow int on
        // large requests.
        auto* into = reinterpret_cast<unsigned char*>(buffer + static_cast<int64_t>(delivered) * channels_);
        int result = mpg123_read(handle_->decoder, into, static_cast<size_t>(frames - delivered) * frameBytes, &done);
        // E.g. stereo: frameBytes is 8, so 8192 bytes done is 1024 frames.
        delivered += static_cast<int>(done / frameBytes);
        if (result == MPG123_NEED_MORE) {
            // Feeds one block and loops; once the reader is exhausted, later calls return at once
            // with what is decoded.
            if (inputEnded_ || !feed()) {
                inputEnded_ = true;
                break;
            }
        } else if (result == MPG123_DONE) {
            break;
        } else if (result != MPG123_OK && result != MPG123_NEW_FORMAT) {
            throw Oerr::Exception(Oerr::Corrupt);
        }
    }
    position_ += delivered;
    return delivered;
}

void MpegDecoder::seek(int64_t frame)
{
    if (frame < 0)
        throw Oerr::Exception(Oerr::CannotSeek);
    if (frame == position_)
        return;
    if (frame < position_) {
        // Backwards: rewind the reader and rebuild the decoder; start() resets position_ to 0.
        if (!reader_->seek(0))
            throw Oerr::Exception(Oerr::CannotSeek);
        start();
    }
    // Forward skipping decodes into a scratch buffer of 4096 frames at a time.
    std::vector<float> skipped(static_cast<size_t>(4096) * channels_);
    while (position_ < frame) {
        int want = static_cast<int>(std::min<int64_t>(4096, frame - position_));
        if (read(skipped.data(), want) == 0)
            break;
    }
}

// ---- MpegEncoder

struct MpegEncoder::Handle {
    lame_t encoder = nullptr;
    std::vector<unsigned char> output;
    ~Handle()
    {
        if (encoder)
            lame_close(encoder);
    }
};

namespace {

// Frames given to the encoder at a time; its output buffer is sized for
// them as its interface asks (1.25 x samples + 7200).
constexpr int encodeFrames = 8192;
// 8192 frames give 8192 * 5 / 4 + 7200 = 17440 bytes.
constexpr int encodeOutputBytes = encodeFrames * 5 / 4 + 7200;

} // namespace

MpegEncoder::MpegEncoder(File& file, int64_t dataStart, const MpegFormat& format)
    : AudioEncoder(std::make_unique<CodecFileWriter>(file), format.mode == MpegFormat::ChannelMode::Mono ? 1 : 2, 0)
    , file_(file)
    , dataStart_(dataStart)
    , format_(format)
{
}

MpegEncoder::~MpegEncoder() = default;

void MpegEncoder::open()
{
    // The writer is opened before the encoder exists, so a failed open leaves no lame state.
    writer_->open();
    handle_ = std::make_unique<Handle>();
    handle_->output.resize(encodeOutputBytes);
    lame_t encoder = lame_init();
    if (!encoder)
        throw Oerr::Exception(Oerr::NoCodec);
    handle_->encoder = encoder;
    lame_set_in_samplerate(encoder, format_.rate);
    lame_set_out_samplerate(encoder, format_.rate);
    lame_set_num_channels(encoder, channels_);
    // The ChannelMode values 0 to 3 are passed to lame as its mode numbers unchanged.
    lame_set_mode(encoder, static_cast<MPEG_mode>(format_.mode));
    // Bits per second become kbit/s: 128000 gives 128.
    lame_set_brate(encoder, format_.bitRate / 1000);
    lame_set_extension(encoder, (format_.headerFlags & MpegFormat::Private) ? 1 : 0);
    lame_set_error_protection(encoder, (format_.headerFlags & MpegFormat::Crc) ? 1 : 0);
    lame_set_copyright(encoder, (format_.headerFlags & MpegFormat::Copyright) ? 1 : 0);
    lame_set_original(encoder, (format_.headerFlags & MpegFormat::Original) ? 1 : 0);
    if (format_.vbr()) {
        lame_set_VBR(encoder, vbr_default);
        // Clamped to lame's quality range, 0 best to 9 smallest.
        lame_set_VBR_q(encoder, std::clamp(format_.vbrQuality, 0, 9));
        // In VBR the format's bitRate is the minimum and maxBitRate the ceiling.
        lame_set_VBR_min_bitrate_kbps(encoder, format_.bitRate / 1000);
        lame_set_VBR_max_bitrate_kbps(encoder, format_.maxBitRate / 1000);
    }
    // The information frame goes first in both kinds of stream: it carries
    // the encoder's delay and padding, and for VBR the seek table.
    lame_set_bWriteVbrTag(encoder, 1);
    // Tags are written by the file type before the stream, so the encoder adds none.
    lame_set_write_id3tag_automatic(encoder, 0);
    if (lame_init_params(encoder) < 0)
        throw Oerr::Exception(Oerr::NoCodec);
}

void MpegEncoder::encoded(int bytes)
{
    // A negative count is an encoder error.
    if (bytes < 0)
        throw Oerr::Exception(Oerr::NoCodec);
    if (bytes > 0)
        writer_->write(handle_->output.data(), bytes);
}

int MpegEncoder::write(const float* buffer, int frames)
{
    if (!handle_)
        throw Oerr::Exception(Oerr::InterfaceNotAvailable);
    unsigned char* output = handle_->output.data();
    for (int done = 0; done < frames;) {
        int take = std::min(encodeFrames, frames - done);
        const float* block = buffer + static_cast<int64_t>(done) * channels_;
        // The interleaved call takes two channels whatever the count.
        int bytes = channels_ == 1
            ? lame_encode_buffer_ieee_float(handle_->encoder, block, block, take, output, encodeOutputBytes)
            : lame_encode_buffer_interleaved_ieee_float(handle_->encoder, block, take, output, encodeOutputBytes);
        encoded(bytes);
        done += take;
    }
    return frames;
}

void MpegEncoder::close()
{
    if (!handle_)
        return;
    // Flushing writes the encoder's remaining buffered audio before the writer closes.
    encoded(lame_encode_flush(handle_->encoder, handle_->output.data(), encodeOutputBytes));
    writer_->close();
    // The information frame is built after the flush, since it needs the final counts.
    unsigned char frame[8192];
    size_t bytes = lame_get_lametag_frame(handle_->encoder, frame, sizeof frame);
    // lame answers the size it needs when the buffer is too small, so a size above the buffer is
    // not written. The frame replaces the encoder's first frame at dataStart, after any ID3v2 tag.
    if (bytes > 0 && bytes <= sizeof frame && file_.writeAt(frame, static_cast<int64_t>(bytes), dataStart_) < 0)
        throw Oerr::Exception(Oerr::CannotWrite);
    // Clearing the handle makes a second close return at once.
    handle_.reset();
}
