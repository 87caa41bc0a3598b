#pragma once

#include "base/time_text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The rules that number and time fields, sliders and arrow buttons follow,
// kept apart from the widgets so they can be checked without a display.

// The whole text as a finite number (leading blanks and a '+' allowed);
// none for an empty text, trailing junk, "nan" or "inf".
std::optional<double> textToNumber(std::string_view text);

// "%.*f" for decimals ≥ 0, "%G" for negative decimals, independent of the
// desktop's locale.
std::string fixedText(double value, int decimals);
std::string generalText(double value);
std::string numberText(double value, int decimals);
// The shortest text that reads back as the same value ("0.1", "440").
std::string exactText(double value);

// What validating a field's text decided: whether the dialog may close, the
// value the field holds afterwards, the text to show again (when the field
// must rewrite its text) and the message that follows the field's name.
struct FieldCheck {
    bool ok = true;
    double value = 0;
    bool rewrite = false;
    std::string message;
};

FieldCheck checkNumberField(std::string_view text, double lastValue, double min, double max, int decimals);
// report: the field will tell the user; without it a far value is accepted.
FieldCheck checkTimeField(std::string_view text, double lastValue, double min, double max, int decimals, bool report);

// A bound integer receives floor(v + 0.5), so that −1.4 gives −1, not 0.
int32_t roundToInt(double value);

// Steps of a slider by p: always onto a multiple of p, moving at least p/10.
double goUp(double value, double step);
double goDown(double value, double step);

// The arrow buttons beside a field: the next multiple of the line step.
double buddyStep(double value, double line, bool up);

// Slider geometry over the inner rectangle (client less one pixel each side).
struct SliderGeometry {
    int left = 0, top = 0, width = 0, height = 0; // inner rectangle
    double min = 0, max = 100;

    static SliderGeometry ofClient(int clientWidth, int clientHeight, double min, double max);
    int right() const { return left + width; }
    double travelStart() const { return left + 1.5 * height; }
    double travelEnd() const { return right() - 1.5 * height; }
    // The value at pixel x; min when the thumb has no travel.
    double toPosition(double x) const;
    // The pixel of value v; the travel's start when the limits are equal.
    int toScreen(double value) const;
    // 4 thumb, 3 slot, 2 left arrow, 1 right arrow, 0 elsewhere.
    int region(int x, int y, double position) const;
};

// Volume fields: gain ↔ decibels.
double decibelsToGain(double decibels);
double gainToDecibels(double gain); // −200 for 0
