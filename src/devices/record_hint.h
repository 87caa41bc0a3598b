#pragma once

#include "devices/record_sinks.h"
#include "devices/volume_mixer.h"

#include <cstdint>
#include <string>
#include <vector>

// What the record settings window tells when recording starts: the
// device, the inputs that feed it, the mode and how long it can record.
struct RecordHint {
    std::string device;
    // Each selected, unmuted input as "name (level%)"; "None!" when the
    // mixer cannot be opened.
    std::vector<std::string> inputs;
    std::string mode; // "Bounded", "Bounded/Looped" or "Unbounded", then "Timer", "Level activated"
    std::string duration; // "Unbounded" or the selection's length as a time
    bool short_ = false; // under 5 seconds: shown in red bold
};

RecordHint makeRecordHint(const std::string& device, MixerAccess& mixer, int32_t mixerDevice,
    const RecordSettings& settings, bool timer, int64_t selectionFrames, int32_t rate);
