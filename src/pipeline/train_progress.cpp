/*
 * These progress objects track progress for a span. TrainProgress records the span's start and
 * end. ProgressBase turns each position into a percent bar and, after more than a second has
 * passed since the last label, a remaining-time label estimated from the average progress per
 * label update. setup must come before update, so that the span, timer and update count are fresh.
 */
#include "pipeline/train_progress.h"

#include <cfenv>
#include <chrono>
#include <cstdio>

void TrainProgress::setup(const char* title, double start, double end)
{
    start_ = start;
    endPosition_ = end;
}

std::string formatRemainingTime(double seconds)
{
    // Negative input counts as 0 and fractions are dropped; for example, 3725 seconds gives
    // "01:02:05".
    auto total = static_cast<int64_t>(seconds < 0 ? 0 : seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(total / 3600),
        static_cast<int>(total / 60 % 60), static_cast<int>(total % 60));
    return text;
}

int64_t ProgressBase::now() const
{
    if (clock_)
        return clock_();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void ProgressBase::setup(const char* title, double start, double end)
{
    if (title)
        title_ = title;
    TrainProgress::setup(title, start, end);
    lastLabelTime_ = now();
    updates_ = 0;
    if (window_) {
        window_->setBar(0);
        // The window's first caption is saved once, so repeated setups do not stack titles onto
        // each other.
        if (firstCaption_.empty())
            firstCaption_ = window_->caption();
        window_->setCaption(firstCaption_ + title_);
    }
}

bool ProgressBase::update(double position)
{
    if (clearFloatingPointFlags_)
        std::feclearexcept(FE_ALL_EXCEPT);
    // Without a visible window nothing is shown, and the work is never cancelled.
    if (!window_ || !window_->visible())
        return true;
    double span = endPosition_ - start_;
    // A zero span would divide by zero, so it is treated as 1.
    if (span == 0)
        span = 1.0;
    double done = position - start_;
    auto percent = static_cast<int>(done / span * 100 + 0.5);
    window_->setBar(percent);
    int64_t time = now();
    if (time - lastLabelTime_ > 1000) {
        ++updates_;
        // Positions covered per label update, which comes about once a second.
        double speed = done / updates_;
        if (speed != 0) {
            std::string remaining = formatRemainingTime((span - done) / speed + 0.5);
            char label[128];
            std::snprintf(label, sizeof label, "Осталось времени: %s (%d%%)", remaining.c_str(), percent);
            window_->setLabel(label);
        }
        lastLabelTime_ = time;
    }
    window_->processMessages();
    return !window_->cancelled();
}
