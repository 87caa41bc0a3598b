#pragma once

#include "ostrevan/transform.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

// Reads its source ahead on a worker thread into a ring, so that a
// time-critical consumer (the player) takes frames without waiting for a
// slow source. The source is read only by the worker, in blocks of up to
// 8192 frames whenever at least refillThreshold frames are free.
//
// Locks: the control lock serialises a fill pass with reset and
// destruction; the buffer lock guards the indices and the ring while frames
// are copied, and is never held while the source is read. Order: control,
// then buffer. The consumer never takes the control lock in read.
class TransformThread : public Ofx::Transform {
public:
    // The ring holds capacity frames of channels samples (rounded as the
    // sizing rule says); the source is not owned.
    TransformThread(Ofx::Transform* source, int32_t capacity, int32_t channels);
    ~TransformThread() override;
    TransformThread(const TransformThread&) = delete;
    TransformThread& operator=(const TransformThread&) = delete;

    // Rewinds the source and empties the ring, between two fill passes.
    void reset() override;
    double position() override { return static_cast<double>(delivered_) / sampleRate; }
    // Frames from the ring, waiting only when it is empty; after the end the
    // ring drains and then 0; after a source error −n at once.
    int32_t read(float* buffer, int32_t count) override;

    int32_t capacity() const { return capacity_; }
    int32_t refillThreshold() const { return refillThreshold_; }

    struct Sizes {
        int32_t capacity;
        int32_t refillThreshold;
    };
    static Sizes sizesFor(int32_t requestedCapacity);

private:
    void work();
    void fill();

    Ofx::Transform* reader_;
    int32_t capacity_;
    int32_t refillThreshold_;
    int32_t ringChannels_;
    std::unique_ptr<float[]> ring_;

    std::mutex controlLock_;
    std::mutex bufferLock_;
    std::condition_variable wake_; // the worker waits for it
    std::condition_variable dataReady_; // a consumer facing an empty ring waits for it
    // Guarded by bufferLock_.
    int32_t writeIndex_ = 0;
    int32_t filled_ = 0;
    bool endOfStream_ = false;
    int32_t error_ = 0;
    bool wakeRequested_ = true; // read ahead as soon as the worker starts
    bool terminating_ = false;

    int64_t delivered_ = 0; // the consumer's own count
    std::thread worker_;
};
