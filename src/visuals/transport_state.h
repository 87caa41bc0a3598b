#pragma once

#include <cstdint>

// What the transport is doing, as the visuals' state hands it to every
// visual, built in or a module's: the numbers are part of the visuals'
// interface and never change.
enum class PlayState : int32_t { Stopped = 0, Paused = 1, Playing = 2, Rewinding = 3, FastForwarding = 4 };
enum class RecordingState : int32_t { Idle = 0, Recording = 1, Paused = 2 };
