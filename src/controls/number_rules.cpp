/*
 * Parses and formats numbers through charconv, so results never depend on the C locale, and turns
 * field texts into FieldCheck decisions whose messages use the same formatters. It also holds the
 * arithmetic for slider steps, arrow buttons and decibels, and SliderGeometry, which maps values
 * to pixels over a travel lying 1.5 thumb heights in from each end.
 */
#include "controls/number_rules.h"

#include <algorithm>
#include <charconv>
#include <cmath>

std::optional<double> textToNumber(std::string_view text)
{
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    // from_chars rejects a leading '+', so it is skipped here; in "+-5" it is kept and parsing
    // fails, and a lone "+" fails the same way.
    if (at < text.size() && text[at] == '+' && at + 1 < text.size() && text[at + 1] != '-')
        ++at;
    if (at == text.size())
        return std::nullopt;
    double value = 0;
    auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
    // from_chars accepts "inf" and "nan", hence the isfinite test; the end test rejects any
    // trailing text, blanks included.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string fixedText(double value, int decimals)
{
    char buffer[400];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    // A value whose fixed form does not fit the buffer comes back as "0".
    if (error != std::errc())
        return "0";
    return std::string(buffer, end);
}

std::string exactText(double value)
{
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, error == std::errc() ? end : buffer);
}

std::string generalText(double value)
{
    // to_chars in general form is printf's %g in the C locale; %G only
    // capitalises the exponent's letter.
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    std::string text(buffer, error == std::errc() ? end : buffer);
    for (char& c : text)
        if (c == 'e')
            c = 'E';
    return text;
}

std::string numberText(double value, int decimals)
{
    return decimals >= 0 ? fixedText(value, decimals) : generalText(value);
}

namespace {
constexpr const char* blank = "is blank.\nPlease enter a number.";
constexpr const char* notNumber = "is not a valid number.\nPlease enter a number.";

std::string rangeMessage(const std::string& low, const std::string& high)
{
    return "is not in the range of " + low + " to " + high + ".\nValue has been adjusted.";
}
} // namespace

FieldCheck checkNumberField(std::string_view text, double lastValue, double min, double max, int decimals)
{
    // Blank text keeps the last value but asks for a rewrite; unparsable text keeps both value and
    // text.
    if (text.empty())
        return FieldCheck { false, lastValue, true, blank };
    std::optional<double> number = textToNumber(text);
    if (!number)
        return FieldCheck { false, lastValue, false, notNumber };
    // Half a unit of the last shown decimal: with 2 decimals and limits 0 to 1, "1.004" passes and
    // is kept as 1.004, not clamped; negative decimals allow no slack.
    double tolerance = decimals >= 0 ? 0.5 * std::pow(10.0, -decimals) : 0.0;
    if (*number >= min - tolerance && *number <= max + tolerance)
        return FieldCheck { true, *number, false, {} };
    double adjusted = *number > max ? max : min;
    std::string message = decimals >= 1 ? rangeMessage(fixedText(min, decimals), fixedText(max, decimals))
                                        : rangeMessage(generalText(min), generalText(max));
    return FieldCheck { false, adjusted, true, message };
}

FieldCheck checkTimeField(std::string_view text, double lastValue, double min, double max, int decimals, bool report)
{
    TimeParse parsed = parseTime(text);
    if (!parsed.ok)
        return FieldCheck { false, lastValue, false, parsed.message };
    double value = parsed.seconds;
    if (value >= min && value <= max)
        return FieldCheck { true, value, false, {} };
    // A value outside a limit by no more than this tolerance is snapped onto that limit and still
    // accepted, with the text rewritten.
    double tolerance = 0.5 * std::pow(10.0, decimals);
    if (value > max && value - max <= tolerance)
        return FieldCheck { true, max, true, {} };
    if (value < min && min - value <= tolerance)
        return FieldCheck { true, min, true, {} };
    if (!report)
        return FieldCheck { true, value, false, {} };
    return FieldCheck { false, value > max ? max : min, true,
        rangeMessage(timeText(min, decimals, TimeTextForm::Auto), timeText(max, decimals, TimeTextForm::Auto)) };
}

int32_t roundToInt(double value)
{
    // Adding 0.5 before floor makes 2.5 give 3 and −2.5 give −2; the clamp keeps the conversion
    // inside int32's range.
    double rounded = std::floor(value + 0.5);
    rounded = std::clamp(rounded, -2147483648.0, 2147483647.0);
    return static_cast<int32_t>(rounded);
}

double goUp(double value, double step)
{
    // fmod keeps the sign of value. With step 2: up from 3 gives 4; up from 3.9 reaches 4 but
    // moved less than a tenth of a step, so it goes on to 6; up from −4 has remainder 0 and gives
    // −2.
    double remainder = std::fmod(value, step);
    if (value > 0) {
        value += step - remainder;
        if (remainder > 0.9 * step)
            value += step;
    } else {
        value -= remainder;
        if (std::fabs(remainder) < 0.1 * step)
            value += step;
    }
    return value;
}

double goDown(double value, double step)
{
    // With step 2: down from 5 gives 4; from 4.1 the drop to 4 is under a tenth, so it goes on to
    // 2; from −3 (remainder −1) it gives −4.
    double remainder = std::fmod(value, step);
    if (value > 0) {
        value -= remainder;
        if (remainder < 0.1 * step)
            value -= step;
    } else {
        value -= remainder + step;
        if (std::fabs(remainder) > 0.9 * step)
            value -= step;
    }
    return value;
}

double buddyStep(double value, double line, bool up)
{
    if (line <= 0)
        return value;
    // floor, not truncation: truncating towards zero made the down arrow
    // stick at negative multiples of the step.
    double steps = std::floor(value / line + 0.1);
    return (steps + (up ? 1 : -1)) * line;
}

SliderGeometry SliderGeometry::ofClient(int clientWidth, int clientHeight, double min, double max)
{
    SliderGeometry geometry;
    geometry.left = 1;
    geometry.top = 1;
    geometry.width = std::max(0, clientWidth - 2);
    geometry.height = std::max(0, clientHeight - 2);
    geometry.min = min;
    geometry.max = max;
    return geometry;
}

double SliderGeometry::toPosition(double x) const
{
    // With width 100, height 10 and left 1 the travel runs from 16 to 86, so x 51 gives the middle
    // of the limits.
    double travel = travelEnd() - travelStart();
    if (travel <= 0)
        return min;
    double value = min + (x - travelStart()) * (max - min) / travel;
    return std::clamp(value, std::min(min, max), std::max(min, max));
}

int SliderGeometry::toScreen(double value) const
{
    if (max == min)
        return static_cast<int>(travelStart() + 0.5);
    double x = travelStart() + (value - min) * (travelEnd() - travelStart()) / (max - min);
    return static_cast<int>(x + 0.5);
}

int SliderGeometry::region(int x, int y, double position) const
{
    if (y < top || y >= top + height || x < left || x >= right())
        return 0;
    int thumb = toScreen(position);
    // The thumb is a square of the inner height centred on the value's pixel; it is tested before
    // the arrows, so it wins where they overlap.
    if (x >= thumb - height / 2 && x < thumb - height / 2 + height)
        return 4;
    if (x < left + height)
        return 2;
    if (x >= right() - height)
        return 1;
    return 3;
}

double decibelsToGain(double decibels)
{
    // The factor 0.05 is 1/20: −6 dB gives a gain of about 0.501, and gainToDecibels turns 0.5
    // back into about −6.02.
    return std::pow(10.0, decibels * 0.05);
}

double gainToDecibels(double gain)
{
    return gain <= 0 ? -200.0 : 20.0 * std::log10(gain);
}
