#pragma once

#include <cstdint>

// The level meters' measurement and bar motion, apart from any drawing.

// Frames measured per refresh: about 46 ms whatever the rate, at most 2048.
int meterWindow(int rate);

struct ChannelPeaks {
    float left = 0;
    float right = 0;
};

// The largest absolute sample of each channel over the newest count of the
// 2048 stereo frames.
ChannelPeaks measurePeaks(const float* frames, int count);

// Whether one channel of the newest count frames clips: a run counter rises
// for every sample above 0.999 and falls (not below 0) for any other; more
// than 5, or one sample above 1.0, lights the lamp. Only positive samples
// count. channel is 0 or 1.
bool detectClip(const float* frames, int count, int channel);

// One bar of the level meter: its level falls at decayStep per refresh, its
// peak mark holds for holdFrames refreshes, then falls at half that pace.
class LedMotion {
public:
    LedMotion() { setTiming(0.83f, 0.5f, 60); }

    void setTiming(float decayTime, float peakTime, int frameRate);
    void update(float peak);
    void clear() { level_ = peak_ = 0; }

    float level() const { return level_; }
    float peak() const { return peak_; }
    float decayStep() const { return decayStep_; }
    int holdFrames() const { return holdFrames_; }
    // Nothing left to move without new sound.
    bool settled() const { return level_ <= 0 && peak_ <= 0; }

private:
    float level_ = 0;
    float decayStep_ = 0;
    float peak_ = 0;
    int32_t holdFrames_ = 0;
    int32_t holdLeft_ = 0;
};

// The analog meter's needle: smoothed level, and a peak needle held for
// three seconds, then sinking by 5 % per refresh.
class NeedleMotion {
public:
    void update(float peak, int frameRate);
    float level() const { return level_; }
    float peakLevel() const { return peakLevel_; }
    bool settled() const { return level_ == 0 && peakLevel_ == 0; }

private:
    float level_ = 0;
    float peakLevel_ = 0;
    int32_t holdCount_ = 0;
};
