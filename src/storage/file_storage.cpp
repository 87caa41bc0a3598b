#include "storage/file_storage.h"

#include "base/errors.h"
#include "storage/temporary_files.h"

#include <algorithm>
#include <bit>
#include <unistd.h>

namespace {

void putLittleEndian(unsigned char* to, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        to[i] = static_cast<unsigned char>(value >> (8 * i));
}

} // namespace

static_assert(sizeof(float) == 4, "samples are stored as 32-bit floats");
static_assert(std::endian::native == std::endian::little, "samples are stored in the machine's byte order");

FileStorage::FileStorage(int64_t capacity, int channels, int rate, bool growable)
    : AudioStorage(channels), capacity_(capacity), growable_(growable)
{
    TemporaryFile created = createTemporaryFile(temporaryFolder());
    fileName_ = created.path;
    file_.adopt(created.descriptor);

    unsigned char header[TemporaryFileLayout::headerBytes] = {};
    std::copy_n(TemporaryFileLayout::magic, 4, header);
    putLittleEndian(header + 4, static_cast<uint32_t>(rate), 4);
    putLittleEndian(header + 8, static_cast<uint32_t>(channels), 2);
    if (file_.writeAt(header, sizeof header, 0) != static_cast<int64_t>(sizeof header)) {
        file_.close();
        ::unlink(fileName_.c_str());
        throw Oerr::Exception(Oerr::CannotWrite);
    }
    file_.raiseErrors(true);
}

FileStorage::~FileStorage()
{
    file_.close();
    ::unlink(fileName_.c_str());
}

int64_t FileStorage::capacity() const
{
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
    if (position < 0 || (end > capacity() && !growable_))
        throw Oerr::Exception(Oerr::OutOfRange);
    std::lock_guard lock(writeLock_);
    file_.writeAt(buffer, count * frameBytes(), byteOffset(position));
    if (end > capacity_)
        capacity_ = end;
    if (end > length())
        setLength(end);
}
