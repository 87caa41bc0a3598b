/*
 * Implements the shared entry points of the program's own file types. Each entry point runs the
 * derived type's work through guarded, so an Oerr::Exception or a failed allocation comes back as
 * a code, and 0 means success. Reading runs Open, then openFile, which sets decoder_, and the base
 * then opens that decoder; Read and Seek forward to it until Close drops it. Writing runs Create
 * or createOn, then create and createFile, and the encoder is opened last. Finish closes the
 * encoder, lets the type patch its header through finishFile, and then closes output_.
 */
#include "audiofile/audio_base.h"

#include "base/errors.h"

#include <new>

namespace {

// Runs an entry point's work and turns what it raises into a code.
template <typename Work> int guarded(Work&& work)
{
    try {
        work();
        return 0;
    } catch (const Oerr::Exception& error) {
        return error.code();
    } catch (const std::bad_alloc&) {
        // An allocation failure anywhere in the work becomes OutOfMemory instead of escaping
        // through the entry point.
        return Oerr::OutOfMemory;
    }
}

} // namespace

AudioBase::~AudioBase()
{
    // A derived type has already called shutdown(); this only frees what
    // is left without calling into a type that no longer exists.
    decoder_.reset();
    encoder_.reset();
}

void AudioBase::shutdown()
{
    // Close drops any reading state first, and then an unfinished write is finished, so finishFile
    // can still patch the header while the derived override exists.
    Close();
    if (encoder_)
        Finish();
}

void AudioBase::Attach(Oap::CueList* cues, Oap::InfoList* info, Oap::Asker* asker)
{
    cues_ = cues;
    info_ = info;
    asker_ = asker;
}

void AudioBase::askOrCancel(const char* message)
{
    // With no asker attached the answer counts as Yes, so the work goes on unasked.
    int answer = asker_ ? asker_->Ask(message, Oap::AnswerYes | Oap::AnswerNo, Oap::AnswerYes) : Oap::AnswerYes;
    if (answer == Oap::AnswerNo)
        throw Oerr::Exception(Oerr::Cancelled);
}

int AudioBase::Open(const char* path, Oap::Format* format)
{
    Close();
    if (!path)
        return Oerr::CannotOpen;
    int code = guarded([&] {
        openFile(path, format);
        // An openFile that returns without setting a decoder counts as NoCodec.
        if (!decoder_)
            throw Oerr::Exception(Oerr::NoCodec);
        decoder_->open();
    });
    // Any failure runs Close, which drops a partly built decoder and the type's reading state
    // through closeFile.
    if (code != 0)
        Close();
    return code;
}

int AudioBase::Read(float* buffer, int frames)
{
    if (!decoder_)
        return -Oerr::InterfaceNotAvailable;
    int got = 0;
    int code = guarded([&] { got = decoder_->read(buffer, frames); });
    // Read returns the frame count on success and the negated code on failure, so callers tell
    // them apart by sign; for example, OutOfMemory comes back as -OutOfMemory.
    return code != 0 ? -code : got;
}

int AudioBase::Seek(int64_t frame)
{
    if (!decoder_)
        return Oerr::InterfaceNotAvailable;
    return guarded([&] { decoder_->seek(frame); });
}

int AudioBase::Close()
{
    if (decoder_) {
        // Errors from closing the decoder are ignored, because Close always reports 0.
        guarded([&] { decoder_->close(); });
        decoder_.reset();
    }
    closeFile();
    length_ = 0;
    return 0;
}

int AudioBase::Create(const char* path, Oap::Format* format)
{
    if (encoder_ || opened_)
        return Oerr::InterfaceNotAvailable;
    if (!path || !format)
        return Oerr::FormatNotSupported;
    return create(path, format);
}

int AudioBase::createOn(int descriptor, Oap::Format* format)
{
    // The descriptor is taken over before any check, so it belongs to this object even when the
    // call is refused.
    File handed;
    handed.adopt(descriptor);
    if (encoder_ || opened_)
        return Oerr::InterfaceNotAvailable;
    if (descriptor < 0 || !format)
        return Oerr::FormatNotSupported;
    handed_ = std::move(handed);
    // The empty path is never used, because openOutput takes handed_ instead.
    int code = create({}, format);
    // A type that failed before opening its output never took it.
    handed_.close();
    return code;
}

void AudioBase::openOutput(const std::string& path)
{
    if (handed_.isOpen())
        output_ = std::move(handed_);
    else if (!output_.create(path))
        throw Oerr::Exception(Oerr::CannotCreate);
}

int AudioBase::create(const std::string& path, Oap::Format* format)
{
    int code = guarded([&] {
        createFile(path, format);
        // Set as soon as the output is open, even if the encoder turns out to be missing, so that
        // Create refuses while it is true.
        opened_ = output_.isOpen();
        if (!encoder_)
            throw Oerr::Exception(Oerr::NoCodec);
        encoder_->open();
    });
    if (code != 0) {
        encoder_.reset();
        output_.close();
        opened_ = false;
    }
    written_ = 0;
    return code;
}

int AudioBase::Write(const float* buffer, int frames)
{
    if (!encoder_)
        return Oerr::InterfaceNotAvailable;
    return guarded([&] {
        encoder_->write(buffer, frames);
        // Counted only after the encoder accepted the frames.
        written_ += frames;
    });
}

int AudioBase::Finish()
{
    if (!encoder_)
        return Oerr::InterfaceNotAvailable;
    int code = guarded([&] {
        encoder_->close();
        finishFile();
    });
    // The file is closed even when the encoder or finishFile failed; a close failure is reported
    // only when nothing earlier failed.
    if (!output_.close() && code == 0)
        code = Oerr::CannotClose;
    opened_ = false;
    encoder_.reset();
    written_ = 0;
    return code;
}
