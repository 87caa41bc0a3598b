#pragma once

#include "storage/storage_context.h"
#include "support/temporary_folder.h"

// Sends the temporary files of the stores a storage context makes while it
// lives to a folder of its own, so a test can see exactly which files appear
// and disappear.
class TemporaryStoreFolder : public TemporaryFolder {
public:
    // Over a storage context of its own.
    TemporaryStoreFolder()
        : TemporaryStoreFolder(own_)
    {
    }
    explicit TemporaryStoreFolder(StorageContext& storage)
        : storage_(storage)
        , previous_(storage.temporaryFolder())
    {
        storage_.setTemporaryFolder(path());
    }
    ~TemporaryStoreFolder() { storage_.setTemporaryFolder(previous_); }

    StorageContext& storage() const { return storage_; }
    size_t storeFileCount() const { return filesStartingWith("ovt").size(); }

private:
    StorageContext own_;
    StorageContext& storage_;
    std::string previous_;
};
