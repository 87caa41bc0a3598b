#include "storage/audio_storage.h"

#include "storage/region_views.h"

Region* AudioStorage::part(int64_t start, int64_t count)
{
    if (isWhole(start, count))
        return shared();
    return new RegionPart(this, start, count);
}

// A mono store has only one channel to give, whichever is asked for.
Region* AudioStorage::channel(int ch, int64_t start, int64_t count)
{
    if (channels_ < 2)
        return part(start, count);
    return new RegionChannel(this, ch, start, count);
}

Region* AudioStorage::channelAsStereo(int ch, int64_t start, int64_t count)
{
    if (channels_ < 2)
        return monoToStereo(start, count);
    return new RegionChannelStereo(this, ch, start, count);
}

Region* AudioStorage::monoToStereo(int64_t start, int64_t count)
{
    if (channels_ > 1)
        return part(start, count);
    return new RegionMonoToStereo(this, start, count);
}

Region* AudioStorage::stereoToMono(int64_t start, int64_t count)
{
    if (channels_ < 2)
        return part(start, count);
    return new RegionStereoToMono(this, start, count);
}
