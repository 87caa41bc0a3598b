// Opening a document from a sound file and saving it to one.
#include "document/sound_document.h"

#include "audiofile/audio_base.h"
#include "audiofile/cue_sheet.h"
#include "audiofile/host_save.h"
#include "audiofile/integer_encoding.h"
#include "base/errors.h"
#include "base/file.h"
#include "base/file_paths.h"
#include "base/pending_file.h"
#include "document/undo.h"
#include "document/untouched_source.h"
#include "pipeline/stream_transforms.h"
#include "pipeline/train.h"
#include "storage/audio_file_storage.h"
#include "storage/storage_context.h"
#include "storage/temporary_files.h"

#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool fileExists(const std::string& path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0;
}

const std::vector<AudioModule>& modulesOf(const DocumentContext& context)
{
    return context.audioModules();
}

const std::vector<AudioModule>& modulesOf(const DocumentContext& context, const SoundDocument::OpenOptions& options)
{
    return options.modules ? *options.modules : context.audioModules();
}

// Releases a file-type object through its own operation.
Referencer<Oap::Format> adoptFormat(Oap::Format* format)
{
    return Referencer<Oap::Format>(format);
}

// The flags of the file type that writes format; 0 when there is none.
int typeFlagsOf(const std::vector<AudioModule>& modules, Oap::Format& format)
{
    Referencer<Oap::AudioFile> file(createForFormat(modules, format));
    return file ? file->Flags() : 0;
}

} // namespace

SoundDocument::SoundDocument(DocumentContext& context, const std::string& name, int kind, Ofx::Progress* lentProgress,
    const OpenOptions& options)
    : VirtualSound(context.storage(), 1, 44100, kind)
    , context_(context)
{
    // The progress object serves the opening only: a caller that lends one
    // for the document's life (batch work) sets `progress` itself.
    asker = options.asker;
    std::string path = absolutePath(name);
    RegionRef store = storage().findFileStore(path);
    Referencer<Oap::AudioFile> file;
    if (store) {
        auto& shared = static_cast<AudioFileStorage&>(*store);
        shared.restoreLists(&cues, &info);
        format = adoptFormat(shared.currentFormat());
    } else {
        OpenRequest request{path, &cues, &info, options.quiet ? nullptr : asker, options.quiet, options.forced};
        file = openAudioFile(modulesOf(context_, options), request);
        format = adoptFormat(file->CurrentFormat());
        if (format)
            format->moduleName = file->moduleName;
    }
    if (!format)
        throw Oerr::Exception(Oerr::OutOfMemory);
    if (format->Rate() == 0 || format->Channels() == 0)
        throw Oerr::Exception(Oerr::InvalidParameter);
    // The engine holds one or two channels at a positive rate; anything else
    // a decoder reports is a format we cannot edit.
    if (format->Rate() < 0 || format->Channels() < 1 || format->Channels() > 2)
        throw Oerr::Exception(Oerr::FormatNotSupported);
    channels_ = format->Channels();
    rate_ = format->Rate();
    if (!store) {
        SourceStoreRequest request{path, storageKind(), lentProgress, &cues, &info};
        request.keepsFileOpen = dynamic_cast<AudioBase*>(file.get()) != nullptr;
        store = openSourceStore(storage(), file, *format, request);
    }
    if (store)
        insertRegion(store.get(), 0);
    fileName = path;
    selectionStart = 0;
    selectionEnd = length();
    channelSelection = -1;
    if (context_.useCueFile && cues.count == 0 && fileExists(cueSheetPath(path)))
        readCueSheet(path, cues, asker);
}

int SoundDocument::saveAs(const std::string& name, Oap::Format& chosenFormat, bool adopt)
{
    std::string path = absolutePath(name);
    struct stat target;
    bool replacing = ::stat(path.c_str(), &target) == 0;
    if (replacing && ::access(path.c_str(), W_OK) != 0)
        return Oerr::DestinationLocked;

    Referencer<Oap::Format> saved(chosenFormat.Clone());
    if (!saved)
        return Oerr::OutOfMemory;
    saved->moduleName = chosenFormat.moduleName;
    if (saved->Flags() & Oap::AnyRate)
        saved->SetRate(rate());
    // Written beside the target as a file without a name, which takes the
    // target's name in one step once complete: the target is never left
    // half written, and a save that dies leaves nothing behind. The writer
    // gets a descriptor of the file, so nothing can be slipped in under a
    // name before it writes; the file takes the target's permissions, or a
    // new file's, before it has any content.
    PendingFile written(folderOf(path), storage().workspaceFolder());
    File handed = written.writerFor(path);
    if (!handed.isOpen())
        return Oerr::CannotCreate;

    stopReaders();
    Train train(makeProgress(("Saving " + path).c_str(), 0, static_cast<double>(length()) / rate()),
        makeTransform<TransformReader>(*this, 0, length(), -1));
    if (!appendFormatConversion(train, *saved, length()))
        return Oerr::FormatNotSupported;
    cues.sort();
    SaveRequest request;
    request.path = written.path();
    request.descriptor = handed.release();
    request.format = saved.get();
    request.cues = &cues;
    request.info = &info;
    request.asker = asker;
    request.rate = rate();
    request.length = length();
    request.cueSideFile = context_.useCueFile;
    request.read = [&train](float* buffer, int frames) { return train.read(buffer, frames); };
    // Samples read untouched from an integer file into as wide an integer
    // format keep their integer values; a rate or channel conversion
    // processes them.
    const SampleScale::IntegerEncoding sourceEncoding = untouchedIntegerEncoding(*this);
    const SampleScale::IntegerEncoding targetEncoding = integerEncodingOf(*saved);
    if (SampleScale::keepsIntegers(sourceEncoding, targetEncoding) && saved->Rate() == rate()
        && saved->Channels() == channels()) {
        request.read = [&train, sourceEncoding, targetEncoding](float* buffer, int frames) {
            int got = train.read(buffer, frames);
            for (int64_t i = 0; i < static_cast<int64_t>(got) * train.channels(); ++i)
                buffer[i] = SampleScale::widened(buffer[i], sourceEncoding, targetEncoding);
            return got;
        };
    }
    request.progress = train.progress();
    SaveResult result = saveAudioFile(modulesOf(context_), request);
    if (result.code != 0) {
        if (result.code != Oerr::Cancelled)
            tell(Oerr::message(result.code));
        return result.code;
    }

    if (replacing && storage().detachSourceFile(path) != 0) {
        tell(Oerr::message(Oerr::DestinationLocked));
        return Oerr::Cancelled;
    }
    const bool keepHistory = !context_.clearUndoOnSave && (canUndo() || canRedo());
    if (replacing && keepHistory)
        storage().keepReplacedFile(path);
    std::string keptAt;
    if (!written.publish(path, &keptAt)) {
        if (keptAt.empty())
            tell(Oerr::message(Oerr::CannotWrite));
        else
            tell("Cannot replace the original file.  It may be read-only or is currently\nopened in Ostrevan or "
                 "another program.  The contents have\nbeen saved in \"" + keptAt + "\".");
        return Oerr::Cancelled;
    }
    if (replacing)
        storage().forgetSourceFile(path);
    if (keepHistory) {
        markHistorySaved();
    } else {
        emptyUndoList();
        emptyRedoList();
    }
    modified = false;

    bool cuesToSideFile
        = result.exportCues || (context_.useCueFile && cues.count > 0 && !(typeFlagsOf(modulesOf(context_), *saved) & Oap::StoresCues));
    if (cuesToSideFile)
        writeCueSheet(path, saved->TypeName(), cues, asker, !result.exportCues);
    if (adopt) {
        bool converted = saved->Rate() != rate() || saved->Channels() != channels();
        if (converted && asker
            && asker->Ask("Файл преобразован и сохранен. Обновить\nокно Звука в соответствии с новым форматом?",
                          Oap::AnswerYes | Oap::AnswerNo, Oap::AnswerYes) == Oap::AnswerYes) {
            try {
                SoundDocument reopened(
                    context_, path, storageKind(), progress, OpenOptions { nullptr, asker, true, {} });
                VirtualStorage::operator=(reopened);
                channels_ = reopened.channels();
                rate_ = reopened.rate();
                // Steps of the old format cannot be undone into the new one.
                if (keepHistory)
                    tell("The undo history was cleared: the sound now has the saved file's format.");
                emptyUndoList();
                emptyRedoList();
                selectionStart = 0;
                selectionEnd = length();
                channelSelection = -1;
            } catch (const Oerr::Exception&) {
                tell("Sound window could not be updated.");
            }
        }
        format = std::move(saved);
        fileName = path;
    }
    return 0;
}
