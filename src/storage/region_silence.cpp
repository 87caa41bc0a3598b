/*
 * Derives and reads silent regions. Each derived region is a new silence with the requested count
 * and the channel count the operation implies, because there are no source frames to refer to.
 * Reads write zeros, and peaks report zero without needing a summary.
 */
#include "storage/region_silence.h"

#include <algorithm>

RegionRef RegionSilence::part(int64_t start, int64_t count)
{
    if (isWhole(start, count))
        return shared();
    return makeRegion<RegionSilence>(count, channels_);
}

RegionRef RegionSilence::channel(int, int64_t, int64_t count)
{
    return makeRegion<RegionSilence>(count, 1);
}

RegionRef RegionSilence::channelAsStereo(int, int64_t, int64_t count)
{
    return makeRegion<RegionSilence>(count, 2);
}

RegionRef RegionSilence::monoToStereo(int64_t, int64_t count)
{
    return makeRegion<RegionSilence>(count, 2);
}

RegionRef RegionSilence::stereoToMono(int64_t, int64_t count)
{
    return makeRegion<RegionSilence>(count, 1);
}

int32_t RegionSilence::read(float* buffer, int64_t position, int32_t count)
{
    count = clampToLength(position, count);
    // The fill covers count frames times channels_ floats, after the count is clamped to the
    // length.
    std::fill_n(buffer, static_cast<int64_t>(count) * channels_, 0.0f);
    return count;
}

bool RegionSilence::peaks(int64_t start, int64_t count, FramePeaks& peaks, MissingSummaries&)
{
    // Only start is checked against the length, and at most two channels are taken because
    // FramePeaks holds two.
    if (start >= 0 && start < length() && count > 0)
        for (int channel = 0; channel < channels_ && channel < 2; ++channel)
            peaks.take(channel, 0.0f, 0.0f);
    return true;
}
