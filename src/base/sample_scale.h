#pragma once

#include <cmath>
#include <cstdint>

// How one integer sample maps to and from a float, for every place that
// converts: files, sound devices and the numbers the sound window shows.
// Decoding multiplies by the reciprocal of a fixed scale; encoding is its
// exact inverse: scale, round half to even, saturate to the stored range, so
// a sample read and written again keeps its value. A NaN encodes as silence
// and an infinity as full scale.
namespace SampleScale {

inline constexpr float unsigned8 = 128.0f; // 0..255, silence at 128
inline constexpr float signed8 = 127.0f;
inline constexpr float signed16 = 32767.0f;
inline constexpr float unsigned16 = 32768.0f; // 0..65535, silence at 32768
inline constexpr float signed24 = 8388608.0f;
inline constexpr float signed32 = 2147483648.0f;
// Numerical text files write integer samples as x × 32768 truncated, and
// read them back divided by it: their own rule, kept for the files written.
inline constexpr double textInteger = 32768.0;

// x × scale rounded half to even (the default rounding mode) and saturated
// to low..high; NaN gives 0.
inline int32_t scaleRound(float x, float scale, int32_t low, int32_t high)
{
    if (std::isnan(x))
        return 0;
    // Far beyond full scale all saturate anyway; the limit keeps lrintf
    // inside its range.
    x = x < -2.0f ? -2.0f : (x > 2.0f ? 2.0f : x);
    long v = std::lrintf(x * scale);
    return static_cast<int32_t>(v < low ? low : (v > high ? high : v));
}

inline float fromUnsigned8(int32_t v)
{
    return static_cast<float>(v) * (1.0f / unsigned8) - 1.0f;
}
inline int32_t toUnsigned8(float x)
{
    return scaleRound(x, unsigned8, -128, 127) + 128;
}

inline float fromSigned8(int32_t v)
{
    return static_cast<float>(v) * (1.0f / signed8);
}
inline int32_t toSigned8(float x)
{
    return scaleRound(x, signed8, -128, 127);
}

inline float fromSigned16(int32_t v)
{
    return static_cast<float>(v) * (1.0f / signed16);
}
inline int32_t toSigned16(float x)
{
    return scaleRound(x, signed16, -32768, 32767);
}

inline float fromUnsigned16(int32_t v)
{
    return static_cast<float>(v) * (1.0f / unsigned16) - 1.0f;
}
inline int32_t toUnsigned16(float x)
{
    return scaleRound(x, unsigned16, -32768, 32767) + 32768;
}

inline float fromSigned24(int32_t v)
{
    return static_cast<float>(v) * (1.0f / signed24);
}
inline int32_t toSigned24(float x)
{
    return scaleRound(x, signed24, -8388608, 8388607);
}

inline float fromSigned32(int32_t v)
{
    return static_cast<float>(v) * (1.0f / signed32);
}
// Truncates towards zero; x × 2^31 is a whole number anyway unless x lies
// within 2^-8 of silence.
inline int32_t toSigned32(float x)
{
    if (x >= 1.0f)
        return 2147483647;
    if (x <= -1.0f)
        return -2147483647 - 1;
    if (std::isnan(x))
        return 0;
    return static_cast<int32_t>(x * signed32);
}

} // namespace SampleScale
