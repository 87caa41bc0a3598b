#pragma once

#include "config/value_text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class ConfigStore;

// The sample quality of playback and recording, stored as its index in the
// properties dialog's list.
enum class SampleResolution : int32_t { Pcm16 = 0, Pcm24 = 1, Float32 = 2 };

// Where the control window puts its visuals: below a narrow panel, beside it,
// or below a wide one.
enum class ControlLayout : int32_t { Square = 0, Horizontal = 1, Vertical = 2 };

// The control window's stored settings under "Control": the play buttons,
// speeds, devices and their qualities, the record options, the faders, the
// visual windows' rate and quick menu, the joystick and the layout. Values
// read back out of range take their defaults or are clamped, as the
// properties dialog would have let them be entered.
struct ControlSettings {
    struct Button {
        int32_t rangeMode = 1; // the play buttons' range modes, 0 all .. 6 intro/loop/end
        bool loop = false;
        int32_t loopCount = 10; // 0 endless
    };
    Button green;
    Button yellow { 1, true, 10 };
    double fastSpeed = 2.0;
    double rewindSpeed = 1.0;
    SampleResolution playResolution = SampleResolution::Pcm16;
    SampleResolution recordResolution = SampleResolution::Pcm16;
    std::string playbackDevice; // empty: the first device
    std::string recordDevice;
    double latency = 0.7;
    bool delayStart = false;

    bool recordMonitor = false;
    bool recordSafety = false;
    bool recordSetFinish = true;
    bool recordShowSettings = true;
    int32_t recordMode = 0; // 0 bounded, 1 looped, 2 unbounded
    bool recordTimer = false;
    int32_t recordTime = 43200; // seconds after midnight
    int32_t recordDay = 0; // 0 Sunday
    bool recordLevel = false;
    double recordThreshold = 0.1;
    double recordDuration = 1.0;
    double recordPrebuffer = 1.0;
    bool recordTimeStamp = false;
    std::string recordTimeStampFormat = "%d %b %y, %H:%M:%S";

    std::string volumeDevice;
    int32_t volume = 100; // 0..100
    int32_t balance = 0; // -100..100

    int32_t visualFftWindow = 3;
    int32_t visualFrameRate = 60;
    // The visuals the quick menu offers; none stored means all of them.
    std::optional<std::vector<std::string>> quickVisuals;

    bool joystick = false;
    ControlLayout layout = ControlLayout::Square;
    std::optional<ConfigRect> location;

    // 16, 24 or 32.
    static int32_t bitsOf(SampleResolution resolution) { return static_cast<int32_t>(resolution) * 8 + 16; }
    static constexpr int mostQuickVisuals = 15;
    static constexpr int longestTimeStampFormat = 40;
};

constexpr const char* controlKey = "Control";

ControlSettings loadControlSettings(ConfigStore& store);
// Writes every value in one transaction.
void saveControlSettings(ConfigStore& store, const ControlSettings& settings);

// Whether a stored window rectangle may be used on a desktop: at least 20
// pixels wide and inside the desktop shrunk by 10 pixels on each side.
bool usableLocation(const ConfigRect& location, const ConfigRect& desktop);
