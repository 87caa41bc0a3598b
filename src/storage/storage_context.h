#pragma once

#include "storage/region.h"

#include <mutex>
#include <string>
#include <vector>

class AudioFileStorage;

// Where one program keeps the samples of its sounds: the folder new
// temporary stores are made in, and the stores that read sound files in
// place, so that a file opened twice shares one store and a save can move
// aside a file that a store still reads. The engine context owns it and it
// outlives every store; every operation may be called from any thread.
class StorageContext {
public:
    StorageContext() = default;
    StorageContext(const StorageContext&) = delete;
    StorageContext& operator=(const StorageContext&) = delete;

    // Empty: the system's temporary folder.
    void setTemporaryFolder(std::string folder);
    std::string temporaryFolder() const;
    // The program's workspace, where saves record the renames they have
    // pending (base/rename_records.h); empty records nothing.
    void setWorkspaceFolder(std::string folder);
    std::string workspaceFolder() const;

    // The first live store reading fileName in place, with a reference, or null.
    RegionRef findFileStore(const std::string& fileName);
    // Before fileName is overwritten: moves it aside if a store still reads
    // it, so that store keeps its audio. Answers 0, or 9 when it could not
    // be moved.
    int detachSourceFile(const std::string& fileName);
    // After a save replaced the file: stores that keep it open stop
    // answering to its name, since the name now belongs to the new file.
    void forgetSourceFile(const std::string& fileName);
    // Before a save replaces fileName while undo steps may still read it:
    // stores that keep it open give it a second name in the workspace, so a
    // journal can name the old audio after the save. Where that cannot be
    // (no workspace, another file system) they go on reading it through
    // their descriptor alone; answers how many could not.
    int keepReplacedFile(const std::string& fileName);

    // Kept by the stores themselves, from whichever thread drops their last
    // reference.
    void addFileStore(AudioFileStorage& store);
    void removeFileStore(AudioFileStorage& store);

private:
    mutable std::mutex folderLock_;
    std::string temporaryFolder_;
    std::string workspaceFolder_;
    std::mutex fileStoresLock_;
    std::vector<AudioFileStorage*> fileStores_; // no references held
};
