#pragma once

#include "devices/audio_backend.h"
#include "devices/device_list.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// A device thread over one direction of the sound hardware, woken every
// tickPeriod ms by a timer and by commands. Other threads only post
// commands (and wait for the answer) or read state under `lock_`; the thread
// holds `lock_` for every tick and command.
class Device {
public:
    enum State : int32_t { Closed = 0, Open = 1, Running = 2 };
    enum Request : int32_t { RequestClosed = 0, RequestOpen = 1, RequestRunning = 2, ChangeMode = 3, Quit = 4 };
    enum Mode : int32_t { Normal = 0, Paused = 1, Fast = 2, Rewind = 3 };

    static constexpr int32_t recentFrames = 2048;
    static constexpr int32_t recentBytes = recentFrames * 2 * 4;

    virtual ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    bool selectDevice(const DeviceInfo& info);
    bool setQuality(int32_t bits);
    bool setLatency(double seconds);
    double latencySeconds();
    void stop();
    // Back to the closed state; the device thread releases the card.
    void requestClose();
    // Posts Quit and waits for the thread to end; the destructor does it too.
    void terminate();
    void setMode(int32_t mode);
    // Seconds in the document of the frame now heard or captured; 0 unless
    // Running.
    double positionSeconds();
    int64_t positionFrames();
    // The 2048 most recent stereo frames into buffer (16384 bytes).
    bool copyRecentFrames(float* buffer);
    int32_t channelCount();

    // For tests and the status display.
    int32_t state();
    int32_t mode();
    int32_t latencyMilliseconds();
    int32_t bits();
    std::string deviceName();
    // Ticks carried out so far; tests wait on it.
    uint64_t ticks() const { return ticks_.load(std::memory_order_acquire); }
    void waitTicks(uint64_t count);

protected:
    Device(AudioBackend& backend, int32_t tickMilliseconds);
    // Derived constructors start the thread once the object is whole, and
    // derived destructors end it while their part still exists.
    void startThread();

    // The thread's operations; every one runs with `lock_` held.
    virtual void initHandles();
    virtual void freeHandles();
    virtual double playPosition() = 0;
    virtual double soundPosition() = 0;
    virtual void onTick() = 0;
    virtual void onCommand();
    virtual void openDevice() = 0;
    virtual void stopDevice() = 0;
    virtual void startDevice() = 0;
    virtual void applyMode() = 0;
    virtual void closeDevice() = 0;
    virtual void freeBuffers();
    virtual bool hasTrain() const = 0;
    virtual void copyRecent(float* buffer) = 0;

    // Caller side, with `lock_` held through `held`: hands request to the
    // thread and waits for it to be carried out; `held` is released.
    void post(std::unique_lock<std::mutex>& held, int32_t request);
    // Taken before `lock_` by every caller that posts, so that requests from
    // several threads follow one another.
    std::mutex& postLock() { return postLock_; }
    // Opens (stopping a running device), attaches the train and runs; true
    // when the device is running afterwards.
    template <typename Train>
    bool startWith(std::shared_ptr<Train>& attached, std::shared_ptr<Train> train)
    {
        std::lock_guard serial(postLock());
        std::unique_lock held(lock_);
        post(held, RequestOpen);
        held.lock();
        attached = std::move(train);
        post(held, RequestRunning);
        held.lock();
        return state_ == Running;
    }
    void growRing(uint32_t bytes);
    void clearRing();

    AudioBackend& backend_;
    std::mutex lock_;

    // Visual ring of stereo floats, in bytes.
    std::unique_ptr<uint8_t[]> ring_;
    uint32_t lastCursor_ = 0;
    uint32_t ringHead_ = 0;
    uint32_t ringSize_ = 0;

    int64_t played_ = 0;
    int64_t written_ = 0;
    bool endOfData_ = false;

    std::string deviceId_ = defaultOutputId; // the list entry's id
    int32_t tickPeriod_;
    int32_t latency_ = 600;
    uint32_t bufferBytes_ = 0;
    uint32_t targetBytes_ = 0;
    int32_t rate_ = 44100;
    int32_t channels_ = 2;
    std::string deviceName_;
    std::string deviceModule_;
    std::string deviceDescription_;
    int32_t state_ = Closed;
    int32_t request_ = RequestClosed;
    int32_t mode_ = Normal;
    int32_t requestedMode_ = Normal;
    int32_t bits_ = 16;

private:
    void run();
    void closeForChange(std::unique_lock<std::mutex>& held);

    int timerFd_ = -1;
    int commandFd_ = -1;
    bool commandPending_ = false;
    bool terminated_ = false;
    std::mutex postLock_; // one request at a time
    std::mutex doneLock_;
    std::condition_variable doneSignal_;
    bool done_ = false;
    std::atomic<uint64_t> ticks_ { 0 };
    std::mutex tickLock_;
    std::condition_variable tickSignal_;
    std::thread thread_;
};
