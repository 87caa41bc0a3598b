/*
 * Maps offsets of a looping byte store to one or two pieces and back, and keeps a producer end and
 * a consumer read offset in atomics: append writes at the end and publishes it with release, while
 * room and readableFrom measure the gap between the two ends.
 */
#include "devices/byte_ring.h"

#include <algorithm>
#include <cstring>

ByteRing::ByteRing(uint32_t bytes)
    : size_(bytes)
    , bytes_(new uint8_t[bytes]())
{
}

BufferRegions ByteRing::regions(uint32_t offset, uint32_t bytes)
{
    BufferRegions pieces;
    if (offset >= size_ || bytes > size_)
        return pieces;
    pieces.first = bytes_.get() + offset;
    // With size 100, offset 90 and 20 bytes, the pieces are 10 bytes at 90 and then 10 at the
    // start, and endOf gives 10 for them.
    pieces.firstBytes = std::min(bytes, size_ - offset);
    pieces.second = bytes > pieces.firstBytes ? bytes_.get() : nullptr;
    pieces.secondBytes = bytes - pieces.firstBytes;
    return pieces;
}

uint32_t ByteRing::endOf(const BufferRegions& pieces) const
{
    const uint32_t end
        = pieces.second ? pieces.secondBytes : static_cast<uint32_t>(pieces.first - bytes_.get()) + pieces.firstBytes;
    return end % size_;
}

void ByteRing::append(const uint8_t* data, size_t bytes)
{
    // Only this thread moves the end: its own last store is what it reads.
    uint32_t end = end_.load(std::memory_order_relaxed);
    for (size_t done = 0; done < bytes;) {
        const size_t piece = std::min<size_t>(bytes - done, size_ - end);
        if (data)
            std::memcpy(bytes_.get() + end, data + done, piece);
        else
            std::memset(bytes_.get() + end, 0, piece);
        end = static_cast<uint32_t>((end + piece) % size_);
        done += piece;
    }
    end_.store(end, std::memory_order_release);
}

uint32_t ByteRing::room() const
{
    const uint32_t unread
        = (end_.load(std::memory_order_relaxed) + size_ - read_.load(std::memory_order_acquire)) % size_;
    // One byte always stays unused so that a full ring never looks empty: with size 100 and 99
    // bytes unread, room is 0.
    return size_ - 1 - unread;
}

uint32_t ByteRing::readableFrom(uint32_t offset) const
{
    const uint32_t available = (publishedEnd() + size_ - offset) % size_;
    // With size 100, offset 90 and a published end of 5, 15 bytes are available, but only the 10
    // before the wrap come in one piece.
    return std::min(available, size_ - offset);
}
