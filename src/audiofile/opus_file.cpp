/*
 * Encodes interleaved float samples into an Ogg Opus file through libopusenc, for
 * OpusFile::createFile. open creates the encoder with the comments, the fixed Opus rate and a VBR
 * bit rate. From then on libopusenc calls writePage with each finished page. write feeds frames
 * in, and close drains the encoder and closes the writer. A write that throws inside the callback
 * is stored in failure_, and write or close then throws that code instead of NoCodec.
 */
#include "audiofile/opus_file.h"

#include "base/errors.h"

#include <opusenc.h>

#include <algorithm>

namespace {

// Lets unique_ptr free libopusenc objects through their own destroy functions.
struct EncoderDeleter {
    void operator()(OggOpusEnc* encoder) const { ope_encoder_destroy(encoder); }
};
struct CommentsDeleter {
    void operator()(OggOpusComments* comments) const { ope_comments_destroy(comments); }
};

class OggOpusEncoder final : public AudioEncoder {
public:
    OggOpusEncoder(File& file, const XiphFormat& format, std::vector<std::string> comments)
        : AudioEncoder(std::make_unique<CodecFileWriter>(file), format.channels, 0)
        , kbps_(format.setting)
        , comments_(std::move(comments))
    {
    }

    // A setting libopusenc refuses is Oerr::NoCodec.
    void open() override
    {
        writer_->open();
        // Owned locally, so it is destroyed when open returns or throws.
        std::unique_ptr<OggOpusComments, CommentsDeleter> comments(ope_comments_create());
        if (!comments)
            throw Oerr::Exception(Oerr::OutOfMemory);
        for (const std::string& comment : comments_)
            if (ope_comments_add_string(comments.get(), comment.c_str()) != OPE_OK)
                throw Oerr::Exception(Oerr::NoCodec);
        // Static, since every encoder uses the same functions; this goes in as user data so
        // writePage can find its object.
        static const OpusEncCallbacks callbacks = { writePage, closeOutput };
        int error = OPE_OK;
        encoder_.reset(ope_encoder_create_callbacks(
            &callbacks, this, comments.get(), XiphFormat::opusRate, channels_, 0, &error));
        if (!encoder_ || error != OPE_OK)
            throw Oerr::Exception(Oerr::NoCodec);
        // The setting is in kb/s: 128 becomes 128000 b/s.
        if (ope_encoder_ctl(encoder_.get(), OPUS_SET_BITRATE(kbps_ * 1000)) != OPE_OK
            || ope_encoder_ctl(encoder_.get(), OPUS_SET_VBR(1)) != OPE_OK)
            throw Oerr::Exception(Oerr::NoCodec);
    }

    int write(const float* buffer, int frames) override
    {
        if (!encoder_)
            throw Oerr::Exception(Oerr::InterfaceNotAvailable);
        // failure_ is nonzero only when writePage caught a failed write.
        if (ope_encoder_write_float(encoder_.get(), buffer, frames) != OPE_OK)
            throw Oerr::Exception(failure_ ? failure_ : Oerr::NoCodec);
        return frames;
    }

    void close() override
    {
        if (!encoder_)
            return;
        // Drained before destruction so buffered audio is encoded and written; the writer is
        // closed before the result is checked, so it is closed even when draining failed.
        int drained = ope_encoder_drain(encoder_.get());
        encoder_.reset();
        writer_->close();
        if (drained != OPE_OK)
            throw Oerr::Exception(failure_ ? failure_ : Oerr::NoCodec);
    }

private:
    // libopusenc is C: a failure to write is kept and told by the result.
    static int writePage(void* user, const unsigned char* bytes, opus_int32 count)
    {
        auto& self = *static_cast<OggOpusEncoder*>(user);
        // No exception may cross the C library: 0 reports success, and any other value makes
        // libopusenc stop.
        try {
            self.writer_->write(bytes, count);
            return 0;
        } catch (const Oerr::Exception& failure) {
            self.failure_ = failure.code();
            return 1;
        }
    }
    // Nothing to do here: close() closes the writer itself.
    static int closeOutput(void*) { return 0; }

    int kbps_;
    std::vector<std::string> comments_;
    std::unique_ptr<OggOpusEnc, EncoderDeleter> encoder_;
    // 0 while no write has failed.
    int failure_ = 0;
};

} // namespace

OpusFile::~OpusFile()
{
    shutdown();
}

void OpusFile::openFile(const std::string&, Oap::Format*)
{
    throw Oerr::Exception(Oerr::TypeNotSupported);
}

void OpusFile::createFile(const std::string& path, Oap::Format* format)
{
    const XiphFormat& given = formatToWrite(format);
    // Opus is written only at opusRate; any other rate is refused before the file is made.
    if (given.rate != XiphFormat::opusRate)
        throw Oerr::Exception(Oerr::FormatNotSupported);
    openOutput(path);
    output_.raiseErrors(true);
    encoder_ = std::make_unique<OggOpusEncoder>(output_, given, comments());
}
