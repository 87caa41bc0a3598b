#include "storage/storage_context.h"

#include "base/errors.h"
#include "storage/audio_file_storage.h"
#include "storage/temporary_files.h"

#include <algorithm>
#include <unistd.h>

void StorageContext::setTemporaryFolder(std::string folder)
{
    std::lock_guard hold(folderLock_);
    temporaryFolder_ = std::move(folder);
}

std::string StorageContext::temporaryFolder() const
{
    std::lock_guard hold(folderLock_);
    return temporaryFolder_;
}

void StorageContext::setWorkspaceFolder(std::string folder)
{
    std::lock_guard hold(folderLock_);
    workspaceFolder_ = std::move(folder);
}

std::string StorageContext::workspaceFolder() const
{
    std::lock_guard hold(folderLock_);
    return workspaceFolder_;
}

RegionRef StorageContext::findFileStore(const std::string& fileName)
{
    std::lock_guard hold(fileStoresLock_);
    for (AudioFileStorage* store : fileStores_)
        if (store->fileName() == fileName)
            if (RegionRef found = RegionRef::tryShare(store))
                return found;
    return {};
}

int StorageContext::detachSourceFile(const std::string& fileName)
{
    RegionRef found = findFileStore(fileName);
    if (!found || static_cast<AudioFileStorage&>(*found).keepsFileOpen())
        return 0;
    // A fresh exclusive placeholder reserves the name; the rename then
    // replaces it, so no other file can take the name in between.
    TemporaryFile placeholder = createTemporaryFileIn(folderOf(fileName));
    if (placeholder.descriptor < 0)
        return Oerr::DestinationLocked;
    ::close(placeholder.descriptor);
    int result = static_cast<AudioFileStorage*>(found.get())->moveFileAside(placeholder.path);
    if (result != 0)
        ::unlink(placeholder.path.c_str());
    return result;
}

void StorageContext::forgetSourceFile(const std::string& fileName)
{
    while (RegionRef found = findFileStore(fileName)) {
        auto& store = static_cast<AudioFileStorage&>(*found);
        if (!store.keepsFileOpen())
            return;
        store.forgetName();
    }
}

int StorageContext::keepReplacedFile(const std::string& fileName)
{
    const std::string workspace = workspaceFolder();
    const size_t dot = fileName.rfind('.');
    const size_t slash = fileName.rfind('/');
    // The kept name ends as the file did, so that a later run opens it as
    // the same type.
    const std::string extension
        = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? fileName.substr(dot) : "";
    int unkept = 0;
    while (RegionRef found = findFileStore(fileName)) {
        auto& store = static_cast<AudioFileStorage&>(*found);
        if (!store.keepsFileOpen())
            break;
        // A fresh exclusive name reserves the stem; the link takes the
        // stem with the file's own extension.
        TemporaryFile reserved = workspace.empty() ? TemporaryFile {} : createTemporaryFileIn(workspace);
        bool linked = false;
        if (reserved.descriptor >= 0) {
            ::close(reserved.descriptor);
            const std::string stem = reserved.path.substr(0, reserved.path.size() - 4); // without ".tmp"
            linked = store.linkFileAs(stem + "-replaced" + extension) == 0;
            ::unlink(reserved.path.c_str());
        }
        if (!linked) {
            ++unkept;
            break; // the rest read on through their descriptors too
        }
    }
    return unkept;
}

void StorageContext::addFileStore(AudioFileStorage& store)
{
    std::lock_guard hold(fileStoresLock_);
    fileStores_.push_back(&store);
}

void StorageContext::removeFileStore(AudioFileStorage& store)
{
    std::lock_guard hold(fileStoresLock_);
    fileStores_.erase(std::find(fileStores_.begin(), fileStores_.end(), &store));
}
