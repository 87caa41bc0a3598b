#pragma once

#include "devices/capture_device.h"
#include "devices/record_sinks.h"
#include "pipeline/train.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

// The source of a record train: stereo frames from the capture device's
// ring, waiting for the device to signal more until a read is complete or
// the train stops.
class RecordReader : public Ofx::Transform {
public:
    explicit RecordReader(int32_t rate)
    {
        channelCount = 2;
        sampleRate = rate;
    }
    void setDevice(CaptureDevice* device) { device_ = device; }
    int32_t read(float* buffer, int32_t count) override;
    void reset() override { }
    double position() override { return static_cast<double>(total_.load(std::memory_order_relaxed)) / sampleRate; }
    // Device thread: frames are in the ring.
    void signal();
    // Ends a read in progress and every later one.
    void halt();

private:
    CaptureDevice* device_ = nullptr;
    std::atomic<int64_t> total_ { 0 };
    std::mutex eventLock_;
    std::condition_variable event_;
    bool data_ = true; // set at first, as the device may have filled the ring already
    bool stopped_ = false;
};

// reader → (stereo to mono for a mono sink) → sink, driven by a thread of
// its own once the capture device starts; or a sink alone that only keeps
// the device running (monitor).
class RecordTrain : public Train, public CaptureTrain {
public:
    explicit RecordTrain(OwnedTransform<RecordSink> sink);
    // Monitor only, stereo at rate.
    static std::shared_ptr<RecordTrain> monitor(int32_t rate);
    ~RecordTrain() override;

    int32_t rate() override { return sink_->rate(); }
    bool monitorOnly() override { return reader_ == nullptr; }
    bool finished() override { return finished_.load(std::memory_order_acquire); }
    void start(CaptureDevice& device) override;
    void stop() override;
    void dataReady() override;
    double documentPosition(double captureSeconds) override { return sink_->mapTime(captureSeconds); }

    RecordSink& sink() { return *sink_; }
    // Frames the thread has taken from the ring.
    int64_t frames() const { return frames_.load(std::memory_order_relaxed); }

private:
    RecordTrain(OwnedTransform<RecordSink> sink, bool monitorOnly);
    void run();

    RecordSink* sink_;
    RecordReader* reader_ = nullptr;
    std::atomic<bool> finished_ { false };
    std::atomic<int64_t> frames_ { 0 };
    std::mutex threadLock_; // start and stop come from the device thread, the destructor from any
    std::thread thread_;
};
