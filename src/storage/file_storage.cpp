/*
 * Keeps frames in a temporary file behind a 12-byte header, which the creating constructor writes
 * and adopt checks before taking over a file from another run. Reads and writes go straight to
 * file offsets past the header, with frames laid out as they are in memory, which the static
 * asserts pin to 32-bit little-endian floats. The single writer raises capacity and length under a
 * lock, and syncOnce flushes the data once and remembers that it succeeded. The destructor closes
 * and deletes the file whichever constructor made the store.
 */
#include "storage/file_storage.h"

#include "base/errors.h"
#include "storage/temporary_files.h"

#include <algorithm>
#include <bit>
#include <unistd.h>

namespace {

void putLittleEndian(unsigned char* to, uint32_t value, int bytes)
{
    // Writes the low `bytes` bytes of value, least significant first; the channel count 2 in two
    // bytes becomes 02 00.
    for (int i = 0; i < bytes; ++i)
        to[i] = static_cast<unsigned char>(value >> (8 * i));
}

// A failed write of temporary sound data, said so that the user looks at
// the folder that is full rather than at the file being saved.
[[noreturn]] void refuseWrite(const std::string& fileName)
{
    // With no '/' in the name, rfind gives npos and substr keeps the whole name.
    std::string folder = fileName.substr(0, fileName.rfind('/'));
    throw Oerr::Refusal(Oerr::CannotWrite,
        "Could not write temporary sound data to the workspace " + folder
            + ": no storage available there. The file being saved is not the cause.");
}

} // namespace

static_assert(sizeof(float) == 4, "samples are stored as 32-bit floats");
static_assert(std::endian::native == std::endian::little, "samples are stored in the machine's byte order");

FileStorage::FileStorage(int64_t capacity, int channels, int rate, bool growable, const std::string& folder)
    : AudioStorage(channels), capacity_(capacity), growable_(growable), rate_(rate)
{
    TemporaryFile created = createTemporaryFile(folder);
    fileName_ = created.path;
    file_.adopt(created.descriptor);

    // Zero-filled, so the two bytes after the channel count stay zero.
    unsigned char header[TemporaryFileLayout::headerBytes] = {};
    std::copy_n(TemporaryFileLayout::magic, 4, header);
    putLittleEndian(header + 4, static_cast<uint32_t>(rate), 4);
    putLittleEndian(header + 8, static_cast<uint32_t>(channels), 2);
    // The header write is checked by its byte count before errors are raised by the file; on a
    // short write the file is closed and removed, so a failed construction leaves nothing behind.
    if (file_.writeAt(header, sizeof header, 0) != static_cast<int64_t>(sizeof header)) {
        file_.close();
        ::unlink(fileName_.c_str());
        refuseWrite(fileName_);
    }
    file_.raiseErrors(true);
}

FileStorage::FileStorage(Adopted, std::string fileName, File file, int channels, int rate, int64_t length)
    : AudioStorage(channels, length),
      fileName_(std::move(fileName)),
      file_(std::move(file)),
      capacity_(length),
      growable_(false),
      rate_(rate)
{
    file_.raiseErrors(true);
}

RegionRef FileStorage::adopt(const std::string& fileName)
{
    File file;
    if (!file.openForReadWrite(fileName))
        throw Oerr::Exception(Oerr::CannotOpen);
    unsigned char header[TemporaryFileLayout::headerBytes];
    int64_t size = file.size();
    // The size is tested first, so a file shorter than the header is refused before its header is
    // read; the magic must then match.
    if (size < TemporaryFileLayout::headerBytes || file.readAt(header, sizeof header, 0) != sizeof header
        || !std::equal(header, header + 4, TemporaryFileLayout::magic))
        throw Oerr::Exception(Oerr::Corrupt);
    auto field = [&](int at, int bytes) {
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= static_cast<uint32_t>(header[at + i]) << (8 * i);
        return value;
    };
    uint32_t rate = field(4, 4);
    uint32_t channels = field(8, 2);
    // Only one or two channels and a rate from 1 to ten million are accepted.
    if ((channels != 1 && channels != 2) || rate == 0 || rate > 10000000)
        throw Oerr::Exception(Oerr::Corrupt);
    // Only whole frames after the header count: 12 + 8 × 1000 + 5 bytes of stereo give 1000
    // frames.
    int64_t length = (size - TemporaryFileLayout::headerBytes) / (channels * static_cast<int64_t>(sizeof(float)));
    return makeRegion<FileStorage>(Adopted{}, fileName, std::move(file), static_cast<int>(channels),
                                   static_cast<int>(rate), length);
}

bool FileStorage::syncOnce()
{
    // After one success, later calls return at once; a failed sync stores false, so the next call
    // tries again.
    if (synced_.load(std::memory_order_acquire))
        return true;
    bool done = ::fdatasync(file_.descriptor()) == 0;
    synced_.store(done, std::memory_order_release);
    return done;
}

FileStorage::~FileStorage()
{
    file_.close();
    ::unlink(fileName_.c_str());
}

int64_t FileStorage::capacity() const
{
    // The writer changes capacity under this lock, so it is read under it too.
    std::lock_guard lock(writeLock_);
    return capacity_;
}

int32_t FileStorage::read(float* buffer, int64_t position, int32_t count)
{
    count = clampToLength(position, count);
    if (count == 0)
        return 0;
    // Samples are stored little-endian, the machine's own order.
    int64_t bytes = file_.readAt(buffer, count * frameBytes(), byteOffset(position));
    return static_cast<int32_t>(bytes / frameBytes());
}

void FileStorage::write(const float* buffer, int64_t position, int32_t count)
{
    if (count <= 0)
        return;
    int64_t end = position + count;
    // A non-growable store may not pass its capacity; a growable one may, and then capacity and
    // length both move up to the end written.
    if (position < 0 || (end > capacity() && !growable_))
        throw Oerr::Exception(Oerr::OutOfRange);
    std::lock_guard lock(writeLock_);
    try {
        file_.writeAt(buffer, count * frameBytes(), byteOffset(position));
    } catch (const Oerr::Exception& error) {
        // Only CannotWrite is reworded as a workspace refusal; every other file error passes
        // through unchanged.
        if (error.code() != Oerr::CannotWrite)
            throw;
        refuseWrite(fileName_);
    }
    if (end > capacity_)
        capacity_ = end;
    if (end > length())
        setLength(end);
}
