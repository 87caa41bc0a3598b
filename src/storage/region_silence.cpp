#include "storage/region_silence.h"

#include <algorithm>

Region* RegionSilence::part(int64_t start, int64_t count)
{
    if (isWhole(start, count))
        return shared();
    return new RegionSilence(count, channels_);
}

Region* RegionSilence::channel(int, int64_t, int64_t count)
{
    return new RegionSilence(count, 1);
}

Region* RegionSilence::channelAsStereo(int, int64_t, int64_t count)
{
    return new RegionSilence(count, 2);
}

Region* RegionSilence::monoToStereo(int64_t, int64_t count)
{
    return new RegionSilence(count, 2);
}

Region* RegionSilence::stereoToMono(int64_t, int64_t count)
{
    return new RegionSilence(count, 1);
}

int32_t RegionSilence::read(float* buffer, int64_t position, int32_t count)
{
    count = clampToLength(position, count);
    std::fill_n(buffer, static_cast<int64_t>(count) * channels_, 0.0f);
    return count;
}
