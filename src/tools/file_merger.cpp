/*
 * Joins audio files end to end into one new file. mergeFiles clones the requested format, opens a
 * pending file beside the destination and has the saver pull frames from InputStream. InputStream
 * opens each input in turn and converts it to that format. Only a completed save is published
 * under the destination's name, and any failure discards the pending file.
 */
#include "tools/file_merger.h"

#include "audiofile/host_open.h"
#include "audiofile/host_save.h"
#include "base/errors.h"
#include "base/file.h"
#include "base/pending_file.h"
#include "pipeline/stream_transforms.h"
#include "pipeline/train.h"
#include "storage/temporary_files.h"

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char systemFailure[] = "A system exception has occurred.  Processing has been terminated.";

// The inputs one after the other, as one stream of frames in the output's
// rate and channels.
class InputStream {
public:
    // Only references are kept: the modules, request and format must outlive the stream.
    InputStream(const std::vector<AudioModule>& modules, const MergeRequest& request, Oap::Format& format)
        : modules_(modules), request_(request), format_(format)
    {
    }

    // Frames delivered, 0 after the last input, or a negated code with
    // failedInput() naming the input.
    int read(float* buffer, int frames)
    {
        for (;;) {
            if (!train_) {
                if (next_ == request_.inputs.size())
                    return 0;
                if (int code = openNext())
                    return -code;
            }
            int got = train_->read(buffer, frames);
            if (got < 0)
                return got;
            // A read of 0 ends the current input; the loop opens the next one in the same call.
            if (got == 0) {
                train_.reset();
                ++next_;
                continue;
            }
            delivered_ += got;
            // Progress counts inputs: halfway through the third input it reports 2.5, against the
            // range of 0 to the input count set in mergeFiles.
            double done = static_cast<double>(delivered_) / train_->rate() / duration_;
            if (request_.progress && !request_.progress->update(static_cast<double>(next_) + done))
                return -Oerr::Cancelled;
            return got;
        }
    }

    // After the last input next_ equals the count, so the index is clamped to name the last input.
    const std::string& current() const { return request_.inputs[std::min(next_, request_.inputs.size() - 1)]; }

private:
    int openNext()
    {
        OpenRequest open;
        open.path = request_.inputs[next_];
        open.quiet = true;
        Referencer<Oap::AudioFile> file;
        try {
            file = openAudioFile(modules_, open);
        } catch (const Oerr::Exception& failure) {
            return failure.code();
        }
        Referencer<Oap::Format> own(file->CurrentFormat());
        // Without a format or rate the duration is 0, and the input is refused as NoAudio.
        int rate = own && own->Rate() > 0 ? own->Rate() : 0;
        duration_ = rate > 0 ? static_cast<double>(file->Length()) / rate : 0.0;
        if (request_.progress)
            request_.progress->update(static_cast<double>(next_));
        if (duration_ <= 0)
            return Oerr::NoAudio;
        // An estimated length is no count to convert to.
        const int64_t frames = file->Flags() & Oap::InexactLength ? -1 : file->Length();
        train_ = std::make_unique<Train>(nullptr, makeTransform<FileTransform>(std::move(file)));
        // The conversion brings the input to the output's format; a format it cannot reach is
        // FormatNotSupported.
        if (!appendFormatConversion(*train_, format_, frames))
            return Oerr::FormatNotSupported;
        delivered_ = 0;
        return 0;
    }

    const std::vector<AudioModule>& modules_;
    const MergeRequest& request_;
    Oap::Format& format_;
    size_t next_ = 0;
    std::unique_ptr<Train> train_;
    double duration_ = 0;
    int64_t delivered_ = 0;
};

} // namespace

MergeResult mergeFiles(const std::vector<AudioModule>& modules, const MergeRequest& request)
{
    MergeResult result;
    // A cancel sets only the code: no message is built for it.
    auto fail = [&](int code, const std::string& what) {
        result.code = code;
        if (code != Oerr::Cancelled)
            result.message = what + "\n\n" + Oerr::message(code);
        return result;
    };
    if (!request.format || request.inputs.empty())
        return fail(Oerr::InvalidParameter, request.destination);
    // The format is cloned so that setting the rate below never changes the request's format;
    // moduleName is copied across by hand.
    Referencer<Oap::Format> format(request.format->Clone());
    if (!format)
        return fail(Oerr::OutOfMemory, request.destination);
    format->moduleName = request.format->moduleName;
    if (format->Flags() & Oap::AnyRate)
        format->SetRate(request.rate);

    // Results go to a pending file in the destination's folder and take the destination's name
    // only on publish.
    PendingFile written(folderOf(request.destination), request.workspace);
    File handed = written.writerFor(request.destination);
    if (!handed.isOpen())
        return fail(Oerr::CannotCreate, request.destination);

    if (request.progress) {
        request.progress->setup("Merging Files", 0.0, static_cast<double>(request.inputs.size()));
        request.progress->begin();
    }
    InputStream inputs(modules, request, *format);
    bool inputFailed = false;
    SaveRequest save;
    save.path = written.path();
    // release() gives the descriptor to the save, so the File no longer owns it.
    save.descriptor = handed.release();
    save.format = format.get();
    save.rate = format->Rate();
    save.read = [&](float* buffer, int frames) {
        int got = inputs.read(buffer, frames);
        // This is recorded on every read, so after a failed save it tells whether the input side
        // failed and which file the message names.
        inputFailed = got < 0;
        return got;
    };
    int code;
    try {
        // The output's Finish counts: a file that could not be completed
        // never takes the destination's name.
        code = saveAudioFile(modules, save).code;
    } catch (const std::exception&) {
        // Any exception ends the merge: progress is closed, the pending file is dropped, and the
        // message names the input being read.
        if (request.progress)
            request.progress->end();
        written.discard();
        result.code = Oerr::Undefined;
        result.message = inputs.current() + "\n\n" + systemFailure;
        return result;
    }
    if (request.progress)
        request.progress->end();
    if (code != 0) {
        written.discard();
        return fail(code, inputFailed ? inputs.current() : request.destination);
    }
    std::string keptAt;
    // When publishing fails but the results were kept elsewhere, keptAt names that place and the
    // message points the user to it.
    if (!written.publish(request.destination, &keptAt)) {
        result.code = Oerr::DestinationLocked;
        result.message = keptAt.empty() ? Oerr::message(Oerr::CannotWrite)
            : "Cannot replace the original file.  It may be read-only or is currently\nopened in Ostrevan or "
              "another program.  The contents have\nbeen saved in " + keptAt;
    }
    return result;
}
