#pragma once

#include "devices/device.h"

#include <memory>
#include <mutex>

class CaptureDevice;

// What the capture device needs of the record train that consumes it (the
// recording engine provides it): its format, whether it only monitors, its
// thread, and the document position for a capture time.
class CaptureTrain {
public:
    virtual ~CaptureTrain() = default;
    virtual int32_t rate() = 0;
    virtual bool monitorOnly() = 0;
    // The train has stopped by itself (an error, or its end).
    virtual bool finished() = 0;
    // Starts the train's thread, which takes frames with device.readRing.
    virtual void start(CaptureDevice& device) = 0;
    // Stops the train's thread and returns once it has ended.
    virtual void stop() = 0;
    // New frames are in the ring.
    virtual void dataReady() = 0;
    virtual double documentPosition(double captureSeconds) = 0;
};

// The capture device: drains the platform's looping capture buffer every
// tick, converts the samples to floats and appends them to the ring that the
// record train reads and the visuals look at. The ring holds what the
// platform's buffer holds (two seconds or more) plus 2048 frames; when the
// train falls further behind, the oldest frames are dropped (never
// overwritten under the reader) and counted, together with those the
// platform had no room for.
class CaptureDevice : public Device {
public:
    explicit CaptureDevice(AudioBackend& backend, int32_t tickMilliseconds = 15);
    ~CaptureDevice() override;

    // Stops a running device, attaches train and starts it; true when running.
    bool start(std::shared_ptr<CaptureTrain> train);
    bool isMonitoring();
    // The last recording or monitor ended because the platform lost the
    // device (a sound server that went away or stopped answering).
    bool captureLost();
    static constexpr const char* captureLostMessage
        = "Recording stopped: the input device was lost (the sound server went away or does not answer).";
    // Up to frames stereo float frames from the ring, oldest first; the
    // record train's thread calls it without the device lock.
    int32_t readRing(float* buffer, int32_t frames);
    // Frames lost because the ring or the platform's buffer was full, since
    // the device started, and the count not yet taken by takeOverrun (for a
    // report).
    int64_t overrunFrames();
    int64_t takeOverrun();

protected:
    double playPosition() override;
    double soundPosition() override;
    void onTick() override;
    void openDevice() override;
    void stopDevice() override;
    void startDevice() override;
    void applyMode() override;
    void closeDevice() override;
    void freeBuffers() override;
    bool hasTrain() const override { return train_ != nullptr; }
    void copyRecent(float* buffer) override;

private:
    bool createCaptureBuffer();
    void capture();
    void skipTo(uint32_t cursor);
    void countPlatformOverrun();
    void appendFloats(const float* samples, uint32_t bytes);

    std::unique_ptr<CaptureBuffer> buffer_;
    std::shared_ptr<CaptureTrain> train_;
    uint32_t ringTail_ = 0;
    uint32_t consumed_ = 0;
    std::mutex ringLock_; // guards ringHead, ringTail and the ring's frames
    bool resync_ = false;
    bool captureLost_ = false;
    int64_t overrun_ = 0; // under ringLock
    int64_t overrunUntold_ = 0;
    uint64_t platformOverrunSeen_ = 0; // of the buffer's count, already in overrun_
};
