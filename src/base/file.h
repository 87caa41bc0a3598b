#pragma once

#include <cstdint>
#include <string>

// A thin owner of a POSIX file descriptor with 64-bit positions. Once
// raiseErrors(true) is set, a failing read, write or seek throws
// Oerr::Exception with CannotRead, CannotWrite or CannotSeek; before that,
// failures are results.
class File {
public:
    enum class Origin { Start, Current, End };

    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens a regular file; anything else (a folder, a FIFO, a device) is
    // refused with errno EISDIR or ENXIO, without waiting on it.
    bool openForReading(const std::string& path);
    bool openForReadWrite(const std::string& path);
    // Creates or truncates the file, readable and writable.
    bool create(const std::string& path);
    // Takes ownership of an already open descriptor (for instance from mkstemps).
    void adopt(int descriptor);
    // Gives up the descriptor without closing it; the caller owns it.
    int release();
    bool close();

    bool isOpen() const { return descriptor_ >= 0; }
    int descriptor() const { return descriptor_; }
    void raiseErrors(bool raise) { raiseErrors_ = raise; }

    // Sequential transfer at the current position. read returns the bytes
    // read (fewer only at the end of the file) or -1; write returns the
    // bytes written or -1, and a short write is a failure.
    int64_t read(void* buffer, int64_t bytes);
    int64_t write(const void* buffer, int64_t bytes);
    // The new position from the start, or -1.
    int64_t seek(int64_t offset, Origin origin = Origin::Start);

    // Positioned transfer that leaves the current position alone, so several
    // threads may read one descriptor without a shared seek.
    int64_t readAt(void* buffer, int64_t bytes, int64_t offset);
    int64_t writeAt(const void* buffer, int64_t bytes, int64_t offset);

    // The file's size in bytes, or -1.
    int64_t size() const;

private:
    bool openWithFlags(const std::string& path, int flags);
    int64_t failed(int code);

    int descriptor_ = -1;
    bool raiseErrors_ = false;
};

// What tells whether a file changed: its size and modification time. A size
// of -1 means it could not be read.
struct FileStamp {
    int64_t size = -1;
    int64_t modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
};
FileStamp fileStamp(const std::string& path);
