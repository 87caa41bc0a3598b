#pragma once

// Angles and rounding without calls or branches, so that the vocoder's loops
// over bins and partials run on vectors. Each hot loop is compiled twice, for
// any x86-64 and for processors with AVX2 and FMA; widerVectors() says which
// to run. (Not through an ifunc: its resolver runs before the sanitizers'
// runtime is up.)

#include <algorithm>
#include <cmath>
#include <numbers>

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define OSTREVAN_WIDE_LOOPS 1
#define OSTREVAN_WIDE_TARGET __attribute__((target("avx2,fma")))
#endif

inline bool widerVectors()
{
#ifdef OSTREVAN_WIDE_LOOPS
    static const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return wide;
#else
    return false;
#endif
}

// x rounded to the nearest integer, for |x| below 2^22: adding 1.5 * 2^23
// leaves no bits for the fraction.
[[gnu::always_inline]] inline float nearestWhole(float x)
{
    constexpr float magic = 12582912.0f;
    return (x + magic) - magic;
}

// The same for doubles, |x| below 2^51.
[[gnu::always_inline]] inline double nearestWhole(double x)
{
    constexpr double magic = 6755399441055744.0;
    return (x + magic) - magic;
}

// cos(2 pi r) for r in [-0.5, 0.5]: its Taylor series to r^16, within 2e-7.
[[gnu::always_inline]] inline float cosTurn(float r)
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

// sin(2 pi r) for r in [-0.5, 0.5].
[[gnu::always_inline]] inline float sinTurn(float r)
{
    const float quarterBack = r - 0.25f;
    return cosTurn(quarterBack - nearestWhole(quarterBack));
}

// atan2 within 7e-7 rad: atan on [0, 1] as a polynomial, then the octant.
[[gnu::always_inline]] inline float quickAtan2(float y, float x)
{
    constexpr float halfPi = std::numbers::pi_v<float> / 2;
    const float ax = std::abs(x), ay = std::abs(y);
    const float big = std::max(ax, ay), small = std::min(ax, ay);
    // Both are 0 when big is; dividing by a stand-in keeps the loop free of
    // a branch around the division.
    const float a = small / (big > 0 ? big : 1.0f);
    const float s = a * a;
    float r = -0.0040540580f;
    r = r * s + 0.0218612288f;
    r = r * s - 0.0559098861f;
    r = r * s + 0.0964200441f;
    r = r * s - 0.1390853351f;
    r = r * s + 0.1994653599f;
    r = r * s - 0.3332985605f;
    r = r * s * a + a;
    r = ay > ax ? halfPi - r : r;
    r = x < 0 ? 2 * halfPi - r : r;
    return y < 0 ? -r : r;
}
