/*
 * Builds the text that the record settings window shows when recording starts. It reads the mixer
 * for the selected, unmuted input lines and their levels, names the mode with its timer and level
 * flags, and turns the selection's length in frames into hours, minutes, seconds and hundredths.
 */
#include "devices/record_hint.h"

#include <cstdio>

RecordHint makeRecordHint(const std::string& device, MixerAccess& access, int32_t mixerDevice,
    const RecordSettings& settings, bool timer, int64_t selectionFrames, int32_t rate)
{
    RecordHint hint;
    hint.device = device;
    RecordMixer mixer(access);
    if (mixer.load(mixerDevice)) {
        // When the mixer has a master line, the count drops by one and the last line index is left
        // out of the loop.
        const int32_t inputs = mixer.count() - (mixer.hasMaster() ? 1 : 0);
        for (int32_t line = 0; line < inputs; ++line) {
            if (!mixer.isSelected(line) || mixer.muted(line))
                continue;
            char text[300];
            std::snprintf(text, sizeof text, "%s (%d%%)", mixer.line(line).name.c_str(), mixer.level(line));
            hint.inputs.push_back(text);
        }
    } else {
        hint.inputs.push_back("None!");
    }
    hint.mode = settings.mode == RecordMode::Bounded ? "Bounded"
        : settings.mode == RecordMode::Looped        ? "Bounded/Looped"
                                                     : "Unbounded";
    if (timer)
        hint.mode += ", Timer";
    if (settings.levelActivated)
        hint.mode += ", Level activated";
    // A rate of zero or less is shown as Unbounded, which also keeps the division below from
    // dividing by zero.
    if (settings.mode == RecordMode::Unbounded || rate <= 0) {
        hint.duration = "Unbounded";
        return hint;
    }
    // Worked example: 132300 frames at 44100 Hz gives 300 hundredths, printed as 0:00:03.00, and
    // it is short because 132300 is under 5 × 44100 = 220500.
    const int64_t hundredths = selectionFrames * 100 / rate;
    char text[64];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%02lld", static_cast<long long>(hundredths / 360000),
        static_cast<long long>(hundredths / 6000 % 60), static_cast<long long>(hundredths / 100 % 60),
        static_cast<long long>(hundredths % 100));
    hint.duration = text;
    hint.short_ = selectionFrames < static_cast<int64_t>(rate) * 5;
    return hint;
}
