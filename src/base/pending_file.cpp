#include "base/pending_file.h"

#include "base/file_modes.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr char prefix[] = "ovt";
constexpr char suffix[] = ".tmp";

std::string withSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

// A fresh "ovt…tmp" name in folder, made exclusively; its descriptor, or -1.
int makeNamed(const std::string& folder, std::string& name)
{
    std::string pattern = withSlash(folder) + prefix + "XXXXXX" + suffix;
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    int descriptor = ::mkostemps(buffer.data(), sizeof suffix - 1, O_CLOEXEC);
    if (descriptor >= 0)
        name = buffer.data();
    return descriptor;
}

// Six letters and digits, different each call.
std::string randomTag()
{
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    std::string tag(6, 'x');
    for (char& c : tag)
        c = letters[random() % (sizeof letters - 1)];
    return tag;
}

std::string procLink(int descriptor)
{
    return "/proc/self/fd/" + std::to_string(descriptor);
}

} // namespace

PendingFile::PendingFile(const std::string& folder, const std::string& workspace)
    : folder_(folder.empty() ? "." : folder)
    , record_(workspace)
{
    descriptor_ = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Older kernels and some file systems (network ones among them) have no
    // unnamed files.
    if (descriptor_ < 0) {
        descriptor_ = makeNamed(folder_, name_);
        if (descriptor_ >= 0)
            record_.write(name_, std::string(), -1);
    }
}

PendingFile::~PendingFile()
{
    discard();
}

int PendingFile::duplicate() const
{
    return valid() ? ::fcntl(descriptor_, F_DUPFD_CLOEXEC, 0) : -1;
}

std::string PendingFile::path() const
{
    return name_.empty() ? procLink(descriptor_) : name_;
}

bool PendingFile::publish(const std::string& target, std::string* keptAt)
{
    if (!valid())
        return false;
    // The data first: a name given before it is on the disk could, after a
    // crash of the system, stand for an empty or partly written file.
    struct stat status { };
    if (::fdatasync(descriptor_) != 0 || ::fstat(descriptor_, &status) != 0)
        return false;
    const int64_t size = status.st_size;
    if (name_.empty()) {
        // A new name is linked to the unnamed file in one step. linkat
        // cannot replace a name: over an existing file the unnamed one first
        // gets a name of its own, then takes the target's in one rename.
        if (::linkat(AT_FDCWD, procLink(descriptor_).c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            syncFolderOf(target);
            ::close(descriptor_);
            descriptor_ = -1;
            return true;
        }
        if (errno != EEXIST)
            return false;
        // The new name is linked directly (no placeholder made first), and
        // recorded before it is, so that a kill between linking and
        // renaming leaves a record the next start finishes.
        std::string name;
        for (int attempt = 0; attempt < 100 && name.empty(); ++attempt) {
            name = withSlash(folder_) + prefix + randomTag() + suffix;
            if (!record_.write(name, target, size))
                return false;
            if (::linkat(AT_FDCWD, procLink(descriptor_).c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
                if (errno != EEXIST) {
                    record_.remove();
                    return false;
                }
                name.clear();
            }
        }
        if (name.empty()) {
            record_.remove();
            return false;
        }
        name_ = name;
    } else if (!record_.write(name_, target, size)) {
        return false;
    }
    if (::rename(name_.c_str(), target.c_str()) != 0) {
        if (keptAt)
            *keptAt = name_;
        ::close(descriptor_);
        descriptor_ = -1;
        name_.clear(); // kept for the user: not removed
        record_.remove();
        return false;
    }
    syncFolderOf(target);
    name_.clear();
    record_.remove();
    ::close(descriptor_);
    descriptor_ = -1;
    return true;
}

void PendingFile::discard()
{
    if (!name_.empty())
        ::unlink(name_.c_str());
    name_.clear();
    record_.remove();
    if (descriptor_ >= 0)
        ::close(descriptor_);
    descriptor_ = -1;
}

File PendingFile::writerFor(const std::string& target) const
{
    File handed;
    handed.adopt(duplicate());
    if (!handed.isOpen())
        return handed;
    struct stat replaced;
    if (::stat(target.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode))
        takeModeOf(handed.descriptor(), replaced);
    else
        takeNewFileMode(handed.descriptor());
    return handed;
}
