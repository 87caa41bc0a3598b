#include "base/file_modes.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

mode_t newFileMode()
{
    // umask() can only be read by setting it, which races with other threads
    // creating files; the kernel reports it in the process status instead.
    mode_t mask = 077;
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            unsigned value = 0;
            if (std::strncmp(line, "Umask:", 6) == 0 && std::sscanf(line + 6, "%o", &value) == 1) {
                mask = static_cast<mode_t>(value & 0777);
                break;
            }
        }
        std::fclose(status);
    }
    return 0666 & ~mask;
}

void takeModeOf(int descriptor, const struct stat& original)
{
    // Only the read, write and execute bits: set-id bits of someone else's
    // file mean nothing on a file of ours.
    mode_t mode = original.st_mode & 0777;
    struct stat own;
    bool sameGroup = ::fchown(descriptor, static_cast<uid_t>(-1), original.st_gid) == 0
        || (::fstat(descriptor, &own) == 0 && own.st_gid == original.st_gid);
    if (!sameGroup)
        mode = (mode & ~static_cast<mode_t>(S_IRWXG)) | (mode & S_IRWXG & ((mode & S_IRWXO) << 3));
    ::fchmod(descriptor, mode);
}

void takeNewFileMode(int descriptor)
{
    ::fchmod(descriptor, newFileMode());
}
