#pragma once

#include <vector>

// The level scale drawn across a meter bar: which ticks fit, and where.
struct DecibelTick {
    int decibels;
    int x;
};

// Ticks over a bar of width x height pixels starting at left; the usable
// width leaves 10 pixels at each end. Empty when the bar is too small for
// labels: under 72 usable pixels, or under 7 pixels high (14 when the labels
// sit in the middle, placement 0).
std::vector<DecibelTick> decibelTicks(int left, int width, int height, int placement);
