#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// Holds the true peak of interleaved frames (the peak between samples too,
// as a 4× oversampled estimate sees it) under a ceiling, by one gain for all
// channels that falls ahead of each peak and recovers after it. The gain at
// a frame is an average of smoothed minima, each taken over a window that
// includes the frame, so it never exceeds what the frame itself needs.
//
// Streaming: frames written come back from read() once the look-ahead has
// seen far enough, in the same order and count, so the output lines up with
// the input; after finish() the last ones come back too.
class TruePeakLimiter {
public:
    // ceiling: linear, above 0.
    TruePeakLimiter(int channels, int32_t rate, double ceiling);

    void write(const float* frames, int32_t count);
    // The input ended: every frame written can be read.
    void finish();
    // Up to count frames of output; fewer while the look-ahead waits for input.
    int32_t read(float* frames, int32_t count);
    // Forgets every frame, for a new run with the same settings.
    void reset();

    // The smallest gain applied so far.
    float deepestGain() const { return deepestGain_; }

private:
    static constexpr int reach = 6; // frames on each side the peak estimate uses
    static constexpr int taps = 2 * reach;
    using Interpolation = std::array<std::array<float, taps>, 3>;

    float sample(int64_t frame, int channel) const;
    float neededGain(int64_t frame) const;
    // Takes frames from next_ up to the input's end (less the estimate's
    // reach, unless finished) through the gain's stages.
    void advance();
    void step(int64_t frame);
    void dropConsumed();

    int channels_;
    float ceiling_;
    int32_t lookAhead_; // the minimum spans this many frames on each side
    int32_t halfWindow_; // the average spans this many frames on each side
    double release_; // how far the gain recovers towards 1 per frame
    Interpolation interpolation_;

    // Input frames from base_ on, interleaved; frame numbers are absolute.
    int64_t base_ = 0;
    std::vector<float> input_;
    int64_t written_ = 0;
    bool finished_ = false;
    int64_t next_ = 0; // the next frame whose needed gain is taken

    // The minimum's monotonic queue: frames with rising needed gains.
    std::vector<int64_t> queueFrames_;
    std::vector<float> queueGains_;
    std::size_t queueHead_ = 0;

    // Smoothed minima from releasedBase_ on, for the average.
    int64_t releasedBase_ = 0;
    std::vector<float> released_;
    double lastReleased_ = 1;
    double windowSum_ = 0;

    std::vector<float> output_; // ready frames not yet read
    std::size_t outputRead_ = 0; // samples of output_ already read
    int64_t produced_ = 0; // frames made ready
    float deepestGain_ = 1;
};
