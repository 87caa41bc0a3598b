/*
 * Connects the capture device to a record sink on its own thread. RecordReader pulls stereo frames
 * from the device's ring and sleeps on a condition variable until dataReady signals or stop halts
 * it. The train places the reader first, a mono conversion when the sink has fewer than two
 * channels, and the sink last. run reads blocks until the sink returns nothing, or until a short
 * read after stop.
 */
#include "devices/record_train.h"

#include "pipeline/channel_transforms.h"
#include "pipeline/transform_buffer.h"

#include <algorithm>

int32_t RecordReader::read(float* buffer, int32_t count)
{
    int32_t done = 0;
    while (done < count) {
        // The device's ring holds two floats per frame, so the offset is done × 2.
        int32_t got = device_ ? device_->readRing(buffer + static_cast<int64_t>(done) * 2, count - done) : 0;
        if (got > 0) {
            done += got;
            continue;
        }
        std::unique_lock held(eventLock_);
        // data_ stays set if a signal arrives during a ring read, so that wakeup is not lost. It
        // is cleared after waking, so the next wait needs a fresh signal.
        event_.wait(held, [this] { return data_ || stopped_; });
        if (stopped_)
            break;
        data_ = false;
    }
    total_.fetch_add(done, std::memory_order_relaxed);
    return done;
}

void RecordReader::signal()
{
    {
        std::lock_guard held(eventLock_);
        data_ = true;
    }
    event_.notify_all();
}

void RecordReader::halt()
{
    {
        std::lock_guard held(eventLock_);
        stopped_ = true;
    }
    event_.notify_all();
}

RecordTrain::RecordTrain(OwnedTransform<RecordSink> sink)
    : RecordTrain(std::move(sink), false)
{
}

RecordTrain::RecordTrain(OwnedTransform<RecordSink> sink, bool monitorOnly)
    : sink_(sink.get())
{
    if (!monitorOnly) {
        // A monitor train has no reader, so start does nothing and no thread runs.
        reader_ = &appendOwn(makeTransform<RecordReader>(sink_->rate()));
        if (sink_->channels() < 2)
            appendOwn(makeTransform<TransformToMono>());
    }
    appendOwn(std::move(sink));
}

std::shared_ptr<RecordTrain> RecordTrain::monitor(int32_t rate)
{
    return std::shared_ptr<RecordTrain>(new RecordTrain(makeTransform<MonitorSink>(rate), true));
}

RecordTrain::~RecordTrain()
{
    stop();
}

void RecordTrain::start(CaptureDevice& device)
{
    std::lock_guard held(threadLock_);
    // A second start, or a start on a monitor train, is ignored.
    if (!reader_ || thread_.joinable())
        return;
    reader_->setDevice(&device);
    thread_ = std::thread([this] { run(); });
}

void RecordTrain::stop()
{
    // finished_ is set before the reader is halted, so run treats the next short read as the end.
    finished_.store(true, std::memory_order_release);
    if (reader_)
        reader_->halt();
    std::lock_guard held(threadLock_);
    if (thread_.joinable())
        thread_.join();
}

void RecordTrain::dataReady()
{
    if (reader_)
        reader_->signal();
}

void RecordTrain::run()
{
    const int32_t trainRate = rate();
    // Block size: above 22050 Hz it is 4096 frames, from 11026 to 22050 Hz it is 2048, and at
    // 11025 Hz or below it is 1024.
    int32_t block = trainRate > 22050 ? 4096 : 2048;
    if (trainRate <= 11025)
        block /= 2;
    TransformBuffer buffer;
    for (;;) {
        int32_t got = read(buffer.data(), block);
        if (got <= 0)
            break;
        frames_.fetch_add(got, std::memory_order_relaxed);
        // Once stopped, what the ring still holds is taken first.
        if (got < block && finished_.load(std::memory_order_acquire))
            break;
    }
    // finished_ is also set when the sink stops taking frames, for example when a bounded
    // selection is full.
    finished_.store(true, std::memory_order_release);
}
