#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// How a time in seconds is written: the forms of the time fields and scales.
enum class TimeTextForm { Auto = 0, Full = 1, Minutes = 2, Seconds = 3, AutoTrim = 4 };

// The time text of seconds. decimals < 0 writes −decimals digits of the
// second; decimals > 0 writes the fraction as a count of 1/decimals parts
// ("2.38/75" for compact-disc frames); 0 writes no fraction.
std::string timeText(double seconds, int decimals, TimeTextForm form = TimeTextForm::Auto);

// The time of a count of frames at rate, in the same forms, with as many
// digits of the second (3 to 5) as tell one frame apart: a sound of a few
// frames never reads as none.
std::string framesTimeText(int64_t frames, int rate, TimeTextForm form = TimeTextForm::Auto);

// A parsed time: seconds, or the message that explains why the text is not
// a time (the message follows the field's name in the error box).
struct TimeParse {
    bool ok = true;
    double seconds = 0;
    std::string message;
};

// Reads HH:MM:SS.TTTTT, MMM:SS.TTTTT or SSSSS.TTTTT. With firstWordOnly only
// the text before the first white space is read (free-standing values);
// the fields read all of it.
TimeParse parseTime(std::string_view text, bool firstWordOnly = false);
