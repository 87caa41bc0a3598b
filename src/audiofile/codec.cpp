/*
 * Implements a reader that serves a byte region of a file, a writer that passes bytes to the
 * type's output file, and the buffers every codec shares. CodecFileReader::open fixes the region,
 * seek moves within it, and read clamps each request to it, reading at absolute positions.
 */
#include "audiofile/codec.h"

#include "base/errors.h"

#include <algorithm>
#include <cstdio>

void NamedFileReader::openByPath()
{
    // POSIX has no share modes; the host never writes a file it reads in
    // place (saving over it moves it aside first).
    if (!file_.openForReading(path_))
        throw Oerr::Exception(Oerr::CannotOpen);
    file_.raiseErrors(true);
}

void NamedFileReader::rename(const std::string& oldPath, const std::string& newPath)
{
    // path_ changes only after a successful rename.
    if (std::rename(oldPath.c_str(), newPath.c_str()) != 0)
        throw Oerr::Exception(Oerr::DestinationLocked);
    path_ = newPath;
}

CodecFileReader::CodecFileReader(std::string path, int64_t start, int64_t length)
    : NamedFileReader(std::move(path))
    , length_(length)
    , start_(start)
{
}

void CodecFileReader::open()
{
    openByPath();
    int64_t size = file_.size();
    if (size < 0)
        throw Oerr::Exception(Oerr::CannotOpen);
    // A negative length becomes the rest of the file: start 44 in a 1044-byte file gives 1000. A
    // start past the end gives 0 and is then refused below.
    if (length_ < 0)
        length_ = std::max<int64_t>(0, size - start_);
    if (start_ < 0 || start_ > size)
        throw Oerr::Exception(Oerr::CannotSeek);
    position_ = start_;
}

bool CodecFileReader::seek(int64_t offset)
{
    // The end of the region, offset == length, is a valid position.
    if (offset < 0 || offset > length_)
        return false;
    position_ = start_ + offset;
    return true;
}

int64_t CodecFileReader::read(void* buffer, int64_t bytes)
{
    if (!file_.isOpen())
        throw Oerr::Exception(Oerr::InterfaceNotAvailable);
    int64_t left = start_ + length_ - position_;
    // With start 44, length 1000 and position 1000, left is 44, so a request for 100 bytes reads
    // 44.
    bytes = std::clamp<int64_t>(bytes, 0, left);
    if (bytes == 0)
        return 0;
    int64_t got = file_.readAt(buffer, bytes, position_);
    position_ += got;
    return got;
}

int64_t CodecFileWriter::write(const void* buffer, int64_t bytes)
{
    return file_.write(buffer, bytes);
}

AudioCodec::AudioCodec(int channels, int bufferSize)
    : channels_(channels)
    , bufferSize_(bufferSize)
{
    if (bufferSize > 0) {
        // 32768 bytes gives 8192 floats and 32768 raw bytes; a size of 0 leaves both empty.
        samples_.resize(static_cast<size_t>(bufferSize) / sizeof(float));
        bytes_.resize(static_cast<size_t>(bufferSize));
    }
}
