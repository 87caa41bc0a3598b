#pragma once

#include "base/file.h"
#include "base/referencer.h"
#include "ostrevan/audio_file.h"
#include "storage/audio_storage.h"

#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class StorageContext;

// Frames read in place from the sound file that was opened, without copying
// it. Every live store of this kind is listed in its storage context, so a
// save can find the stores that still read a file it is about to overwrite.
class AudioFileStorage final : public AudioStorage {
public:
    // The storage context outlives the store.
    AudioFileStorage(StorageContext& storage, std::string fileName, Referencer<Oap::AudioFile> file, int channels,
        bool keepsFileOpen = false);
    ~AudioFileStorage() override;

    int32_t read(float* buffer, int64_t position, int32_t count) override;
    // The opened file is never written: Oerr::CannotWrite.
    void write(const float* buffer, int64_t position, int32_t count) override;

    std::string fileName() const;
    // The file's size and time when the store was made, so that a later
    // run can tell whether the name still holds the same audio.
    const FileStamp& stamp() const { return stamp_; }
    // A new description of the file's format, naming the file's module;
    // the caller releases it.
    Oap::Format* currentFormat();
    bool deleteOnDestroy() const;

    // Copies of the cue points and information read when the file was opened,
    // so that a later document on the same file gets them back.
    void keepLists(Oap::CueList* cues, Oap::InfoList* info);
    void restoreLists(Oap::CueList* cues, Oap::InfoList* info) const;

    // Moves the file to newName while it stays open, so this store goes on
    // reading the same audio and the old name is free. The moved file is
    // deleted when the store dies. Answers 0, or 9 when the move failed.
    int moveFileAside(const std::string& newName);
    // Whether the file's reader holds it open for the store's life.
    bool keepsFileOpen() const { return keepsFileOpen_; }
    // The file was replaced under its name: this store reads on from the
    // old file it holds open and no longer answers to the name.
    void forgetName();
    // Before the file is replaced: gives it a second name (newName, on the
    // same file system), under which this store answers from now on, so
    // that the old audio can still be named (by a journal, after a crash)
    // once the save has taken the first. The new name is deleted when the
    // store dies. Answers 0, or Oerr::CannotCreate when the link failed.
    int linkFileAs(const std::string& newName);

private:
    struct KeptCue {
        double position;
        std::string name;
        std::string text;
    };

    StorageContext& storage_;
    mutable std::mutex lock_;
    Referencer<Oap::AudioFile> file_;
    std::string fileName_;
    bool deleteOnDestroy_ = false;
    const bool keepsFileOpen_;
    const FileStamp stamp_;
    std::vector<KeptCue> cues_;
    std::array<std::optional<std::string>, Oap::infoItemCount> info_;
};
