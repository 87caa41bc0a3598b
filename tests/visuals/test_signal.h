#pragma once

#include <cmath>
#include <numbers>
#include <vector>

// 2048 stereo frames of a test signal: a 1 kHz tone on the left and a
// 3 kHz tone a quarter as loud on the right, at 44.1 kHz.
inline std::vector<float> testSignal(float amplitude = 0.8f)
{
    std::vector<float> frames(2 * 2048);
    for (int i = 0; i < 2048; ++i) {
        const double t = i / 44100.0;
        frames[2 * i] = amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * 1000 * t));
        frames[2 * i + 1] = 0.25f * amplitude * static_cast<float>(std::cos(2 * std::numbers::pi * 3000 * t));
    }
    return frames;
}
