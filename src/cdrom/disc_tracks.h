#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A disc's table of contents as the grabber keeps it: the tracks in order
// and, last, the lead-out (number 0xAA). A track lasts until the next
// entry's start.
struct DiscTrack {
    uint8_t control = 0; // bit 2 set: a data track
    int number = 0;
    double start = 0; // seconds from the disc's start, lead-in included
    std::string title;

    bool isData() const { return (control & 0x04) != 0; }
    bool isLeadOut() const { return number == 0xAA; }
};

using DiscTracks = std::vector<DiscTrack>;

// "Track NN" or "Data Track NN".
std::string defaultTrackTitle(const DiscTrack& track);

// The 32-bit disc identifier of the track database: the digit sums of the
// tracks' whole-second starts (mod 255) in the top byte, the length in
// whole seconds, the number of tracks. 0 without tracks.
uint32_t discIdentifier(const DiscTracks& tracks);

// A track's length in seconds (entry `index`, not the lead-out).
double trackLength(const DiscTracks& tracks, size_t index);
