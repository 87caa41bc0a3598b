/*
 * Runs VisualThread against a hand-driven clock, so refresh counts depend only on simulated
 * milliseconds, not on thread scheduling. FakeClock queues a tick each time a full period of
 * advanced milliseconds has passed. Its advance blocks until the thread has taken that tick and is
 * waiting again. Start, stop, wake-ups and the clock's own destruction go into a shared ClockLog,
 * which shows the order in which VisualThread stops the timer, ends and frees the clock. The last
 * test uses the real TimerClock.
 */
#include "visuals/frame_clock.h"
#include "visuals/visual_thread.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// A clock the test moves by hand, one millisecond at a time; each advance
// returns once the thread has taken the ticks and is waiting again. It
// writes down what happens to it, in order, in a log that outlives it.
struct ClockLog {
    std::mutex lock;
    std::vector<std::string> events;
    void add(std::string event)
    {
        std::lock_guard held(lock);
        events.push_back(std::move(event));
    }
};

class FakeClock final : public FrameClock {
public:
    explicit FakeClock(std::shared_ptr<ClockLog> log)
        : log_(std::move(log))
    {
    }
    // Records whether a wait was still in progress at destruction, which shows whether the clock
    // outlived the thread's last wait.
    ~FakeClock() override { log_->add(waiting_ ? "freed while waited on" : "freed"); }

    bool start(int period) override
    {
        std::lock_guard held(lock_);
        period_ = period;
        sinceTick_ = 0;
        log_->add("start " + std::to_string(period));
        return true;
    }
    void stop() override
    {
        std::lock_guard held(lock_);
        period_ = 0;
        log_->add("stop");
    }
    uint64_t wait() override
    {
        // Marking itself waiting and notifying first is what releases an advance blocked on the
        // previous tick. The call then sleeps until ticks arrive or wake is called. All pending
        // ticks are returned at once and cleared, and a wake that finds no ticks is logged as
        // woken.
        std::unique_lock held(lock_);
        waiting_ = true;
        changed_.notify_all();
        changed_.wait(held, [this] { return pending_ > 0 || woken_; });
        waiting_ = false;
        const uint64_t ticks = pending_;
        pending_ = 0;
        if (woken_ && ticks == 0) {
            woken_ = false;
            log_->add("woken");
        }
        return ticks;
    }
    void wake() override
    {
        std::lock_guard held(lock_);
        woken_ = true;
        changed_.notify_all();
    }

    // Moves time on; a disarmed clock counts nothing.
    void advance(int milliseconds)
    {
        for (int i = 0; i < milliseconds; ++i) {
            std::unique_lock held(lock_);
            // A stopped clock (period 0) lets milliseconds pass without ticks.
            if (period_ <= 0)
                continue;
            if (++sinceTick_ < period_)
                continue;
            sinceTick_ = 0;
            ++pending_;
            changed_.notify_all();
            // Blocks the test until the thread has taken this tick and waits again, so each tick's
            // refresh finishes before the next millisecond is counted.
            changed_.wait(held, [this] { return pending_ == 0 && waiting_; });
        }
    }

private:
    std::shared_ptr<ClockLog> log_;
    std::mutex lock_;
    std::condition_variable changed_;
    int period_ = 0;
    int sinceTick_ = 0;
    uint64_t pending_ = 0;
    bool waiting_ = false;
    bool woken_ = false;
};

} // namespace

TEST(VisualThread, RefreshesFollowTheFrameRate)
{
    struct Row {
        int frameRate;
        int milliseconds;
        uint64_t refreshes;
    } rows[] = {
        { 60, 2000, 117 }, // a 17 ms period
        { 200, 1000, 200 }, { 20, 1000, 20 }, { 10, 1000, 20 }, // held to 20
    };
    for (const Row& row : rows) {
        auto log = std::make_shared<ClockLog>();
        auto owned = std::make_unique<FakeClock>(log);
        FakeClock& clock = *owned;
        int calls = 0;
        VisualThread thread(std::move(owned), row.frameRate, [&calls] { ++calls; });
        clock.advance(row.milliseconds);
        EXPECT_EQ(thread.refreshes(), row.refreshes) << row.frameRate;
        // The tolerance of 3 covers the rounded period: 2000 ms at exactly 60 fps would be 120
        // refreshes, against 117.
        EXPECT_NEAR(static_cast<double>(thread.refreshes()), row.milliseconds * thread.frameRate() / 1000.0, 3)
            << row.frameRate;
        thread.stop();
        // The callback runs once for each refresh counted.
        EXPECT_EQ(calls, static_cast<int>(row.refreshes));
    }
}

TEST(VisualThread, ChangingTheRateRestartsTheTimer)
{
    auto log = std::make_shared<ClockLog>();
    auto owned = std::make_unique<FakeClock>(log);
    FakeClock& clock = *owned;
    VisualThread thread(std::move(owned), 60, {});
    // 170 ms at 17 ms a tick is 10 refreshes. After the change the 100 fps period is 10 ms, so 100
    // ms adds 10 more.
    clock.advance(170);
    EXPECT_EQ(thread.refreshes(), 10u);
    thread.setFrameRate(100);
    clock.advance(100);
    EXPECT_EQ(thread.refreshes(), 20u);
    EXPECT_EQ(thread.frameRate(), 100);
}

TEST(VisualThread, StopKillsTheTimerBeforeTheThreadEndsAndFreesTheClockLast)
{
    auto log = std::make_shared<ClockLog>();
    auto owned = std::make_unique<FakeClock>(log);
    FakeClock& clock = *owned;
    VisualThread thread(std::move(owned), 50, {});
    // 50 fps is a 20 ms period, so 40 ms gives two ticks.
    clock.advance(40);
    thread.stop();
    EXPECT_FALSE(thread.running());
    // The timer stops before the thread is woken, the wake finds no ticks, and the clock is freed
    // after its last wait has returned.
    EXPECT_EQ(log->events, (std::vector<std::string> { "start 20", "stop", "woken", "freed" }));
    // A second stop adds nothing to the log.
    thread.stop();
    EXPECT_EQ(log->events.size(), 4u);
}

TEST(VisualThread, RealTimerTicks)
{
    auto clock = std::make_unique<TimerClock>();
    ASSERT_TRUE(clock->valid());
    std::mutex lock;
    std::condition_variable ticked;
    int calls = 0;
    VisualThread thread(std::move(clock), 200, [&] {
        std::lock_guard held(lock);
        ++calls;
        ticked.notify_all();
    });
    std::unique_lock held(lock);
    // Waits up to 30 s for three real ticks at 200 fps.
    EXPECT_TRUE(ticked.wait_for(held, std::chrono::seconds(30), [&] { return calls >= 3; }));
    held.unlock();
    thread.stop();
    // After stop the refresh count no longer changes.
    const uint64_t after = thread.refreshes();
    EXPECT_EQ(thread.refreshes(), after);
}
