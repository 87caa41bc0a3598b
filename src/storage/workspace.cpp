/*
 * Manages per-run workspace folders under a root. create makes a folder named "new-" plus six
 * random characters, creates and locks its lock file, then renames the folder to "ws-" plus the
 * same characters, so a folder reaches its final name already locked. The lock is an flock held on
 * the open descriptor. findAbandonedWorkspaces scans the root for folders whose lock it can take,
 * or that never got a lock file within a grace period. It finishes their recorded renames and
 * hands them back for removal.
 */
#include "storage/workspace.h"

#include "base/rename_records.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr char lockName[] = "/lock";
constexpr char livePrefix[] = "ws-";
constexpr char newPrefix[] = "new-";
// A folder still being made that has no lock yet is left alone this long:
// its maker may be between two calls.
constexpr time_t unlockedGraceSeconds = 60;

bool startsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// Makes every missing folder of path with mode 0700.
bool makeFolders(const std::string& path)
{
    // The search starts at the second character, so a leading slash does not ask for an empty
    // folder. Each prefix up to a slash is made, the last pass with the whole path. Parts that
    // exist already are accepted, and the final stat checks that the path is a folder.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The folder's lock, taken without waiting; -1 when it is held or missing.
int takeLock(const std::string& folder)
{
    // O_NOFOLLOW refuses a symbolic link in place of the lock file; a missing lock file also
    // answers -1.
    int descriptor = ::open((folder + lockName).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0)
        return -1;
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

} // namespace

std::unique_ptr<Workspace> Workspace::create(const std::string& root)
{
    if (root.empty() || root[0] != '/' || !makeFolders(root))
        return nullptr;
    std::string pattern = root + "/" + newPrefix + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data())) // mode 0700
        return nullptr;
    std::string making(name.data());
    // O_EXCL makes sure the lock file is new, and it is locked before the folder is renamed.
    int lock = ::open((making + lockName).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0) {
        // Example: "new-ab12Cd" becomes "ws-ab12Cd", keeping the random characters.
        std::string folder = root + "/" + livePrefix + making.substr(making.size() - 6);
        if (::rename(making.c_str(), folder.c_str()) == 0)
            return std::unique_ptr<Workspace>(new Workspace(folder, lock));
    }
    // On any failure the half-made folder is removed and null is returned.
    if (lock >= 0)
        ::close(lock);
    removeFolderTree(making);
    return nullptr;
}

Workspace::~Workspace()
{
    // The folder is removed while the lock is still held, so a concurrent scan finds it held or
    // finds no lock file, not a free lock.
    removeFolderTree(folder_);
    ::close(lock_);
}

std::string workspacesRoot()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    std::string base;
    // Only absolute paths are used; a missing or relative HOME falls back to /tmp.
    if (state && state[0] == '/') {
        base = state;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && home[0] == '/' ? home : "/tmp") + "/.local/state";
    }
    // Trailing slashes are trimmed, but a lone "/" is kept.
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/Ostrevan/workspaces";
}

// The moved-from object gets -1, so its destructor closes nothing.
AbandonedWorkspace::AbandonedWorkspace(AbandonedWorkspace&& other) noexcept
    : folder_(std::move(other.folder_)), lock_(std::exchange(other.lock_, -1))
{
}

AbandonedWorkspace::~AbandonedWorkspace()
{
    // Closing the descriptor releases the flock, if one was taken.
    if (lock_ >= 0)
        ::close(lock_);
}

void AbandonedWorkspace::remove()
{
    removeFolderTree(folder_);
}

std::vector<AbandonedWorkspace> findAbandonedWorkspaces(const std::string& root)
{
    std::vector<AbandonedWorkspace> found;
    DIR* listing = ::opendir(root.c_str());
    if (!listing)
        return found;
    while (dirent* entry = ::readdir(listing)) {
        std::string name = entry->d_name;
        bool live = startsWith(name, livePrefix);
        if (!live && !startsWith(name, newPrefix))
            continue;
        std::string folder = root + "/" + name;
        struct stat status;
        // lstat rather than stat, so a symbolic link with a workspace-like name is skipped;
        // folders owned by other users are skipped too.
        if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid())
            continue;
        int lock = takeLock(folder);
        if (lock < 0) {
            // Held, or never locked: a folder without a lock is abandoned
            // once its maker has had time to take it.
            struct stat lockStatus;
            // Only a lock file that is truly absent counts as never locked; any other failure is
            // treated as held.
            bool noLock = ::lstat((folder + lockName).c_str(), &lockStatus) != 0 && errno == ENOENT;
            if (!noLock || std::time(nullptr) - status.st_mtime < unlockedGraceSeconds)
                continue;
        }
        // Saves it left between linking and renaming are finished first,
        // whatever becomes of the folder.
        finishRecordedRenames(folder);
        // lock is -1 here for a folder that never had a lock file.
        found.emplace_back(folder, lock);
    }
    ::closedir(listing);
    return found;
}

bool removeFolderTree(const std::string& folder)
{
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    return !error;
}
