/*
 * Turns one joystick reading and the current transport state into this tick's actions. Only
 * pushed_ and held_ carry over from one tick to the next.
 */
#include "devices/joystick_steering.h"

#include "devices/device.h"

std::vector<JoystickSteering::Action> JoystickSteering::tick(
    const JoystickPosition& position, const TransportState& state)
{
    std::vector<Action> actions;
    const bool paused = state.playing && state.mode == Device::Paused;
    // Pushing up on a paused playback resumes it, and the stick's other directions are ignored on
    // that tick.
    if (position.y < 0 && paused)
        actions.push_back(Action::Resume);
    else {
        if (position.x < 0) {
            pushed_ = true;
            // The action repeats on every tick the stick is held, until the output plays in that
            // mode; after that, holding adds nothing.
            if (!(state.playing && state.mode == Device::Rewind))
                actions.push_back(Action::Rewind);
        } else if (position.x > 0) {
            pushed_ = true;
            if (!(state.playing && state.mode == Device::Fast))
                actions.push_back(Action::Fast);
        } else if (pushed_) {
            pushed_ = false;
            if (state.playing && state.mode != Device::Normal)
                actions.push_back(Action::Normal);
        }
        if (position.y > 0 && state.playing && !paused)
            actions.push_back(Action::Pause);
    }
    // Each button is compared with the previous tick's state, so a press held over many ticks acts
    // once.
    if (position.buttons[0] && !held_[0])
        actions.push_back(state.playing && !paused ? Action::Stop : Action::Play);
    if (position.buttons[1] && !held_[1])
        actions.push_back(state.recording ? Action::StopRecording : Action::StartRecording);
    held_[0] = position.buttons[0];
    held_[1] = position.buttons[1];
    return actions;
}
