#pragma once

#include "dsp/loudness_meter.h"

#include <cstdint>
#include <optional>

class VirtualSound;
namespace Ofx {
class Progress;
}

// The loudness of frames start … end of a sound, of the channels in
// channelMask (1 left, 2 right, -1 or 3 both; one channel is measured as a
// mono sound). The progress, when given, is set up, updated and ended
// here, not released. None when cancelled; throws Oerr::Exception on a
// read error and std::invalid_argument for a rate the meter refuses.
std::optional<LoudnessFigures> measureLoudness(
    VirtualSound& sound, int64_t start, int64_t end, int32_t channelMask, Ofx::Progress* progress = nullptr);
