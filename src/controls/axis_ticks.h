#pragma once

#include <string>
#include <vector>

// The scale routine shared by the waveform's axes and the sliders' scales:
// which step the labels take so that they do not overlap, and where the
// minor ticks go.
struct AxisStep {
    double major = 0; // in the caller's unit
    int minorDivisions = 1;
    int decimals = 0; // of a label, in the label's unit
    double unit = 1; // 1000 when the labels show thousands
};

struct AxisTick {
    double value;
    bool major;
    std::string label; // empty on minor ticks
};

// Numeric scale over [minimum, maximum] drawn along length pixels, with
// characters charWidth pixels wide (a third of the width of "108").
// Nothing when the range or the length is empty.
bool numericAxisStep(double minimum, double maximum, int length, double charWidth, bool thousands, AxisStep& step);
// A time scale in seconds: steps of fractions, then 1, 2, 5, 10, 15, 30
// seconds, minutes and hours; labels are time texts.
bool timeAxisStep(double minimum, double maximum, int length, double charWidth, AxisStep& step);

std::vector<AxisTick> axisTicks(double minimum, double maximum, const AxisStep& step, bool time);

// Pixel of value along an axis of length pixels starting at offset.
double axisPixel(double value, double minimum, double maximum, int offset, int length);

// Where the labels of an axis go along its length pixels: each is centred
// on its tick (centre) but kept inside the axis, and one that would come
// closer than gap pixels to a label already placed is left out. The labels
// at the two ends are placed first, so that the axis shows where it starts
// and ends. The answer is each label's first pixel, or -1 when left out.
struct AxisLabel {
    int centre;
    int width;
};
std::vector<int> placeAxisLabels(const std::vector<AxisLabel>& labels, int length, int gap);
