/*
 * Derives views of a store as region objects that refer back to it, choosing by the store's
 * channel count whether a real view is needed or a plain part will do.
 */
#include "storage/audio_storage.h"

#include "storage/region_views.h"

RegionRef AudioStorage::part(int64_t start, int64_t count)
{
    // Asking for the whole store hands back the store itself rather than a view.
    if (isWhole(start, count))
        return shared();
    return makeRegion<RegionPart>(this, start, count);
}

// A mono store has only one channel to give, whichever is asked for.
RegionRef AudioStorage::channel(int ch, int64_t start, int64_t count)
{
    if (channels_ < 2)
        return part(start, count);
    return makeRegion<RegionChannel>(this, ch, start, count);
}

RegionRef AudioStorage::channelAsStereo(int ch, int64_t start, int64_t count)
{
    // A mono store has no channel to pick, so it goes straight to the mono-to-stereo view.
    if (channels_ < 2)
        return monoToStereo(start, count);
    return makeRegion<RegionChannelStereo>(this, ch, start, count);
}

RegionRef AudioStorage::monoToStereo(int64_t start, int64_t count)
{
    // A conversion that would change nothing falls back to a plain part: an already stereo store
    // here, a mono one in stereoToMono.
    if (channels_ > 1)
        return part(start, count);
    return makeRegion<RegionMonoToStereo>(this, start, count);
}

RegionRef AudioStorage::stereoToMono(int64_t start, int64_t count)
{
    if (channels_ < 2)
        return part(start, count);
    return makeRegion<RegionStereoToMono>(this, start, count);
}
