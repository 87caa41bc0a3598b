#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A save over an existing file links its finished file to an "ovt…tmp" name
// of its own, then renames that over the target: two calls, between which a
// killed program would leave a complete file under a name the user never
// chose. So before the name is linked, the pair is recorded in the running
// program's workspace; the next start of either program finds the records of
// a program that died and completes each rename whose file is whole, or
// removes the file. A record says: `linked` becomes `target` once it holds
// `size` bytes; with no target the file is removed.
//
// On disk, one file per pending rename in <workspace>/renames/, holding the
// size as decimal text, the linked name and the target, each ended by a NUL.

class RenameRecord {
public:
    // Records into workspace, the program's own; empty records nothing.
    explicit RenameRecord(std::string workspace)
        : workspace_(std::move(workspace))
    {
    }
    // Removes the record: the rename happened or the file went.
    ~RenameRecord();
    RenameRecord(const RenameRecord&) = delete;
    RenameRecord& operator=(const RenameRecord&) = delete;

    // Records (or records anew) the pending rename, flushed to disk before
    // it answers. False when it could not be recorded.
    bool write(const std::string& linked, const std::string& target, int64_t size);
    void remove();

private:
    std::string workspace_;
    std::string path_;
    int descriptor_ = -1;
};

// One record's content, as a dead program's workspace holds it: outside
// input, since anything may have been left there.
struct RecordedRename {
    int64_t size = -1;
    std::string linked, target;
};
// None unless the bytes are three NUL-ended fields with a decimal size and
// a linked name.
std::optional<RecordedRename> parseRenameRecord(std::string_view bytes);
// Whether the record names what our saves link: an "ovt…tmp" name in its
// target's own folder. Nothing else is ever renamed or removed.
bool isOurRename(const RecordedRename& record);

// For a dead program's workspace: completes every recorded rename whose file
// is whole and removes every other recorded file, then the records.
void finishRecordedRenames(const std::string& workspace);

// Flushes the folder holding path, so a rename or link into it outlives a
// crash of the system.
void syncFolderOf(const std::string& path);
