/*
 * Derives default track titles, the disc identifier and track lengths from a table of contents
 * whose last entry is the lead-out.
 */
#include "cdrom/disc_tracks.h"

#include "cdrom/cd_status.h"

#include <cmath>
#include <cstdio>

std::string defaultTrackTitle(const DiscTrack& track)
{
    char number[16];
    std::snprintf(number, sizeof number, " %02d", track.number);
    return std::string(CdStatus::text(track.isData() ? CdStatus::DataTrackTitle : CdStatus::TrackTitle)) + number;
}

uint32_t discIdentifier(const DiscTracks& tracks)
{
    if (tracks.size() < 2)
        return 0;
    // The tiny epsilon keeps a start such as 1.9999999 s from flooring to 1.
    auto wholeSeconds = [](double start) { return static_cast<int64_t>(std::floor(start + 1e-9)); };
    uint32_t digits = 0;
    size_t count = tracks.size() - 1;
    for (size_t i = 0; i < count; ++i)
        for (int64_t n = wholeSeconds(tracks[i].start); n > 0; n /= 10)
            digits += static_cast<uint32_t>(n % 10);
    auto length = static_cast<uint32_t>(wholeSeconds(tracks.back().start) - wholeSeconds(tracks.front().start));
    // Example: one track at 2.0 s and the lead-out at 300.0 s give digit sum 2, length 298 and
    // count 1, so the identifier is 0x02012A01.
    return (digits % 255) << 24 | (length & 0xFFFF) << 8 | static_cast<uint32_t>(count & 0xFF);
}

double trackLength(const DiscTracks& tracks, size_t index)
{
    return index + 1 < tracks.size() ? tracks[index + 1].start - tracks[index].start : 0.0;
}
