/*
 * Bridges libFLAC to the codec interfaces in both directions, with floats on this side and integer
 * samples on libFLAC's. FlacDecoder gives libFLAC C callbacks that pull bytes from its
 * CodecReader. Each decoded frame lands interleaved in the handle's buffer, from which read copies
 * out and seek skips ahead. FlacEncoder builds its metadata blocks and settings in open and
 * converts each write in blocks of encodeFrames. libFLAC pushes the encoded bytes back through
 * writeAt at a tracked offset, so finishing can return to rewrite the header. Both keep their
 * libFLAC object in a Handle that open recreates, and callbacks leave failures in it for the
 * caller to raise.
 */
#include "audiofile/flac_codec.h"

#include "base/errors.h"
#include "base/sample_scale.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_decoder.h>
#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <cmath>

// 8-bit samples scale by 128, as the unsigned bytes of WAVE files do, so
// that an 8-bit WAVE saved as FLAC keeps every sample.
constexpr float eightBitScale = 128.0f;

// Maps a sample of the given width to floats around -1..1. The default case divides by 2 to the
// power bits - 1, so a 20-bit 524287 gives just under 1.0 and -524288 gives -1.0.
float flacSampleToFloat(int32_t sample, int bits)
{
    switch (bits) {
    case 8:
        // -128 gives -1.0 and 127 gives 0.9921875.
        return static_cast<float>(sample) * (1.0f / eightBitScale);
    case 16:
        return SampleScale::fromSigned16(sample);
    case 24:
        return SampleScale::fromSigned24(sample);
    default:
        return static_cast<float>(std::ldexp(static_cast<double>(sample), 1 - bits));
    }
}

// The reverse of flacSampleToFloat. Widths other than 8 and 16 are written as 24-bit, and
// Flac::createFile lets only 8, 16 or 24 through.
int32_t flacSampleFromFloat(float sample, int bits)
{
    switch (bits) {
    case 8:
        // Bounded by -128 and 127, the signed byte's range; a full-scale 1.0 times 128 would be
        // one past it.
        return SampleScale::scaleRound(sample, eightBitScale, -128, 127);
    case 16:
        return SampleScale::toSigned16(sample);
    default:
        return SampleScale::toSigned24(sample);
    }
}

// ---- FlacDecoder

// libFLAC is C: nothing may be thrown through it, so the callbacks keep the
// first failure here and the caller raises it once libFLAC has returned.
struct FlacDecoder::Handle {
    // Owned: the destructor finishes it, then deletes it.
    FLAC__StreamDecoder* decoder = nullptr;
    // Borrowed from the FlacDecoder's reader_, which lives in the base class and so outlives this
    // member handle.
    CodecReader* reader = nullptr;
    // Bounds seeks and answers libFLAC's length and end-of-file questions.
    int64_t fileBytes = 0;
    // Counted by the read and seek callbacks, so tell never has to ask the reader.
    int64_t bytePosition = 0;
    int channels = 0;
    int bits = 0;
    std::vector<float> decoded; // interleaved, from the last frame
    size_t taken = 0; // samples of decoded already delivered
    // Zero while nothing has failed, else the error code a callback caught.
    int failure = 0;

    ~Handle()
    {
        if (decoder) {
            FLAC__stream_decoder_finish(decoder);
            FLAC__stream_decoder_delete(decoder);
        }
    }
};

namespace {

using DecoderHandle = FlacDecoder::Handle;

// Pulls up to *bytes from the reader. A negative count is treated as none, and none at all is
// reported as the end of the stream. An exception from the reader is stored and turned into an
// abort, since it cannot cross libFLAC.
FLAC__StreamDecoderReadStatus readBytes(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* data)
{
    auto& handle = *static_cast<DecoderHandle*>(data);
    try {
        int64_t got = handle.reader->read(buffer, static_cast<int64_t>(*bytes));
        *bytes = static_cast<size_t>(std::max<int64_t>(0, got));
        handle.bytePosition += static_cast<int64_t>(*bytes);
        return *bytes == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    } catch (const Oerr::Exception& failure) {
        handle.failure = failure.code();
        *bytes = 0;
        return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    }
}

// Refuses offsets past the file's end, and bytePosition moves only when the reader's seek
// succeeds.
FLAC__StreamDecoderSeekStatus seekBytes(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* data)
{
    auto& handle = *static_cast<DecoderHandle*>(data);
    if (offset > static_cast<FLAC__uint64>(handle.fileBytes) || !handle.reader->seek(static_cast<int64_t>(offset)))
        return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    handle.bytePosition = static_cast<int64_t>(offset);
    return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
}

FLAC__StreamDecoderTellStatus tellBytes(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* data)
{
    *offset = static_cast<FLAC__uint64>(static_cast<DecoderHandle*>(data)->bytePosition);
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderLengthStatus lengthBytes(const FLAC__StreamDecoder*, FLAC__uint64* length, void* data)
{
    *length = static_cast<FLAC__uint64>(static_cast<DecoderHandle*>(data)->fileBytes);
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

// True once the counted position reaches the size given at construction.
FLAC__bool atEnd(const FLAC__StreamDecoder*, void* data)
{
    auto& handle = *static_cast<DecoderHandle*>(data);
    return handle.bytePosition >= handle.fileBytes;
}

// Interleaves libFLAC's per-channel arrays into the handle's buffer and rewinds taken. For 2
// channels and a 4096-frame block, decoded holds 8192 floats, with channel 1's sample i at index
// 2i + 1.
FLAC__StreamDecoderWriteStatus decodedFrame(
    const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const channels[], void* data)
{
    auto& handle = *static_cast<DecoderHandle*>(data);
    // A stream whose frames change their channel count is not one sound.
    if (static_cast<int>(frame->header.channels) != handle.channels) {
        handle.failure = Oerr::Corrupt;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    const auto frames = static_cast<size_t>(frame->header.blocksize);
    const auto count = static_cast<size_t>(handle.channels);
    handle.decoded.resize(frames * count);
    handle.taken = 0;
    for (size_t c = 0; c < count; ++c) {
        const FLAC__int32* samples = channels[c];
        float* out = handle.decoded.data() + c;
        for (size_t i = 0; i < frames; ++i)
            out[i * count] = flacSampleToFloat(samples[i], handle.bits);
    }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// Metadata is read by Flac through libFLAC's metadata readers, not through this decoder.
void noMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata*, void*) { }

// A damaged frame is skipped by libFLAC, which finds the next one; the
// sound is then shorter than its header says, which reading tells.
void decodingError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) { }

} // namespace

// handle_ starts without a decoder, so read or seek before open throws.
FlacDecoder::FlacDecoder(std::unique_ptr<CodecReader> reader, int channels, int bits, int64_t fileBytes)
    : AudioDecoder(std::move(reader), channels, 0)
    , handle_(std::make_unique<Handle>())
    , bits_(bits)
    , fileBytes_(fileBytes)
{
}

FlacDecoder::~FlacDecoder() = default;

// Must come before read or seek, and a new handle per open drops any earlier decoder. Decoding up
// to the end of the metadata leaves the decoder at the first audio frame. An error caught by a
// callback takes precedence over the generic Corrupt.
void FlacDecoder::open()
{
    reader_->open();
    handle_ = std::make_unique<Handle>();
    handle_->reader = reader_.get();
    handle_->fileBytes = fileBytes_;
    handle_->channels = channels_;
    handle_->bits = bits_;
    handle_->decoder = FLAC__stream_decoder_new();
    if (!handle_->decoder)
        throw Oerr::Exception(Oerr::OutOfMemory);
    if (FLAC__stream_decoder_init_stream(handle_->decoder, readBytes, seekBytes, tellBytes, lengthBytes, atEnd,
            decodedFrame, noMetadata, decodingError, handle_.get())
        != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        throw Oerr::Exception(Oerr::NoCodec);
    if (!FLAC__stream_decoder_process_until_end_of_metadata(handle_->decoder))
        throw Oerr::Exception(handle_->failure ? handle_->failure : Oerr::Corrupt);
    position_ = 0;
}

// The handle is replaced, not reset, because read and seek dereference handle_ and must find one
// so they can refuse with their own errors.
void FlacDecoder::close()
{
    handle_ = std::make_unique<Handle>();
    reader_->close();
}

// Fills buffer with up to frames interleaved frames, decoding one libFLAC frame whenever the
// buffered one is used up. A result smaller than frames means the stream ended.
int FlacDecoder::read(float* buffer, int frames)
{
    Handle& handle = *handle_;
    if (!handle.decoder)
        throw Oerr::Exception(Oerr::InterfaceNotAvailable);
    const auto count = static_cast<size_t>(channels_);
    int done = 0;
    while (done < frames) {
        // The buffer is used up: decode the next frame, unless the stream has ended.
        if (handle.taken == handle.decoded.size()) {
            const FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(handle.decoder);
            if (state == FLAC__STREAM_DECODER_END_OF_STREAM)
                break;
            // An aborted decoder answers every later call with success and
            // no frame: it must not be asked again.
            if (state != FLAC__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC && state != FLAC__STREAM_DECODER_READ_FRAME)
                throw Oerr::Exception(handle.failure ? handle.failure : Oerr::CannotRead);
            handle.decoded.clear();
            handle.taken = 0;
            // A call may process metadata or a skipped frame and leave decoded empty, so the loop
            // checks again rather than copying.
            if (!FLAC__stream_decoder_process_single(handle.decoder))
                throw Oerr::Exception(handle.failure ? handle.failure : Oerr::CannotRead);
            continue;
        }
        // Whole frames left in the buffer, capped by what the caller still wants.
        size_t available = (handle.decoded.size() - handle.taken) / count;
        size_t take = std::min(available, static_cast<size_t>(frames - done));
        std::copy_n(handle.decoded.data() + handle.taken, take * count, buffer + static_cast<size_t>(done) * count);
        handle.taken += take * count;
        done += static_cast<int>(take);
    }
    // position_ counts the frames delivered, which keeps it in step with taken for seek's
    // shortcut.
    position_ += done;
    return done;
}

void FlacDecoder::seek(int64_t frame)
{
    Handle& handle = *handle_;
    if (!handle.decoder || frame < 0)
        throw Oerr::Exception(Oerr::CannotSeek);
    // Readers in place seek before every read: the next frames, or a few
    // ahead within the block already decoded, need no search.
    const auto count = static_cast<size_t>(channels_);
    const int64_t ahead = frame - position_;
    // In stereo, at position_ 1000 with 6192 samples left, a seek to 1500 is 500 frames ahead.
    // That is within the 3096 frames buffered, so taken grows by 1000 samples and nothing is
    // decoded.
    if (ahead >= 0 && static_cast<size_t>(ahead) <= (handle.decoded.size() - handle.taken) / count) {
        handle.taken += static_cast<size_t>(ahead) * count;
        position_ = frame;
        return;
    }
    // Emptied first, because a backward or distant target makes the buffered frame useless.
    handle.decoded.clear();
    handle.taken = 0;
    if (!FLAC__stream_decoder_seek_absolute(handle.decoder, static_cast<FLAC__uint64>(frame))) {
        // The decoder must be flushed before it decodes again.
        FLAC__stream_decoder_flush(handle.decoder);
        // Emptied again, so nothing decoded during the failed seek is delivered.
        handle.decoded.clear();
        throw Oerr::Exception(handle.failure ? handle.failure : Oerr::CannotSeek);
    }
    position_ = frame;
}

// ---- FlacEncoder

struct FlacEncoder::Handle {
    // Owned, and deleted by the destructor before the metadata blocks it points at.
    FLAC__StreamEncoder* encoder = nullptr;
    // Borrowed from the FlacEncoder's file_; encoded bytes go straight to it.
    File* file = nullptr;
    // Where the next write lands; seekOutput moves it back when libFLAC rewrites the header at
    // finish.
    int64_t bytePosition = 0;
    int failure = 0;
    // libFLAC holds these blocks by pointer, so they must outlive the encoder. Each is pushed here
    // as soon as it is made, so a later throw in open still frees it.
    std::vector<FLAC__StreamMetadata*> metadata;
    // Conversion buffer of encodeFrames frames, sized at the end of open.
    std::vector<FLAC__int32> samples;

    ~Handle()
    {
        if (encoder)
            FLAC__stream_encoder_delete(encoder);
        for (FLAC__StreamMetadata* block : metadata)
            FLAC__metadata_object_delete(block);
    }
};

namespace {

using EncoderHandle = FlacEncoder::Handle;

// Frames converted and handed to libFLAC at a time.
constexpr int encodeFrames = 8192;
// Room for tags added later by other tools without rewriting the file, as
// the flac program leaves.
constexpr unsigned paddingBytes = 8192;
// At 44100 Hz this puts seek points 441000 samples apart, so a 60-second sound gets points at 0,
// 441000 and so on up to 2205000: six in all.
constexpr int seekPointSeconds = 10;

// Writes at bytePosition rather than appending, so bytes sent after a backward seek overwrite the
// header in place. A short write becomes CannotWrite, which is caught with any other error and
// kept for the caller.
FLAC__StreamEncoderWriteStatus writeBytes(
    const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes, uint32_t, uint32_t, void* data)
{
    auto& handle = *static_cast<EncoderHandle*>(data);
    try {
        if (handle.file->writeAt(buffer, static_cast<int64_t>(bytes), handle.bytePosition)
            != static_cast<int64_t>(bytes))
            throw Oerr::Exception(Oerr::CannotWrite);
        handle.bytePosition += static_cast<int64_t>(bytes);
        return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    } catch (const Oerr::Exception& failure) {
        handle.failure = failure.code();
        return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
    }
}

// Only moves the offset and never fails; the next writeBytes lands there.
FLAC__StreamEncoderSeekStatus seekOutput(const FLAC__StreamEncoder*, FLAC__uint64 offset, void* data)
{
    static_cast<EncoderHandle*>(data)->bytePosition = static_cast<int64_t>(offset);
    return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
}

FLAC__StreamEncoderTellStatus tellOutput(const FLAC__StreamEncoder*, FLAC__uint64* offset, void* data)
{
    *offset = static_cast<FLAC__uint64>(static_cast<EncoderHandle*>(data)->bytePosition);
    return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

// Turns libFLAC's null on allocation failure into OutOfMemory.
FLAC__StreamMetadata* newBlock(FLAC__MetadataType type)
{
    FLAC__StreamMetadata* block = FLAC__metadata_object_new(type);
    if (!block)
        throw Oerr::Exception(Oerr::OutOfMemory);
    return block;
}

// A cue sheet of a sound that is no CD: a track at each cue with its one
// index, then the lead-out, numbered 255 as such sheets number it.
FLAC__StreamMetadata* makeCueSheet(const std::vector<int64_t>& starts, int64_t leadOut)
{
    constexpr FLAC__byte leadOutNumber = 255;
    FLAC__StreamMetadata* sheet = newBlock(FLAC__METADATA_TYPE_CUESHEET);
    sheet->data.cue_sheet.is_cd = false;
    // Inserts a blank track at position at, with its offset and number. An indexed track gets one
    // index, number 1 at offset 0 from the track, which is the index Flac's cue reading prefers.
    auto add = [&](uint32_t at, int64_t offset, FLAC__byte number, bool indexed) {
        if (!FLAC__metadata_object_cuesheet_insert_blank_track(sheet, at))
            throw Oerr::Exception(Oerr::OutOfMemory);
        FLAC__StreamMetadata_CueSheet_Track& track = sheet->data.cue_sheet.tracks[at];
        track.offset = static_cast<FLAC__uint64>(offset);
        track.number = number;
        if (indexed && !FLAC__metadata_object_cuesheet_track_insert_index(sheet, at, 0, { 0, 1 }))
            throw Oerr::Exception(Oerr::OutOfMemory);
    };
    // For starts {0, 44100} and a lead-out of 88200, this makes track 1 at 0, track 2 at 44100,
    // then track 255 at 88200 with no index.
    for (size_t i = 0; i < starts.size(); ++i)
        add(static_cast<uint32_t>(i), starts[i], static_cast<FLAC__byte>(i + 1), true);
    add(static_cast<uint32_t>(starts.size()), leadOut, leadOutNumber, false);
    return sheet;
}

} // namespace

// writer_ wraps the same File, but encoded bytes go through file_ directly, and open must run
// before write.
FlacEncoder::FlacEncoder(File& file, Setup setup)
    : AudioEncoder(std::make_unique<CodecFileWriter>(file), setup.channels, 0)
    , file_(file)
    , setup_(std::move(setup))
{
}

FlacEncoder::~FlacEncoder() = default;

// Makes the metadata blocks in stream order (comments, seek table, cue sheet, padding), applies
// the settings and starts libFLAC.
void FlacEncoder::open()
{
    writer_->open();
    handle_ = std::make_unique<Handle>();
    Handle& handle = *handle_;
    handle.file = &file_;
    handle.bytePosition = 0;
    handle.encoder = FLAC__stream_encoder_new();
    if (!handle.encoder)
        throw Oerr::Exception(Oerr::OutOfMemory);
    FLAC__StreamEncoder* encoder = handle.encoder;

    FLAC__StreamMetadata* comments = newBlock(FLAC__METADATA_TYPE_VORBIS_COMMENT);
    handle.metadata.push_back(comments);
    for (const std::string& comment : setup_.comments) {
        FLAC__StreamMetadata_VorbisComment_Entry entry {
            static_cast<FLAC__uint32>(comment.size()),
            reinterpret_cast<FLAC__byte*>(const_cast<char*>(comment.data())) };
        // With copy set, libFLAC stores its own copy of each entry, so the string only has to live
        // through this call.
        if (!FLAC__metadata_object_vorbiscomment_append_comment(comments, entry, true))
            throw Oerr::Exception(Oerr::OutOfMemory);
    }
    // Without a known length no seek table is made. Its points are placeholders that libFLAC fills
    // in at finish, and sorting with compaction drops duplicates.
    if (setup_.expectedFrames > 0) {
        FLAC__StreamMetadata* seekTable = newBlock(FLAC__METADATA_TYPE_SEEKTABLE);
        handle.metadata.push_back(seekTable);
        // The rate is floored at 1 so the spacing is never 0.
        const auto spacing = static_cast<unsigned>(std::max(1, setup_.rate) * seekPointSeconds);
        if (!FLAC__metadata_object_seektable_template_append_spaced_points_by_samples(
                seekTable, spacing, static_cast<FLAC__uint64>(setup_.expectedFrames))
            || !FLAC__metadata_object_seektable_template_sort(seekTable, true))
            throw Oerr::Exception(Oerr::OutOfMemory);
    }
    // The cue sheet's lead-out is the expected length, which createFile only fills cueFrames for
    // when that length is positive.
    if (!setup_.cueFrames.empty())
        handle.metadata.push_back(makeCueSheet(setup_.cueFrames, setup_.expectedFrames));
    FLAC__StreamMetadata* padding = newBlock(FLAC__METADATA_TYPE_PADDING);
    padding->length = paddingBytes;
    handle.metadata.push_back(padding);

    // Every setting must be given before init. The level is clamped to libFLAC's 0..8, and an
    // unknown length is passed as an estimate of 0.
    bool set = FLAC__stream_encoder_set_channels(encoder, static_cast<unsigned>(setup_.channels))
        && FLAC__stream_encoder_set_bits_per_sample(encoder, static_cast<unsigned>(setup_.bits))
        && FLAC__stream_encoder_set_sample_rate(encoder, static_cast<unsigned>(setup_.rate))
        && FLAC__stream_encoder_set_compression_level(encoder, static_cast<unsigned>(std::clamp(setup_.level, 0, 8)))
        && FLAC__stream_encoder_set_total_samples_estimate(
            encoder, static_cast<FLAC__uint64>(std::max<int64_t>(0, setup_.expectedFrames)))
        && FLAC__stream_encoder_set_metadata(
            encoder, handle.metadata.data(), static_cast<unsigned>(handle.metadata.size()));
    if (!set)
        throw Oerr::Exception(Oerr::NoCodec);
    // No metadata callback is given: with seek and tell available, libFLAC rewrites the header
    // itself when finishing.
    FLAC__StreamEncoderInitStatus status
        = FLAC__stream_encoder_init_stream(encoder, writeBytes, seekOutput, tellOutput, nullptr, &handle);
    if (status == FLAC__STREAM_ENCODER_INIT_STATUS_NOT_STREAMABLE) {
        // Rates the frame header cannot name are kept in the stream info
        // alone, outside the streamable subset, as the flac program allows.
        FLAC__stream_encoder_set_streamable_subset(encoder, false);
        status = FLAC__stream_encoder_init_stream(encoder, writeBytes, seekOutput, tellOutput, nullptr, &handle);
    }
    if (status != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
        throw Oerr::Exception(handle.failure ? handle.failure : Oerr::NoCodec);
    handle.samples.resize(static_cast<size_t>(encodeFrames) * static_cast<size_t>(setup_.channels));
}

// Converts and encodes in blocks of encodeFrames, so 20000 frames go as 8192, 8192 and 3616. Each
// frame is either taken or an exception is thrown, so the result is always frames.
int FlacEncoder::write(const float* buffer, int frames)
{
    if (!handle_ || !handle_->encoder)
        throw Oerr::Exception(Oerr::InterfaceNotAvailable);
    Handle& handle = *handle_;
    for (int done = 0; done < frames;) {
        int take = std::min(encodeFrames, frames - done);
        const float* block = buffer + static_cast<int64_t>(done) * channels_;
        const int count = take * channels_;
        for (int i = 0; i < count; ++i)
            handle.samples[static_cast<size_t>(i)] = flacSampleFromFloat(block[i], setup_.bits);
        if (!FLAC__stream_encoder_process_interleaved(handle.encoder, handle.samples.data(), static_cast<unsigned>(take)))
            throw Oerr::Exception(handle.failure ? handle.failure : Oerr::NoCodec);
        done += take;
    }
    return frames;
}

void FlacEncoder::close()
{
    // Without a handle there is nothing to finish, so a second close does nothing.
    if (!handle_)
        return;
    // Finishing writes the last frame and goes back to complete the stream
    // info (length, checksum) and the seek table.
    bool finished = FLAC__stream_encoder_finish(handle_->encoder);
    // The failure is read before the reset destroys the handle. The writer is closed even when
    // finishing failed, before the error is raised.
    int failure = handle_->failure;
    handle_.reset();
    writer_->close();
    if (!finished)
        throw Oerr::Exception(failure ? failure : Oerr::CannotWrite);
}
