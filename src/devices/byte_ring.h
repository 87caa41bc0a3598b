#pragma once

#include "devices/audio_backend.h"

#include <atomic>
#include <cstdint>
#include <memory>

// The looping buffer of bytes a backend shares between the engine and its
// stream thread: one producer writes past the published end and then
// publishes the new end, one consumer reads up to it. For output the engine
// produces and the stream thread consumes; for capture the other way round.
// The ends cross threads through atomics (release on publish, acquire on
// read); nothing allocates after construction or takes a lock, so both
// sides may be real-time threads. The published end equal to the
// consumer's offset means empty: a producer never fills the whole ring.
// A capture consumer also publishes how far it has read, so that the
// producer keeps what is unread and counts what it has no room for.
class ByteRing {
public:
    explicit ByteRing(uint32_t bytes); // zero-filled
    ByteRing(const ByteRing&) = delete;
    ByteRing& operator=(const ByteRing&) = delete;

    uint32_t size() const { return size_; }
    uint8_t* at(uint32_t offset) { return bytes_.get() + offset; }
    // An unbounded count of bytes as an offset in the ring.
    uint32_t offsetOf(uint64_t position) const { return static_cast<uint32_t>(position % size_); }

    // The one or two pieces that bytes from offset cover; no pieces (a null
    // first) when offset is past the ring or bytes more than it holds.
    BufferRegions regions(uint32_t offset, uint32_t bytes);
    // The offset just past pieces that regions gave.
    uint32_t endOf(const BufferRegions& pieces) const;

    // Producer.
    void publish(uint32_t end) { end_.store(end % size_, std::memory_order_release); }
    // Bytes that fit from offset before the storage wraps.
    uint32_t roomFrom(uint32_t offset) const { return size_ - offset; }
    // Copies bytes in at the published end, wrapping, and publishes the new
    // end; a null data writes zeros (a hole in the stream).
    void append(const uint8_t* data, size_t bytes);

    // Bytes the producer can append without overwriting what the consumer
    // has not read (as far as it said).
    uint32_t room() const;

    // Consumer.
    uint32_t publishedEnd() const { return end_.load(std::memory_order_acquire); }
    // Everything before offset has been read.
    void consume(uint32_t offset) { read_.store(offset % size_, std::memory_order_release); }
    // Bytes readable in one piece from offset: up to the published end, or
    // to the end of the storage when the published end has wrapped.
    uint32_t readableFrom(uint32_t offset) const;

private:
    uint32_t size_;
    std::unique_ptr<uint8_t[]> bytes_;
    std::atomic<uint32_t> end_ { 0 };
    std::atomic<uint32_t> read_ { 0 };
};

// A sound server may hand out seconds of capture in one piece (a sine
// source sends more than two seconds at once), so capture rings hold twice
// what the engine asks for.
constexpr uint32_t captureRingBytes(uint32_t asked)
{
    return 2 * asked;
}
