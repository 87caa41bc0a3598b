/*
 * The constructor starts the clock and then the thread, whose loop waits for ticks and calls
 * refresh once per wait that reports any. stop, under control_, stops the clock, sets quit_, wakes
 * the waiter, joins, and only then frees the clock. running() stays true until that point.
 */
#include "visuals/visual_thread.h"

#include "visuals/refresh_rules.h"

VisualThread::VisualThread(std::unique_ptr<FrameClock> clock, int frameRate, std::function<void()> refresh)
    : clock_(std::move(clock))
    , refresh_(std::move(refresh))
    , frameRate_(clampFrameRate(frameRate))
{
    // Started before the thread so its first wait already has a period.
    clock_->start(framePeriodMilliseconds(frameRate_));
    thread_ = std::thread([this] { run(); });
}

VisualThread::~VisualThread()
{
    stop();
}

void VisualThread::setFrameRate(int frameRate)
{
    std::lock_guard held(control_);
    frameRate_ = clampFrameRate(frameRate);
    if (clock_)
        clock_->start(framePeriodMilliseconds(frameRate_));
}

void VisualThread::stop()
{
    std::lock_guard held(control_);
    // A null clock means stop already ran.
    if (!clock_)
        return;
    clock_->stop();
    quit_ = true;
    // Wakes a wait that would otherwise block until a tick that the stopped clock never sends.
    clock_->wake();
    if (thread_.joinable())
        thread_.join();
    clock_.reset();
}

void VisualThread::run()
{
    // Several missed ticks still give one refresh.
    while (!quit_) {
        const uint64_t ticks = clock_->wait();
        if (quit_)
            break;
        // A wait that returns without ticks does not refresh.
        if (ticks == 0)
            continue;
        if (refresh_)
            refresh_();
        refreshes_.fetch_add(1);
    }
}
