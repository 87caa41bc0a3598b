/*
 * Implements File over POSIX calls: opening with close-on-exec and EINTR retries, whole-buffer
 * reads and writes through one loop, and error reporting that either returns -1 or throws
 * Oerr::Exception, depending on raiseErrors. Every open first closes the descriptor it holds.
 * Moves hand the descriptor over and leave -1 behind, so only one object closes it.
 */
#include "base/file.h"

#include "base/errors.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

File::~File()
{
    close();
}

File::File(File&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), raiseErrors_(other.raiseErrors_)
{
}

File& File::operator=(File&& other) noexcept
{
    if (this != &other) {
        // The held descriptor is closed before the other's is taken, or it would leak.
        close();
        descriptor_ = std::exchange(other.descriptor_, -1);
        raiseErrors_ = other.raiseErrors_;
    }
    return *this;
}

bool File::openWithFlags(const std::string& path, int flags)
{
    close();
    // The mode 0644 applies only when O_CREAT creates the file; open is retried while a signal
    // interrupts it.
    do
        descriptor_ = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    while (descriptor_ < 0 && errno == EINTR);
    return descriptor_ >= 0;
}

bool File::openForReading(const std::string& path)
{
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never
    // come; a terminal or a device would block the read instead. Only
    // regular files are read, then as blocking as any file.
    if (!openWithFlags(path, O_RDONLY | O_NONBLOCK))
        return false;
    struct stat status { };
    if (::fstat(descriptor_, &status) != 0 || !S_ISREG(status.st_mode)) {
        // status is zeroed, so when fstat fails S_ISDIR is false and the reason given is ENXIO.
        int reason = S_ISDIR(status.st_mode) ? EISDIR : ENXIO;
        close();
        // errno is set after close, so that close cannot overwrite the reason the caller reads.
        errno = reason;
        return false;
    }
    int flags = ::fcntl(descriptor_, F_GETFL);
    // Reads are made blocking again now that the file is known to be regular; if that fails, the
    // file is closed.
    if (flags < 0 || ::fcntl(descriptor_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close();
        return false;
    }
    return true;
}

bool File::openForReadWrite(const std::string& path)
{
    return openWithFlags(path, O_RDWR);
}

bool File::create(const std::string& path)
{
    return openWithFlags(path, O_RDWR | O_CREAT | O_TRUNC);
}

void File::adopt(int descriptor)
{
    close();
    descriptor_ = descriptor;
}

int File::release()
{
    return std::exchange(descriptor_, -1);
}

bool File::close()
{
    if (descriptor_ < 0)
        return true;
    // The descriptor is gone even when close reports an error; never retry.
    bool closed = ::close(descriptor_) == 0;
    descriptor_ = -1;
    return closed;
}

int64_t File::failed(int code)
{
    if (raiseErrors_)
        throw Oerr::Exception(code);
    return -1;
}

namespace {

// Repeats a transfer until every byte has moved, the file ends (reads) or it
// fails; interrupted calls are retried. Answers the bytes moved, or −1.
template <typename Transfer>
int64_t transferAll(int64_t bytes, bool stopAtEnd, Transfer transfer)
{
    int64_t done = 0;
    while (done < bytes) {
        ssize_t moved = transfer(done, static_cast<size_t>(bytes - done));
        // An interrupted call moved nothing and is repeated at the same offset.
        if (moved < 0 && errno == EINTR)
            continue;
        // A zero-byte write counts as a failure; a zero-byte read is the end of the file.
        if (moved < 0 || (moved == 0 && !stopAtEnd))
            return -1;
        if (moved == 0)
            break;
        // For example, reading 100 bytes with 60 left: the first call moves 60, the next returns
        // 0, and the loop answers 60.
        done += moved;
    }
    return done;
}

} // namespace

int64_t File::read(void* buffer, int64_t bytes)
{
    char* out = static_cast<char*>(buffer);
    int64_t done = transferAll(bytes, true, [&](int64_t at, size_t size) { return ::read(descriptor_, out + at, size); });
    return done < 0 ? failed(Oerr::CannotRead) : done;
}

int64_t File::write(const void* buffer, int64_t bytes)
{
    const char* in = static_cast<const char*>(buffer);
    int64_t done = transferAll(bytes, false, [&](int64_t at, size_t size) { return ::write(descriptor_, in + at, size); });
    return done < 0 ? failed(Oerr::CannotWrite) : done;
}

int64_t File::seek(int64_t offset, Origin origin)
{
    int whence = origin == Origin::Start ? SEEK_SET : origin == Origin::Current ? SEEK_CUR : SEEK_END;
    off_t position = ::lseek(descriptor_, static_cast<off_t>(offset), whence);
    if (position < 0)
        return failed(Oerr::CannotSeek);
    return position;
}

int64_t File::readAt(void* buffer, int64_t bytes, int64_t offset)
{
    if (offset < 0)
        return failed(Oerr::CannotSeek);
    char* out = static_cast<char*>(buffer);
    // pread moves no shared position; each pass reads at offset + at, just past what is already in
    // the buffer.
    int64_t done = transferAll(
        bytes, true, [&](int64_t at, size_t size) { return ::pread(descriptor_, out + at, size, offset + at); });
    return done < 0 ? failed(Oerr::CannotRead) : done;
}

int64_t File::writeAt(const void* buffer, int64_t bytes, int64_t offset)
{
    if (offset < 0)
        return failed(Oerr::CannotSeek);
    const char* in = static_cast<const char*>(buffer);
    int64_t done = transferAll(
        bytes, false, [&](int64_t at, size_t size) { return ::pwrite(descriptor_, in + at, size, offset + at); });
    return done < 0 ? failed(Oerr::CannotWrite) : done;
}

int64_t File::size() const
{
    struct stat status;
    if (::fstat(descriptor_, &status) != 0)
        return -1;
    return status.st_size;
}

FileStamp fileStamp(const std::string& path)
{
    struct stat status;
    if (::stat(path.c_str(), &status) != 0)
        return {};
    // The modification time is in nanoseconds: 3 s and 5 ns give 3000000005. A failed stat returns
    // the default stamp, with size -1.
    return {static_cast<int64_t>(status.st_size),
            static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}
