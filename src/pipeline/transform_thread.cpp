/*
 * Runs a worker thread that reads the source ahead into a ring of capacity frames, while read
 * hands the oldest frames to the consumer. The worker sleeps on wake_ until read or reset asks for
 * a pass. It then fills under the control lock, reading the source with the buffer lock released
 * and taking that lock only to publish writeIndex_ and filled_. read waits on dataReady_ only when
 * the ring is empty. A read of zero or an error ends the stream until reset clears that state and
 * wakes the worker.
 */
#include "pipeline/transform_thread.h"

#include "base/errors.h"
#include "pipeline/transform_buffer.h"

#include <algorithm>
#include <new>

TransformThread::Sizes TransformThread::sizesFor(int32_t requested)
{
    // At least 1, so capacity_ is never zero, since the modulo in fill and read divides by it.
    requested = std::max(requested, 1);
    if (requested > 16383) {
        // Above 24576 frames the capacity rounds to the nearest multiple of 8192: 30000 gives
        // 34096 / 8192 = 4 blocks, 32768 frames. Rings above 16383 frames refill only once a whole
        // block is free.
        int32_t capacity = requested > 24576 ? (requested + 4096) / 8192 * 8192 : requested;
        return { capacity, blockFrames };
    }
    // Small rings refill once a fifth is free: 1000 frames gives a threshold of 201.
    return { requested, requested / 5 + 1 };
}

TransformThread::TransformThread(Ofx::Transform* source, int32_t capacity, int32_t channels)
    : reader_(source)
    , ringChannels_(channels)
{
    Sizes sizes = sizesFor(capacity);
    capacity_ = sizes.capacity;
    refillThreshold_ = sizes.refillThreshold;
    ring_.reset(new float[static_cast<size_t>(capacity_) * ringChannels_]());
    channelCount = channels;
    if (source) {
        sampleRate = source->rate();
        mask = source->channelMask();
    }
    // Started last, once the ring, the sizes and every guarded field are set, because
    // wakeRequested_ starts true and the worker fills at once.
    worker_ = std::thread([this] { work(); });
}

TransformThread::~TransformThread()
{
    {
        // Both locks, in the documented order. Taking the control lock waits out a fill pass in
        // progress. Setting terminating_ under the buffer lock means neither waiting thread can
        // miss it.
        std::lock_guard control(controlLock_);
        std::lock_guard buffer(bufferLock_);
        terminating_ = true;
    }
    wake_.notify_all();
    // Also releases a consumer blocked in read, which then returns what the ring still holds.
    dataReady_.notify_all();
    worker_.join();
}

void TransformThread::work()
{
    for (;;) {
        {
            std::unique_lock buffer(bufferLock_);
            wake_.wait(buffer, [this] { return wakeRequested_ || terminating_; });
            if (terminating_)
                return;
            // Cleared before the pass, so that a request made during it
            // brings the worker round once more instead of being lost.
            wakeRequested_ = false;
        }
        std::lock_guard control(controlLock_);
        fill();
    }
}

// One fill pass, under the control lock.
void TransformThread::fill()
{
    int32_t write;
    int32_t free;
    {
        std::lock_guard buffer(bufferLock_);
        // After the end or an error the worker reads nothing more until reset clears endOfStream_.
        if (endOfStream_ || terminating_)
            return;
        write = writeIndex_;
        free = capacity_ - filled_;
    }
    bool ended = false;
    // free is recomputed after each block, since the consumer may drain frames meanwhile.
    while (!ended && free >= refillThreshold_) {
        // A block never runs past the ring's end; the next one starts at index 0. Example:
        // capacity 20000, write 18000, 9000 free gives wanted = min(9000, 2000, 8192) = 2000.
        int32_t wanted = std::min({ free, capacity_ - write, blockFrames });
        int32_t got;
        // The source's failures become the stored error that every later read
        // returns, not a quiet end of the stream.
        try {
            got = reader_ ? reader_->read(ring_.get() + static_cast<int64_t>(write) * ringChannels_, wanted) : 0;
        } catch (const Oerr::Exception& error) {
            got = -error.code();
        } catch (const std::bad_alloc&) {
            got = -Oerr::OutOfMemory;
        } catch (...) {
            got = -Oerr::Undefined;
        }
        // Capped at wanted, so filled_ cannot pass capacity_ whatever the source returns.
        got = std::min(got, wanted);
        {
            std::lock_guard buffer(bufferLock_);
            // Zero or less ends the stream; only a negative count records an error.
            if (got < 1) {
                ended = true;
                endOfStream_ = true;
                if (got < 0)
                    error_ = -got;
            } else {
                write = (write + got) % capacity_;
                writeIndex_ = write;
                filled_ += got;
            }
            free = capacity_ - filled_;
            if (terminating_)
                ended = true;
        }
        dataReady_.notify_all();
    }
}

int32_t TransformThread::read(float* buffer, int32_t count)
{
    std::unique_lock lock(bufferLock_);
    // The worker is woken first, so an empty ring gets a fill pass to wait for.
    if (filled_ == 0 && !endOfStream_ && !terminating_) {
        wakeRequested_ = true;
        wake_.notify_one();
        dataReady_.wait(lock, [this] { return filled_ > 0 || endOfStream_ || terminating_; });
    }
    // A stored error is returned at once, even with frames still in the ring.
    if (error_ != 0)
        return -error_;
    if (filled_ == 0)
        return 0;
    int32_t frames = std::min(count, filled_);
    // The oldest frame sits filled_ frames behind the write index. With capacity 100, writeIndex
    // 10 and filled 30, start is 80: the first 20 frames are copied from 80, the other 10 from 0.
    int32_t start = (writeIndex_ - filled_ + capacity_) % capacity_;
    int32_t first = std::min(frames, capacity_ - start);
    const float* ring = ring_.get();
    std::copy_n(
        ring + static_cast<int64_t>(start) * ringChannels_, static_cast<int64_t>(first) * ringChannels_, buffer);
    std::copy_n(ring, static_cast<int64_t>(frames - first) * ringChannels_,
        buffer + static_cast<int64_t>(first) * ringChannels_);
    filled_ -= frames;
    // Every read asks for a pass, since it frees room; fill itself checks the threshold.
    wakeRequested_ = true;
    lock.unlock();
    wake_.notify_one();
    delivered_ += frames;
    return frames;
}

void TransformThread::reset()
{
    // The control lock first: a fill pass in progress finishes before the
    // source is rewound, so the worker never reads a source being reset.
    std::lock_guard control(controlLock_);
    if (reader_)
        reader_->reset();
    {
        std::lock_guard buffer(bufferLock_);
        endOfStream_ = false;
        error_ = 0;
        writeIndex_ = 0;
        filled_ = 0;
        wakeRequested_ = true;
    }
    wake_.notify_one();
    delivered_ = 0;
}
