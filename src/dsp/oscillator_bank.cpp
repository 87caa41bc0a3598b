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

// x within [0, turn): a floor, which unlike fmod needs no call.
inline double withinTurn(double x)
{
    return x - OscillatorBank::turn * std::floor(x * (1.0 / OscillatorBank::turn));
}

} // namespace

void OscillatorBank::setup(int bins)
{
    phase_.assign(bins, 0.0);
    lastAmplitude_.assign(bins, 0.0f);
    lastIncrement_.assign(bins, 0.0f);
}

namespace {

struct BankState {
    std::vector<double>& phase;
    std::vector<float>& lastAmplitude;
    std::vector<float>& lastIncrement;
};

// The bank is the pitch effect's hot loop. It is compiled twice: for any
// x86-64, and for processors with AVX2 and FMA, eight floats at a time; run()
// picks one by what the processor has. (Not through an ifunc: its resolver
// runs before the sanitizers' runtime is up.)
[[gnu::always_inline]] inline void sound(BankState state, const float* amplitudes, const float* increments, int bins,
    int hop, float scale, float* out)
{
    const int padded = OscillatorBank::paddedLength(hop);
    for (int i = 0; i < padded; ++i)
        out[i] = 0;
    // Sample k of a OscillatorBank::block: phase = start + increment k + step k(k-1)/2.
    float ks[OscillatorBank::block], triangle[OscillatorBank::block];
    for (int k = 0; k < OscillatorBank::block; ++k) {
        ks[k] = static_cast<float>(k);
        triangle[k] = static_cast<float>(k * (k - 1) / 2);
    }
    const double hopLength = hop;
    constexpr float roundingMagic = 12582912.0f; // 1.5 * 2^23: adding it rounds to an integer
    constexpr float perTurn = static_cast<float>(1.0 / OscillatorBank::turn);
    for (int j = 0; j < bins; ++j) {
        const float amplitude = amplitudes[j];
        if (!(amplitude >= quietest))
            continue;
        const double a0 = state.lastAmplitude[j], i0 = state.lastIncrement[j];
        const double da = (amplitude - a0) / hopLength;
        const double di = (increments[j] - i0) / hopLength;
        const double p0 = state.phase[j];
        for (int start = 0; start < padded; start += OscillatorBank::block) {
            const double s = start;
            const float blockPhase = static_cast<float>(withinTurn(p0 + i0 * s + di * s * (s - 1) / 2));
            const float blockIncrement = static_cast<float>(i0 + di * s);
            const float blockAmplitude = static_cast<float>((a0 + da * s) * scale);
            const float ampStep = static_cast<float>(da * scale);
            const float step = static_cast<float>(di);
            float* o = out + start;
            for (int k = 0; k < OscillatorBank::block; ++k) {
                float u = (blockPhase + blockIncrement * ks[k] + step * triangle[k]) * perTurn;
                float r = u - ((u + roundingMagic) - roundingMagic);
                o[k] += (blockAmplitude + ampStep * ks[k]) * cosTurn(r);
            }
        }
        state.phase[j] = withinTurn(p0 + i0 * hopLength + di * hopLength * (hopLength - 1) / 2);
        state.lastAmplitude[j] = amplitude;
        state.lastIncrement[j] = increments[j];
    }
}

void soundPlain(BankState state, const float* amplitudes, const float* increments, int bins, int hop, float scale,
    float* out)
{
    sound(state, amplitudes, increments, bins, hop, scale, out);
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define OSTREVAN_WIDE_BANK 1
__attribute__((target("avx2,fma"))) void soundWide(BankState state, const float* amplitudes,
    const float* increments, int bins, int hop, float scale, float* out)
{
    sound(state, amplitudes, increments, bins, hop, scale, out);
}
#endif

} // namespace

void OscillatorBank::run(const float* amplitudes, const float* increments, int bins, int hop, float scale, float* out)
{
    const BankState state { phase_, lastAmplitude_, lastIncrement_ };
#ifdef OSTREVAN_WIDE_BANK
    static const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    if (wide)
        return soundWide(state, amplitudes, increments, bins, hop, scale, out);
#endif
    soundPlain(state, amplitudes, increments, bins, hop, scale, out);
}
