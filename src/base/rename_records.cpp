/*
 * Records, parses and replays pending renames. RenameRecord::write makes its record file under
 * <workspace>/renames on the first call and rewrites it on later ones, as the size, linked name
 * and target, each NUL-ended, flushed to disk before it returns. remove, also run by the
 * destructor, closes and deletes that file. finishRecordedRenames reads every record of a dead
 * workspace through readRecord and parseRenameRecord. For a record that passes isOurRename, it
 * renames the linked file onto its target when the size matches and deletes the file otherwise,
 * then deletes the record. syncFolderOf flushes the folder after such a rename.
 */
#include "base/rename_records.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr char recordsFolderName[] = "/renames";
constexpr char recordSuffix[] = ".rename";

// "a/b" gives "a", "/x" gives "/" and a bare "x" gives ".", so two names in the same folder
// compare equal here.
std::string folderPart(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string namePart(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool endsWith(const std::string& text, const char* end)
{
    size_t length = std::strlen(end);
    return text.size() >= length && text.compare(text.size() - length, length, end) == 0;
}

std::optional<RecordedRename> readRecord(const std::string& path)
{
    // O_NOFOLLOW makes open fail on a symbolic link, and O_NONBLOCK keeps open from waiting on a
    // FIFO left among the records.
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (descriptor < 0)
        return std::nullopt;
    std::string bytes;
    char buffer[4096];
    for (;;) {
        ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // The size check comes before the append, so at most 65536 + 4096 bytes are gathered; a
        // longer record is parsed from its start only.
        if (got <= 0 || bytes.size() > 65536)
            break;
        bytes.append(buffer, static_cast<size_t>(got));
    }
    ::close(descriptor);
    return parseRenameRecord(bytes);
}

} // namespace

std::optional<RecordedRename> parseRenameRecord(std::string_view bytes)
{
    std::vector<std::string_view> fields;
    size_t start = 0;
    // At most three fields are taken, and a field counts only when a NUL ends it. For
    // "12\0/d/ovt1.tmp\0/d/a.wav\0" the fields are "12", "/d/ovt1.tmp" and "/d/a.wav"; anything
    // after the third NUL is ignored.
    for (size_t end; fields.size() < 3 && (end = bytes.find('\0', start)) != std::string_view::npos; start = end + 1)
        fields.push_back(bytes.substr(start, end - start));
    // The target may be empty, which marks the file for removal.
    if (fields.size() != 3 || fields[0].empty() || fields[1].empty())
        return std::nullopt;
    RecordedRename record;
    auto [stop, failure] = std::from_chars(fields[0].data(), fields[0].data() + fields[0].size(), record.size);
    // The number must fill its whole field, so "12x" fails. A leading minus parses, and
    // finishRecordedRenames then treats that file as not whole.
    if (failure != std::errc() || stop != fields[0].data() + fields[0].size())
        return std::nullopt;
    record.linked = fields[1];
    record.target = fields[2];
    return record;
}

bool isOurRename(const RecordedRename& record)
{
    // Only what our saves link is ever renamed or removed: an "ovt…tmp" name
    // in the target's own folder.
    std::string name = namePart(record.linked);
    // rfind at 0 tests the prefix. For "/d/ovt5.tmp" with target "/d/a.wav", both folders are
    // "/d", so the record passes.
    return name.rfind("ovt", 0) == 0 && endsWith(name, ".tmp")
        && (record.target.empty() || folderPart(record.linked) == folderPart(record.target));
}

RenameRecord::~RenameRecord()
{
    remove();
}

bool RenameRecord::write(const std::string& linked, const std::string& target, int64_t size)
{
    // Only the first write creates the file; later writes reuse the same descriptor and path.
    if (descriptor_ < 0) {
        // With no workspace, nothing is recorded and the call still reports success.
        if (workspace_.empty())
            return true;
        const std::string folder = workspace_ + recordsFolderName;
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        std::string pattern = folder + "/XXXXXX" + recordSuffix;
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        // The suffix length leaves out the NUL: sizeof ".rename" is 8, so 7.
        descriptor_ = ::mkostemps(name.data(), sizeof recordSuffix - 1, O_CLOEXEC);
        if (descriptor_ < 0)
            return false;
        path_ = name.data();
    }
    std::string bytes = std::to_string(size);
    bytes += '\0';
    bytes += linked;
    bytes += '\0';
    bytes += target;
    bytes += '\0';
    // Truncating first keeps a shorter new record from ending in the tail of the old one.
    if (::ftruncate(descriptor_, 0) != 0)
        return false;
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t wrote = ::pwrite(descriptor_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += static_cast<size_t>(wrote);
    }
    // The record must reach the disk before the caller links the name, or a crash could leave a
    // link with no record.
    return ::fdatasync(descriptor_) == 0;
}

void RenameRecord::remove()
{
    // A second call does nothing, because the path has been cleared.
    if (descriptor_ >= 0)
        ::close(descriptor_);
    descriptor_ = -1;
    if (!path_.empty())
        ::unlink(path_.c_str());
    path_.clear();
}

void finishRecordedRenames(const std::string& workspace)
{
    std::string folder = workspace + recordsFolderName;
    DIR* listing = ::opendir(folder.c_str());
    if (!listing)
        return;
    std::vector<std::string> records;
    // All names are gathered before any file is touched, since records are deleted along the way.
    while (dirent* entry = ::readdir(listing)) {
        std::string name = entry->d_name;
        if (endsWith(name, recordSuffix))
            records.push_back(folder + "/" + name);
    }
    ::closedir(listing);
    for (const std::string& record : records) {
        std::optional<RecordedRename> recorded = readRecord(record);
        if (recorded && isOurRename(*recorded)) {
            struct stat status { };
            // lstat sees a symbolic link or a missing file as not regular, so only the record
            // goes.
            if (::lstat(recorded->linked.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
                bool whole = !recorded->target.empty() && recorded->size >= 0 && status.st_size == recorded->size;
                // A failed rename falls through to deleting the linked file.
                if (whole && ::rename(recorded->linked.c_str(), recorded->target.c_str()) == 0)
                    syncFolderOf(recorded->target);
                else
                    ::unlink(recorded->linked.c_str());
            }
        }
        ::unlink(record.c_str());
    }
}

void syncFolderOf(const std::string& path)
{
    int folder = ::open(folderPart(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return;
    // Some file systems cannot flush a folder; the rename stands all the same.
    ::fsync(folder);
    ::close(folder);
}
