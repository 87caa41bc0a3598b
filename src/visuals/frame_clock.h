#pragma once

#include <cstdint>

// The periodic wake-up of the visual thread. Ticks that come while the
// thread is busy are merged: wait answers how many passed.
class FrameClock {
public:
    virtual ~FrameClock() = default;
    // Arms a tick every periodMilliseconds; false when the system refuses.
    virtual bool start(int periodMilliseconds) = 0;
    // Disarms the timer: no tick is counted after it returns.
    virtual void stop() = 0;
    // Blocks until a tick or wake; the ticks since the last wait, 0 when only
    // woken.
    virtual uint64_t wait() = 0;
    // Ends a wait now and the next one if none is in progress.
    virtual void wake() = 0;
};

// Over a timerfd and an eventfd; both are closed by the destructor.
class TimerClock final : public FrameClock {
public:
    TimerClock();
    ~TimerClock() override;
    TimerClock(const TimerClock&) = delete;
    TimerClock& operator=(const TimerClock&) = delete;

    bool valid() const { return timer_ >= 0 && event_ >= 0; }
    bool start(int periodMilliseconds) override;
    void stop() override;
    uint64_t wait() override;
    void wake() override;

private:
    int timer_ = -1;
    int event_ = -1;
};
