#pragma once

#include <cstdint>

// The highest sampling rate a file is opened at. Edits and effects size
// their buffers from the rate (a second of delay, a reverb's tails, a
// second of silence), so a header claiming billions of hertz would make
// them ask for gigabytes; no real recording goes beyond this rate.
constexpr int highestReadableRate = 768000;

// Whether a file may be read at this many frames per second.
constexpr bool isReadableRate(int64_t rate)
{
    return rate >= 1 && rate <= highestReadableRate;
}
