/*
 * Joins two mono regions into one stereo region, each side read from its own offset into its
 * source. Deriving a range makes a new pair over the same sources, and channel requests go
 * straight to the one side that carries the channel. Reads interleave the two sources through a
 * stack block. Peaks ask each source separately and map each one's single channel to left or
 * right. The pair holds a reference to each source, so both outlive every view of it.
 */
#include "storage/region_mono_pair.h"

#include "storage/region_views.h"

#include <algorithm>
#include <array>

// share adds one reference to each source; the RegionRef members drop them when the pair is
// destroyed.
RegionMonoPair::RegionMonoPair(Region* left, int64_t leftOffset, Region* right, int64_t rightOffset, int64_t length)
    : Region(length),
      left_(RegionRef::share(left)),
      leftOffset_(leftOffset),
      right_(RegionRef::share(right)),
      rightOffset_(rightOffset)
{
}

RegionRef RegionMonoPair::part(int64_t start, int64_t count)
{
    if (isWhole(start, count))
        return shared();
    // Offsets move by start, so a pair never wraps a pair: part(100, 50) of a pair at offsets 10
    // and 20 reads left from 110 and right from 120.
    return makeRegion<RegionMonoPair>(left_.get(), leftOffset_ + start, right_.get(), rightOffset_ + start, count);
}

RegionRef RegionMonoPair::channel(int ch, int64_t start, int64_t count)
{
    // Any nonzero ch picks the right side; the answer is a part of that mono source, not a view of
    // this pair.
    return ch != 0 ? right_->part(rightOffset_ + start, count) : left_->part(leftOffset_ + start, count);
}

RegionRef RegionMonoPair::channelAsStereo(int ch, int64_t start, int64_t count)
{
    return ch != 0 ? right_->monoToStereo(rightOffset_ + start, count)
                   : left_->monoToStereo(leftOffset_ + start, count);
}

RegionRef RegionMonoPair::monoToStereo(int64_t start, int64_t count)
{
    return part(start, count);
}

RegionRef RegionMonoPair::stereoToMono(int64_t start, int64_t count)
{
    // Averaging needs both sides, so no single source can answer and the new view reads this pair.
    return makeRegion<RegionStereoToMono>(this, start, count);
}

int32_t RegionMonoPair::read(float* buffer, int64_t position, int32_t count)
{
    count = clampToLength(position, count);
    std::array<float, regionBlockFrames> rightSamples;
    int32_t delivered = 0;
    while (delivered < count) {
        float* out = buffer + 2 * static_cast<int64_t>(delivered);
        int32_t wanted = std::min(count - delivered, regionBlockFrames);
        // Left samples land in the first half of the caller's block, then
        // are interleaved with the right ones from the last frame backwards.
        int32_t leftGot = left_->read(out, leftOffset_ + position + delivered, wanted);
        // Right is asked for no more frames than left gave; max turns a negative left result into
        // a request for none.
        int32_t rightGot = right_->read(rightSamples.data(), rightOffset_ + position + delivered, std::max(leftGot, 0));
        // If right gives nothing, the loop stops, so delivered counts only frames that both sides
        // gave.
        if (rightGot <= 0)
            break;
        // Each pass writes slots 2i and 2i+1, which are never below i, so every left sample is
        // moved before its slot is reused.
        for (int32_t i = rightGot - 1; i >= 0; --i) {
            out[2 * i] = out[i];
            out[2 * i + 1] = rightSamples[i];
        }
        // If right gave fewer frames than left, the extra left samples are dropped and read again
        // next pass: with left 100 and right 60, 60 frames are kept.
        delivered += rightGot;
    }
    return delivered;
}

bool RegionMonoPair::peaks(int64_t start, int64_t count, FramePeaks& peaks, MissingSummaries& missing)
{
    count = std::min(count, length() - start);
    if (count <= 0 || start < 0)
        return true;
    FramePeaks left, right;
    // Both sides are asked before the results are combined, so one query lists both sources in
    // missing when neither has a summary.
    const bool leftReady = left_->peaks(leftOffset_ + start, count, left, missing);
    const bool rightReady = right_->peaks(rightOffset_ + start, count, right, missing);
    // An unready side leaves its FramePeaks empty, and taking infinity and minus infinity leaves
    // peaks as they were.
    peaks.take(0, left.low[0], left.high[0]);
    peaks.take(1, right.low[0], right.high[0]);
    return leftReady && rightReady;
}
