#pragma once

#include "base/file.h"
#include "base/rename_records.h"

#include <string>

// A file being written that takes its final name only once it is complete,
// in one rename over whatever had the name. It is made without a name
// (O_TMPFILE), so a process killed while writing leaves nothing behind;
// where the file system cannot, it gets an "ovt…tmp" name of its own at
// once, removed again on every path but success. Its data reaches the disk
// before it takes any name, and the folder after it took the target's.
// Every name of its own is recorded first (base/rename_records.h), so that
// the next start completes or removes what a killed process left.
class PendingFile {
public:
    // In `folder`, which must hold the final name (a rename stays within
    // one file system); names of its own are recorded in `workspace`, the
    // program's (none when empty). Check valid().
    PendingFile(const std::string& folder, const std::string& workspace);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    bool valid() const { return descriptor_ >= 0; }
    // A descriptor of the file's own, open for reading and writing; the
    // caller closes it. -1 when it cannot be had.
    int duplicate() const;
    // A name that opens this file while it is pending: its own, or the
    // process's link to the unnamed file.
    std::string path() const;
    // A descriptor for the writer, the file already given the permission
    // bits `target` should end with: those of the regular file it replaces,
    // else a new file's. Not open when it cannot be had.
    File writerFor(const std::string& target) const;

    // Gives the file the name `target`, replacing what was there. On
    // failure the file is kept under a name of its own, which `keptAt`
    // receives when there is one.
    bool publish(const std::string& target, std::string* keptAt = nullptr);
    // Drops the file.
    void discard();

private:
    int descriptor_ = -1;
    std::string folder_;
    std::string name_; // empty while the file has none
    RenameRecord record_; // while name_ is set
};
