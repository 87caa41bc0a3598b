/*
 * Serves frames straight from an opened sound file through its reader object, and lists each store
 * in its storage context for as long as the store lives. Every file access and every change to the
 * name or to the delete flag happens under one mutex, so another thread can rename, link or forget
 * the name while reads go on. Writes are always refused. The cue and information lists are copied
 * into plain strings when kept and handed back to later lists on request.
 */
#include "storage/audio_file_storage.h"

#include "base/errors.h"
#include "storage/storage_context.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

// The length is taken from the file once, and the stamp from the name before the store is listed
// in its context.
AudioFileStorage::AudioFileStorage(
    StorageContext& storage, std::string fileName, Referencer<Oap::AudioFile> file, int channels, bool keepsFileOpen)
    : AudioStorage(channels, file->Length())
    , storage_(storage)
    , file_(std::move(file))
    , fileName_(std::move(fileName))
    , keepsFileOpen_(keepsFileOpen)
    , stamp_(fileStamp(fileName_))
{
    storage_.addFileStore(*this);
}

AudioFileStorage::~AudioFileStorage()
{
    // The store leaves the context's list before its file is closed. The name is unlinked only
    // when a move or a link made that name the store's own.
    storage_.removeFileStore(*this);
    std::lock_guard lock(lock_);
    file_->Close();
    file_.reset();
    if (deleteOnDestroy_)
        ::unlink(fileName_.c_str());
}

int32_t AudioFileStorage::read(float* buffer, int64_t position, int32_t count)
{
    // The count is clamped against the store's length before locking; when nothing is left, 0 is
    // returned without touching the file.
    count = clampToLength(position, count);
    if (count == 0)
        return 0;
    std::lock_guard lock(lock_);
    if (file_->Seek(position) != 0)
        throw Oerr::Exception(Oerr::CannotSeek);
    int got = file_->Read(buffer, count);
    // A negative answer from the reader is an error code, thrown as its positive value.
    if (got < 0)
        throw Oerr::Exception(-got);
    return got;
}

void AudioFileStorage::write(const float*, int64_t, int32_t)
{
    throw Oerr::Exception(Oerr::CannotWrite);
}

std::string AudioFileStorage::fileName() const
{
    std::lock_guard lock(lock_);
    return fileName_;
}

Oap::Format* AudioFileStorage::currentFormat()
{
    std::lock_guard lock(lock_);
    Oap::Format* format = file_->CurrentFormat();
    if (format)
        format->moduleName = file_->moduleName;
    return format;
}

bool AudioFileStorage::deleteOnDestroy() const
{
    std::lock_guard lock(lock_);
    return deleteOnDestroy_;
}

void AudioFileStorage::forgetName()
{
    std::lock_guard lock(lock_);
    fileName_.clear();
}

int AudioFileStorage::moveFileAside(const std::string& newName)
{
    std::lock_guard lock(lock_);
    // The open descriptor survives the rename, so reads go on undisturbed;
    // rename also replaces newName's placeholder in one step.
    if (::rename(fileName_.c_str(), newName.c_str()) != 0)
        return Oerr::DestinationLocked;
    fileName_ = newName;
    deleteOnDestroy_ = true;
    return 0;
}

int AudioFileStorage::linkFileAs(const std::string& newName)
{
    std::lock_guard lock(lock_);
    if (::link(fileName_.c_str(), newName.c_str()) != 0)
        return Oerr::CannotCreate;
    fileName_ = newName;
    deleteOnDestroy_ = true;
    return 0;
}

void AudioFileStorage::keepLists(Oap::CueList* cues, Oap::InfoList* info)
{
    // Replaces any earlier copies. Cues without a name are dropped and a missing text is kept as
    // empty, so every kept cue has both strings.
    cues_.clear();
    if (cues) {
        for (int i = 0; i < cues->count; ++i) {
            const Oap::CuePoint* cue = cues->Get(i);
            if (cue && cue->name)
                cues_.push_back({cue->position, cue->name, cue->text ? cue->text : ""});
        }
    }
    // Every item slot is rewritten, to nullopt when there is no list or no text, so nothing from
    // an earlier call survives.
    for (int i = 0; i < Oap::infoItemCount; ++i) {
        const char* text = info ? info->Get(i) : nullptr;
        info_[i] = text ? std::optional<std::string>(text) : std::nullopt;
    }
}

void AudioFileStorage::restoreLists(Oap::CueList* cues, Oap::InfoList* info) const
{
    if (cues) {
        for (const KeptCue& kept : cues_) {
            // The temporary cue points into the kept strings, which stay owned by this store.
            Oap::CuePoint cue{kept.position, kept.name.c_str(), kept.text.c_str()};
            cues->Add(&cue);
        }
    }
    // Every item index is set, with null for the slots that held no text.
    if (info)
        for (int i = 0; i < Oap::infoItemCount; ++i)
            info->Set(i, info_[i] ? info_[i]->c_str() : nullptr);
}
