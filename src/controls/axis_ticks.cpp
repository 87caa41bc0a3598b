/*
 * Chooses a label step for a numeric or a time scale by trying candidate steps from the smallest
 * upward and keeping the first whose on-screen spacing exceeds the width of its widest label.
 * axisTicks then lists every minor tick of that step and labels the major ones, and axisPixel maps
 * a value to its pixel. placeAxisLabels, which works independently, decides which labels fit
 * without touching each other.
 */
#include "controls/axis_ticks.h"

#include "controls/number_rules.h"
#include "base/time_text.h"

#include <algorithm>
#include <cmath>

namespace {

// Counts the integer digits of |value|, from 1 up to 20: 0.5 gives 1, 999 gives 3 and 1000 gives
// 4.
int decimalDigits(double value)
{
    int digits = 1;
    for (double limit = 10; std::fabs(value) >= limit && digits < 20; limit *= 10)
        ++digits;
    return digits;
}

// A 5-step is split in five; any other step is split in two when its major spacing is under 20
// pixels, otherwise in ten.
int minorDivisionsOf(bool fiveStep, double spacing)
{
    if (fiveStep)
        return 5;
    return spacing < 20 ? 2 : 10;
}

} // namespace

bool numericAxisStep(double minimum, double maximum, int length, double charWidth, bool thousands, AxisStep& step)
{
    double range = maximum - minimum;
    // An empty range or axis has no ticks (and no division by it).
    if (!(range > 0) || length <= 0 || !std::isfinite(range))
        return false;
    int digits = decimalDigits(std::max(std::fabs(minimum), std::fabs(maximum)));
    // One more character is reserved for the minus sign.
    if (minimum < 0 || maximum < 0)
        ++digits;
    double unit = 1;
    int extraDecimals = 0;
    // For thousands, the label loses three integer digits but gains a decimal point, hence digits
    // minus two; three more decimal places are also reserved in the width.
    if (thousands && digits > 3) {
        unit = 1000;
        digits -= 2;
        extraDecimals = 3;
    }
    static constexpr double multipliers[] = { 1, 2, 5 };
    double power = 1e-8;
    // Tries 1, 2 and 5 times each power from 1e-8 to 1e6. For example, with range 0..100, length
    // 200 and charWidth 6, the width is 6*(3+1)+1 = 25; step 10 spaces 20 pixels and fails, while
    // step 20 spaces 40, so it is chosen with ten minor divisions.
    for (int exponent = -8; exponent < 7; ++exponent, power *= 10) {
        for (double multiplier : multipliers) {
            double candidate = multiplier * power;
            // A fractional step reserves a decimal point and -exponent decimals: 0.05 (exponent
            // -2) reserves two.
            int point = candidate < 0.9 ? 1 : 0;
            int decimals = point ? -exponent : 0;
            double width = charWidth * (digits + decimals + extraDecimals + point + 1) + 1;
            double spacing = std::round(length * candidate / range);
            if (spacing > width) {
                step.major = candidate;
                step.unit = unit;
                // In thousands the label needs 3-exponent decimals: a step of 200 gives one, as in
                // "1.2" for 1200, and a step of 5000 gives none.
                step.decimals = unit > 1 ? std::max(0, 3 - exponent) : decimals;
                step.minorDivisions = minorDivisionsOf(multiplier == 5, spacing);
                return true;
            }
        }
    }
    return false;
}

bool timeAxisStep(double minimum, double maximum, int length, double charWidth, AxisStep& step)
{
    double range = maximum - minimum;
    if (!(range > 0) || length <= 0 || !std::isfinite(range))
        return false;
    struct Candidate {
        double seconds;
        int decimals; // time text decimals: negative digits of the second
        bool five;
    };
    std::vector<Candidate> candidates;
    double power = 1e-5;
    // Fractional steps run from 1e-5 to 0.5 seconds; their decimals are the exponent, stored
    // negative.
    for (int exponent = -5; exponent < 0; ++exponent, power *= 10) {
        candidates.push_back({ power, exponent, false });
        candidates.push_back({ 2 * power, exponent, false });
        candidates.push_back({ 5 * power, exponent, true });
    }
    for (double seconds : { 1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 900.0, 1800.0, 3600.0, 7200.0,
             18000.0, 36000.0, 86400.0 })
        candidates.push_back({ seconds, 0, seconds == 5 || seconds == 300 || seconds == 18000 });
    double widest = std::max(std::fabs(minimum), std::fabs(maximum));
    for (const Candidate& candidate : candidates) {
        // The label width is measured on the time text of the end farther from zero, with this
        // step's decimals, plus one character.
        double characters = static_cast<double>(timeText(widest, candidate.decimals).size()) + 1;
        double width = charWidth * characters + 1;
        double spacing = std::round(length * candidate.seconds / range);
        if (spacing > width) {
            step.major = candidate.seconds;
            step.decimals = candidate.decimals;
            step.unit = 1;
            step.minorDivisions = minorDivisionsOf(candidate.five, spacing);
            return true;
        }
    }
    return false;
}

std::vector<AxisTick> axisTicks(double minimum, double maximum, const AxisStep& step, bool time)
{
    std::vector<AxisTick> ticks;
    if (!(step.major > 0) || !(maximum > minimum))
        return ticks;
    double minor = step.major / step.minorDivisions;
    // Ticks are counted in minor steps. The 1e-9 slack keeps an end that lies on a tick despite
    // rounding: 0..100 with step 20 in ten divisions gives indices 0 to 50.
    double first = std::ceil(minimum / minor - 1e-9);
    double last = std::floor(maximum / minor + 1e-9);
    // Gives up (no ticks) rather than list more than 100001 ticks.
    if (last - first > 100000)
        return ticks;
    for (double index = first; index <= last; ++index) {
        double value = index * minor;
        // Every minorDivisions-th index is major, including negative ones. The index is whole, so
        // the remainder is exactly 0 on a major tick.
        bool major = std::fmod(std::fabs(index), static_cast<double>(step.minorDivisions)) < 0.5;
        std::string label;
        if (major) {
            // Makes the zero tick a positive zero (ceil(-0.5) is -0.0) before it is labelled.
            if (std::fabs(value) < minor * 1e-6)
                value = 0;
            // A numeric label is shown in the step's unit: 48000 with unit 1000 is labelled from
            // 48.
            label = time ? timeText(value, step.decimals) : fixedText(value / step.unit, step.decimals);
        }
        ticks.push_back({ value, major, std::move(label) });
    }
    return ticks;
}

double axisPixel(double value, double minimum, double maximum, int offset, int length)
{
    if (!(maximum > minimum))
        return offset;
    // For example, value 50 on 0..100 with offset 10 and length 200 maps to pixel 110.
    return offset + (value - minimum) * length / (maximum - minimum);
}

std::vector<int> placeAxisLabels(const std::vector<AxisLabel>& labels, int length, int gap)
{
    std::vector<int> placed(labels.size(), -1);
    if (labels.empty())
        return placed;
    // The two end labels come first, then the inner ones from the start onward; a one-label list
    // is visited once.
    std::vector<size_t> order;
    order.push_back(0);
    if (labels.size() > 1)
        order.push_back(labels.size() - 1);
    for (size_t i = 1; i + 1 < labels.size(); ++i)
        order.push_back(i);
    for (size_t i : order) {
        const AxisLabel& label = labels[i];
        if (label.width > length)
            continue;
        // The label is centred on its tick but kept inside the axis: centre 2, width 20 and length
        // 100 give left 0.
        int left = std::clamp(label.centre - label.width / 2, 0, length - label.width);
        int right = left + label.width; // one past the last pixel
        bool clear = true;
        for (size_t j = 0; j < labels.size() && clear; ++j)
            if (placed[j] >= 0)
                clear = right + gap <= placed[j] || placed[j] + labels[j].width + gap <= left;
        if (clear)
            placed[i] = left;
    }
    return placed;
}
