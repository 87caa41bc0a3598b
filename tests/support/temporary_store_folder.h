#pragma once

#include "storage/temporary_files.h"
#include "support/temporary_folder.h"

// Sends the temporary files of stores made during a test to a folder of its
// own, so the test can see exactly which files appear and disappear.
class TemporaryStoreFolder : public TemporaryFolder {
public:
    TemporaryStoreFolder() : previous_(temporaryFolder()) { setTemporaryFolder(path()); }
    ~TemporaryStoreFolder() { setTemporaryFolder(previous_); }

    size_t storeFileCount() const { return filesStartingWith("ovt").size(); }

private:
    std::string previous_;
};
