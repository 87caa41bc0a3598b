#include "dsp/oscillator_bank.h"

#include <cmath>

namespace {

// cos(2 pi r) for r in [-0.5, 0.5]: its Taylor series to r^16, which stays
// within 2e-7 there; unlike a table it needs no gathers, so the loop below
// runs on vectors.
inline float cosTurn(float r)
{
    const float x2 = r * r * 39.47841760435743f; // (2 pi r)^2
    float c = 1.0f / 20922789888000.0f; // 1/16!
    c = c * x2 - 1.0f / 87178291200.0f;
    c = c * x2 + 1.0f / 479001600.0f;
    c = c * x2 - 1.0f / 3628800.0f;
    c = c * x2 + 1.0f / 40320.0f;
    c = c * x2 - 1.0f / 720.0f;
    c = c * x2 + 1.0f / 24.0f;
    c = c * x2 - 0.5f;
    return c * x2 + 1.0f;
}

constexpr float quietest = 5e-8f;

} // namespace

void OscillatorBank::setup(int bins)
{
    phase_.assign(bins, 0.0);
    lastAmplitude_.assign(bins, 0.0f);
    lastIncrement_.assign(bins, 0.0f);
}

void OscillatorBank::run(const float* amplitudes, const float* increments, int bins, int hop, float scale, float* out)
{
    const int padded = paddedLength(hop);
    for (int i = 0; i < padded; ++i)
        out[i] = 0;
    // Sample k of a block: phase = start + increment k + step k(k-1)/2.
    float ks[block], triangle[block];
    for (int k = 0; k < block; ++k) {
        ks[k] = static_cast<float>(k);
        triangle[k] = static_cast<float>(k * (k - 1) / 2);
    }
    const double hopLength = hop;
    constexpr float roundingMagic = 12582912.0f; // 1.5 * 2^23: adding it rounds to an integer
    constexpr float perTurn = static_cast<float>(1.0 / turn);
    for (int j = 0; j < bins; ++j) {
        const float amplitude = amplitudes[j];
        if (!(amplitude >= quietest))
            continue;
        const double a0 = lastAmplitude_[j], i0 = lastIncrement_[j];
        const double da = (amplitude - a0) / hopLength;
        const double di = (increments[j] - i0) / hopLength;
        const double p0 = phase_[j];
        for (int start = 0; start < padded; start += block) {
            const double s = start;
            const float blockPhase = static_cast<float>(std::fmod(p0 + i0 * s + di * s * (s - 1) / 2, turn));
            const float blockIncrement = static_cast<float>(i0 + di * s);
            const float blockAmplitude = static_cast<float>((a0 + da * s) * scale);
            const float ampStep = static_cast<float>(da * scale);
            const float step = static_cast<float>(di);
            float* o = out + start;
            for (int k = 0; k < block; ++k) {
                float u = (blockPhase + blockIncrement * ks[k] + step * triangle[k]) * perTurn;
                float r = u - ((u + roundingMagic) - roundingMagic);
                o[k] += (blockAmplitude + ampStep * ks[k]) * cosTurn(r);
            }
        }
        phase_[j] = std::fmod(p0 + i0 * hopLength + di * hopLength * (hopLength - 1) / 2, turn);
        if (phase_[j] < 0)
            phase_[j] += turn;
        lastAmplitude_[j] = amplitude;
        lastIncrement_[j] = increments[j];
    }
}
