#pragma once

#include "visuals/frame_clock.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// The thread that refreshes the visual windows at the frame rate. It only
// calls refresh; the callback draws into the windows' pictures and asks the
// interface thread to show them.
class VisualThread {
public:
    // frameRate is held to 20..200.
    VisualThread(std::unique_ptr<FrameClock> clock, int frameRate, std::function<void()> refresh);
    ~VisualThread();
    VisualThread(const VisualThread&) = delete;
    VisualThread& operator=(const VisualThread&) = delete;

    int frameRate() const { return frameRate_.load(); }
    // Restarts the timer at the new rate.
    void setFrameRate(int frameRate);
    // Kills the timer, ends the thread, then frees the clock: a tick the
    // timer had in flight finds nothing freed. Idempotent.
    void stop();
    bool running() const { return clock_ != nullptr; }
    uint64_t refreshes() const { return refreshes_.load(); }

private:
    void run();

    std::mutex control_;
    std::unique_ptr<FrameClock> clock_;
    std::function<void()> refresh_;
    std::atomic<int> frameRate_;
    std::atomic<bool> quit_ { false };
    std::atomic<uint64_t> refreshes_ { 0 };
    std::thread thread_;
};
