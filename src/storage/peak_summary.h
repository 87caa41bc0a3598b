#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

class Region;
class RegionRef;

// The lowest and highest sample of each channel over some frames; empty
// until a frame is taken.
struct FramePeaks {
    std::array<float, 2> low { std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity() };
    std::array<float, 2> high { -std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() };

    bool empty() const { return low[0] > high[0] && low[1] > high[1]; }
    void take(int channel, float lowest, float highest)
    {
        low[channel] = lowest < low[channel] ? lowest : low[channel];
        high[channel] = highest > high[channel] ? highest : high[channel];
    }
    // Frames of `channels` interleaved channels.
    void takeFrames(const float* frames, int32_t count, int channels);
};

// The regions whose summaries a peak query wanted and did not find.
using MissingSummaries = std::vector<RegionRef>;

// The min and max of each channel per 256 frames and per 65536 frames of a
// region, made once by reading it through: a column of a zoomed-out view
// is then a few hundred summary entries and two short reads at its edges,
// however many frames it spans.
class PeakSummary {
public:
    static constexpr int64_t fineFrames = 256;
    static constexpr int64_t coarseFrames = 65536;

    // Reads the region's frames as they are now; none when `cancel` is set
    // on the way or the region cannot be read through.
    static std::shared_ptr<const PeakSummary> build(Region& region, const std::atomic<bool>& cancel);

    int64_t frames() const { return frames_; }
    // Takes the summary's blocks that lie wholly inside [start, end), which
    // must be within frames(); returns the frames they do not cover at the
    // two ends: [start, headEnd) and [tailStart, end).
    void takeBlocks(int64_t start, int64_t end, FramePeaks& peaks, int64_t& headEnd, int64_t& tailStart) const;

private:
    struct Entry {
        float low, high;
    };
    // Blocks [first, last) of one level, the level's entries per block.
    void takeLevel(const std::vector<Entry>& level, int64_t first, int64_t last, FramePeaks& peaks) const;

    int channels_ = 1;
    int64_t frames_ = 0;
    std::vector<Entry> fine_; // block × channel
    std::vector<Entry> coarse_;
};
