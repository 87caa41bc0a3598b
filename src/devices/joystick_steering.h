#pragma once

#include "devices/joystick.h"

#include <vector>

// What playback and recording are doing, as the joystick's rules see it.
struct TransportState {
    bool playing = false;
    int32_t mode = 0; // the output's Device::Mode
    bool recording = false;
};

// The joystick's transport rules, applied at every tick of the control
// window: up resumes a paused playback, left rewinds, right fast-forwards,
// back to the middle after such a push plays normally again, down pauses;
// the first button stops or plays, the second stops or starts recording.
// Buttons act when pressed, not while held.
class JoystickSteering {
public:
    enum class Action { Resume, Rewind, Fast, Normal, Pause, Stop, Play, StopRecording, StartRecording };

    std::vector<Action> tick(const JoystickPosition& position, const TransportState& state);

private:
    bool pushed_ = false; // left or right since the last return to the middle
    bool held_[2] = { false, false };
};
