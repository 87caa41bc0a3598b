#pragma once

#include "ostrevan/progress.h"
#include "pipeline/channel_transforms.h"

#include <array>
#include <cstdint>
#include <vector>

// Transforms that pass their source's frames through while measuring them,
// for the effects that scan the selection before they process it. With a
// one-channel source the right channel's values copy the left ones.

// Per channel the sum of the samples, the peak magnitude with the time it
// was first reached, and the mean of the samples (the DC offset).
class TransformScanLevels : public TransformLeftRight {
public:
    struct Channel {
        double sum = 0;
        double peak = 0;
        double peakTime = 0; // seconds from the start of the scan
        double average = 0;
    };

    void reset() override;
    int32_t read(float* buffer, int32_t count) override;

    const Channel& left() const { return channels_[0]; }
    const Channel& right() const { return channels_[1]; }
    int64_t frames() const { return frames_; }

private:
    std::array<Channel, 2> channels_ {};
    int64_t frames_ = 0;
};

// The largest of the last `length` magnitudes pushed (0 before any).
class ShortPeakLevel {
public:
    explicit ShortPeakLevel(int32_t length = 0) { resize(length); }
    void resize(int32_t length);
    void clear();
    float push(float sample);
    float level() const { return ring_.empty() ? 0.0f : ring_[maximum_]; }

private:
    std::vector<float> ring_;
    int32_t write_ = 0;
    int32_t maximum_ = 0;
};

// Per channel the RMS of the samples heard in loud passages: a sample counts
// while the peak of the last 5 ms around it is above 0.006, so quiet
// passages do not lower the level.
class TransformScanAverage : public TransformLeftRight {
public:
    static constexpr double gate = 0.006;

    bool link(Ofx::Transform* from) override;
    void reset() override;
    int32_t read(float* buffer, int32_t count) override;

    double leftRms() const { return rms_[0]; }
    double rightRms() const { return rms_[1]; }

private:
    template <int Channels> void measure(const float* buffer, int32_t count);

    std::array<ShortPeakLevel, 2> peaks_;
    std::array<double, 2> squares_ {};
    std::array<int64_t, 2> counts_ {};
    std::array<double, 2> rms_ {};
};

// Reads `last` (a scanner over the source) to its end in blocks, reporting
// the position to the progress object (begun, updated, ended) when there is
// one; false on a read error or a cancel. The stream is left at its end.
bool scanToEnd(Ofx::Transform& last, Ofx::Progress* progress);
