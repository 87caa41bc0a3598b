/*
 * Implements the frame clock with a non-blocking timerfd for ticks and an eventfd for wake-ups,
 * both watched by the one poll in wait.
 */
#include "visuals/frame_clock.h"

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

TimerClock::TimerClock()
    : timer_(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK))
    , event_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

TimerClock::~TimerClock()
{
    if (timer_ >= 0)
        close(timer_);
    if (event_ >= 0)
        close(event_);
}

bool TimerClock::start(int periodMilliseconds)
{
    if (!valid() || periodMilliseconds <= 0)
        return false;
    itimerspec ticking {};
    // Splits the period into seconds and nanoseconds, e.g. 1500 ms gives 1 s and 500000000 ns; the
    // first tick also comes one period after start.
    ticking.it_interval.tv_sec = periodMilliseconds / 1000;
    ticking.it_interval.tv_nsec = static_cast<long>(periodMilliseconds % 1000) * 1000000L;
    ticking.it_value = ticking.it_interval;
    return timerfd_settime(timer_, 0, &ticking, nullptr) == 0;
}

void TimerClock::stop()
{
    if (timer_ < 0)
        return;
    // All-zero values disarm the timer.
    itimerspec off {};
    timerfd_settime(timer_, 0, &off, nullptr);
}

uint64_t TimerClock::wait()
{
    pollfd fds[2] = { { timer_, POLLIN, 0 }, { event_, POLLIN, 0 } };
    for (;;) {
        const int ready = poll(fds, 2, -1);
        // A signal restarts the poll; any other poll error returns 0, the same as a wake.
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return 0;
        uint64_t count = 0;
        // A wake wins over a pending tick, whose count stays for the next wait; reading the
        // eventfd resets it, so several wakes before a wait end only one wait.
        if (fds[1].revents & POLLIN) {
            uint64_t drained;
            (void)!read(event_, &drained, sizeof drained);
            return 0;
        }
        // The read gives the expirations since the last read; a read that finds none loops back to
        // poll.
        if ((fds[0].revents & POLLIN) && read(timer_, &count, sizeof count) == sizeof count)
            return count;
    }
}

void TimerClock::wake()
{
    const uint64_t one = 1;
    (void)!write(event_, &one, sizeof one);
}
