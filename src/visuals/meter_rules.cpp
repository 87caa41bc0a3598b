/*
 * Reduces the newest stereo samples to meter readings. meterWindow sizes a tail of the 2048-frame
 * interleaved buffer, and measurePeaks and detectClip read that tail. LedMotion and NeedleMotion
 * carry the bar and needle positions from one refresh to the next, each update taking that
 * refresh's peak.
 */
#include "visuals/meter_rules.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int recentFrames = 2048;

} // namespace

int meterWindow(int rate)
{
    if (rate <= 0)
        return 0;
    // The 2048 frames of 44100 Hz scale with the rate: 22050 gives 1024, while 48000 gives 2229,
    // which the min holds to 2048.
    const long long n = static_cast<long long>(rate) * recentFrames / 44100;
    return static_cast<int>(std::min<long long>(n, recentFrames));
}

ChannelPeaks measurePeaks(const float* frames, int count)
{
    ChannelPeaks peaks;
    count = std::clamp(count, 0, recentFrames);
    // The newest count frames are the last pairs of the buffer, so reading starts count pairs
    // before its end.
    const float* from = frames + 2 * (recentFrames - count);
    for (int i = 0; i < count; ++i) {
        peaks.left = std::max(peaks.left, std::fabs(from[2 * i]));
        peaks.right = std::max(peaks.right, std::fabs(from[2 * i + 1]));
    }
    return peaks;
}

bool detectClip(const float* frames, int count, int channel)
{
    count = std::clamp(count, 0, recentFrames);
    const float* from = frames + 2 * (recentFrames - count) + (channel ? 1 : 0);
    int run = 0;
    for (int i = 0; i < count; ++i) {
        const float v = from[2 * i];
        if (v > 1.0f)
            return true;
        if (v > 0.999f) {
            if (++run > 5)
                return true;
        } else if (run > 0) {
            --run;
        }
    }
    return false;
}

void LedMotion::setTiming(float decayTime, float peakTime, int frameRate)
{
    // The defaults, 0.83 s at 60 refreshes, give 49.8 and a step of about -0.0201, so a full bar
    // empties in about 50 refreshes; a product of 0 or less keeps the previous step.
    const float product = static_cast<float>(frameRate) * decayTime;
    if (product > 0)
        decayStep_ = -1.0f / product;
    holdFrames_ = static_cast<int32_t>(static_cast<float>(frameRate) * peakTime);
    if (peakTime > 0 && holdFrames_ < 1)
        holdFrames_ = 1;
    holdLeft_ = holdFrames_;
}

void LedMotion::update(float x)
{
    x = std::min(x, 1.0f);
    if (x >= level_) {
        level_ = x;
    } else {
        level_ = std::max(level_ + decayStep_, 0.0f);
        if (x > level_)
            level_ = x;
    }
    if (holdFrames_ <= 0) {
        peak_ = level_;
        return;
    }
    if (level_ >= peak_) {
        peak_ = level_;
        holdLeft_ = holdFrames_;
    } else if (holdLeft_ > 0) {
        --holdLeft_;
    } else {
        const float lower = peak_ + decayStep_ * 0.5f;
        peak_ = lower < level_ ? level_ : lower;
    }
}

void NeedleMotion::update(float peak, int frameRate)
{
    // Each refresh moves 30 % of the way to the new peak, capped at 1.03, just past full scale.
    level_ = std::min(0.7f * level_ + 0.3f * peak, 1.03f);
    if (level_ > peakLevel_) {
        peakLevel_ = level_;
        holdCount_ = frameRate * 3;
    } else if (holdCount_ > 0) {
        --holdCount_;
    } else {
        peakLevel_ *= 0.95f;
        // Both values snap to 0 below 1e-4 so that settled(), which tests for exact zeros, can
        // become true.
        if (peakLevel_ < 1e-4f)
            peakLevel_ = 0;
    }
    if (level_ < 1e-4f)
        level_ = 0;
}
