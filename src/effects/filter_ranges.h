#pragma once

// The ranges of the filter pages' boxes, which stored settings are held to.
namespace FilterRange {
// Edges and cutoffs: the page runs from 20 Hz to half the rate; rates go up
// to 192 kHz, and the effect limits what it designs to half its own rate.
constexpr double lowestHz = 20;
constexpr double highestHz = 96000;
constexpr int leastSteepness = 1;
constexpr int mostSteepness = 20;
// The graphic equaliser's faders, in dB.
constexpr double equalizerLowestDb = -24;
constexpr double equalizerHighestDb = 12;
// The parametric equaliser's boxes.
constexpr double parametricLowestDb = -100;
constexpr double parametricHighestDb = 20;
constexpr double centreLowestHz = 20;
constexpr double centreHighestHz = 20000;
constexpr double widthLowestHz = 20;
constexpr double widthHighestHz = 10000;
constexpr int mostBands = 40;
} // namespace FilterRange

// The position of a block within the source's span, 0 at its start and 1 at
// or past its end.
template <typename Source> double sweepFraction(Source& source)
{
    const double start = source.startTime();
    const double span = source.endTime() - start;
    const double done = source.position() - start;
    return span <= done ? 1.0 : done / span;
}
