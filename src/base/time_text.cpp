/*
 * Writes seconds as hours, minutes and seconds text with an optional fraction, picks how many
 * digits a frame count needs, and parses typed times back into seconds. Each kind of malformed
 * entry gets its own message.
 */
#include "base/time_text.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

std::string digits(long long value, int width)
{
    char buffer[32];
    // Zero-padded to at least width: 5 at width 2 is "05". A wider value is not cut.
    std::snprintf(buffer, sizeof buffer, "%0*lld", width, value);
    return buffer;
}

constexpr const char* sixDigits = "entry error.\nPlease separate time into hours, minutes, and seconds using colons.";
constexpr const char* pointAfterSeconds = "entry error.\nDecimal point should only appear after seconds.";
constexpr const char* twoDigits = "entry error.\nOnly 2 numbers may appear between colons. Use a '.' after seconds "
                                  "when specifying milliseconds.";
constexpr const char* aboveFiftyNine
    = "entry error.\nA value greater than 59 is not allowed for minutes or seconds in the given format.";
constexpr const char* tooManyColons = "entry error.\nToo many colons have been entered.  Make sure you have a '.' "
                                      "instead of a ':' after seconds.";
constexpr const char* badCharacter = "entry error.\nPlease enter the time in one of these formats: HH:MM:SS.TTT, "
                                     "MMM:SS.TTT, or SSSSS.TTT.";

} // namespace

std::string timeText(double seconds, int decimals, TimeTextForm form)
{
    // %d and %0*d take no locale, so snprintf is safe for these integers.
    long long units = 0;
    // decimals −3 gives 1000 units per second, and decimals 75 gives 75.
    if (decimals < 0) {
        units = 1;
        for (int i = 0; i < -decimals; ++i)
            units *= 10;
    } else if (decimals > 0) {
        units = decimals;
    }
    // Half a unit is added before truncation to round to the nearest unit. For 1.9996 s at 3
    // digits this gives 2.0001, so whole is 2 and fraction 0, written "2.000". With no fraction,
    // half a second rounds to whole seconds.
    double rounded = std::fabs(seconds) + (units ? 0.5 / static_cast<double>(units) : 0.5);
    long long whole = static_cast<long long>(rounded);
    long long fraction = units ? static_cast<long long>((rounded - static_cast<double>(whole)) * units) : 0;
    long long minutes = whole / 60;

    TimeTextForm shape = form;
    // For 3725 s, minutes is 62, so Full gives "01:02:05"; 125 s gives "2:05", and 45 s gives
    // "45".
    if (form == TimeTextForm::Auto || form == TimeTextForm::AutoTrim)
        shape = minutes == 0 ? TimeTextForm::Seconds : minutes < 60 ? TimeTextForm::Minutes : TimeTextForm::Full;

    // The magnitude is formatted and the sign is put only on the leading field.
    bool negative = seconds < 0;
    auto lead = [&](long long value) { return negative ? -value : value; };
    std::string text;
    if (shape == TimeTextForm::Full)
        text = digits(lead(minutes / 60), 2) + ":" + digits(minutes % 60, 2) + ":" + digits(whole % 60, 2);
    else if (shape == TimeTextForm::Minutes)
        text = std::to_string(lead(minutes)) + ":" + digits(whole % 60, 2);
    else
        text = std::to_string(lead(whole));

    if (decimals > 0)
        text += "." + digits(fraction, 2) + "/" + digits(decimals, 2);
    else if (decimals < 0 && !(form == TimeTextForm::AutoTrim && fraction == 0))
        text += "." + digits(fraction, -decimals);
    return text;
}

std::string framesTimeText(int64_t frames, int rate, TimeTextForm form)
{
    if (rate <= 0)
        return timeText(0, -3, form);
    // Digits until a unit of the last one is no longer than a frame.
    int digits = 3;
    // For rate 44100, units grows 1000 to 10000 to 100000, giving 5 digits. For rate 8000 it gives
    // 4, and for rate 1000 it stays at 3.
    for (long long units = 1000; units < rate && digits < 5; units *= 10)
        ++digits;
    // AutoTrim becomes Auto, so a frame time always shows its digits.
    return timeText(static_cast<double>(frames) / rate, -digits, form == TimeTextForm::AutoTrim ? TimeTextForm::Auto : form);
}

TimeParse parseTime(std::string_view text, bool firstWordOnly)
{
    if (firstWordOnly) {
        size_t blank = text.find_first_of(" \t\r\n");
        if (blank != std::string_view::npos)
            text = text.substr(0, blank);
    }
    auto fail = [](const char* message) { return TimeParse { false, 0, message }; };

    // fields: 0 fraction in 1/100000 s, 1 seconds, 2 minutes, 3 hours.
    int64_t fields[4] = { 0, 0, 0, 0 };
    int next = 0;
    int64_t number = 0;
    int count = 0;
    static constexpr int64_t power[] = { 1, 10, 100, 1000, 10000, 100000 };
    // Scanning from the right gives each digit's place value from the count already read. Fields
    // fill from the fraction upward.
    for (size_t i = text.size(); i-- > 0;) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            if (count == 5)
                return fail(sixDigits);
            number += (c - '0') * power[count];
            ++count;
        } else if (c == '.') {
            if (next > 0)
                return fail(pointAfterSeconds);
            // Fraction digits are scaled to 1/100000 s: ".5" has count 1, so it becomes 5 × 10000
            // = 50000, that is 0.5 s.
            fields[0] = number * power[5 - count];
            next = 1;
            number = 0;
            count = 0;
        } else if (c == ':') {
            // A colon seen before any point makes the digits so far the seconds.
            if (next == 0)
                next = 1;
            if (count > 2)
                return fail(twoDigits);
            if (number >= 60)
                return fail(aboveFiftyNine);
            if (next == 3)
                return fail(tooManyColons);
            fields[next] = number;
            ++next;
            number = 0;
            count = 0;
        } else {
            return fail(badCharacter);
        }
    }
    // The leftmost number has no limit of 59, so "90:00" is 5400 s. With no separator at all it is
    // the seconds, and empty text parses as 0. "1:02:03.5" gives 3723.5.
    fields[next == 0 ? 1 : next] = number;
    double seconds
        = static_cast<double>((fields[3] * 60 + fields[2]) * 60 + fields[1]) + static_cast<double>(fields[0]) * 0.00001;
    return TimeParse { true, seconds, {} };
}
