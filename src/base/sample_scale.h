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

// The stored integer encodings, for the rule that moves untouched integer
// samples between them.
enum class IntegerEncoding { None, Unsigned8, Signed8, Signed16, Signed24, Signed32 };

inline int bitsOf(IntegerEncoding encoding)
{
    switch (encoding) {
    case IntegerEncoding::Unsigned8:
    case IntegerEncoding::Signed8:
        return 8;
    case IntegerEncoding::Signed16:
        return 16;
    case IntegerEncoding::Signed24:
        return 24;
    case IntegerEncoding::Signed32:
        return 32;
    case IntegerEncoding::None:
        break;
    }
    return 0;
}

// The stored value as a signed integer (offset-binary bytes less 128).
inline int32_t toInteger(float x, IntegerEncoding encoding)
{
    switch (encoding) {
    case IntegerEncoding::Unsigned8:
        return toUnsigned8(x) - 128;
    case IntegerEncoding::Signed8:
        return toSigned8(x);
    case IntegerEncoding::Signed16:
        return toSigned16(x);
    case IntegerEncoding::Signed24:
        return toSigned24(x);
    case IntegerEncoding::Signed32:
        return toSigned32(x);
    case IntegerEncoding::None:
        break;
    }
    return 0;
}

inline float fromInteger(int32_t value, IntegerEncoding encoding)
{
    switch (encoding) {
    case IntegerEncoding::Unsigned8:
        return fromUnsigned8(value + 128);
    case IntegerEncoding::Signed8:
        return fromSigned8(value);
    case IntegerEncoding::Signed16:
        return fromSigned16(value);
    case IntegerEncoding::Signed24:
        return fromSigned24(value);
    case IntegerEncoding::Signed32:
        return fromSigned32(value);
    case IntegerEncoding::None:
        break;
    }
    return 0.0f;
}

// Samples that reach a save untouched from one integer encoding into another
// at least as wide keep their value, shifted up (16 to 24 bits is s × 256),
// as every other tool converts: the scales above differ (32767 against
// 2^23), so the float rules alone would disturb the low bits. Processed
// samples and narrowing keep the float rules.
inline bool keepsIntegers(IntegerEncoding from, IntegerEncoding to)
{
    return from != IntegerEncoding::None && to != IntegerEncoding::None && from != to && bitsOf(to) >= bitsOf(from);
}

// The float that `to` encodes as the integer `from` decoded x from, shifted
// up to `to`'s width. Every encoder above inverts its decoder, so the value
// survives exactly.
inline float widened(float x, IntegerEncoding from, IntegerEncoding to)
{
    const int shift = bitsOf(to) - bitsOf(from);
    const uint32_t shifted = static_cast<uint32_t>(toInteger(x, from)) << shift;
    return fromInteger(static_cast<int32_t>(shifted), to);
}

} // namespace SampleScale
