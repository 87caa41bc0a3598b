#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "base/sample_scale.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The stored sample types and their conversions to and from float. Each
// type knows its stored size and how one sample decodes and encodes; the
// loops over blocks live in the plain codecs. Decoding multiplies by a fixed
// factor; encoding saturates, rounding half to even where it rounds.

struct pcm12 { }; // 12-bit signed, right-aligned in 16 bits
struct pcmu12 { }; // 12-bit unsigned, right-aligned in 16 bits
struct pcm24 { }; // 24-bit signed, three bytes low first
struct pcm24in32 { }; // 24-bit signed in the low three bytes of four, low first

namespace SampleEncoding {

template <typename T> struct Traits;

template <typename V> inline V load(const uint8_t* bytes)
{
    V value;
    std::memcpy(&value, bytes, sizeof(V));
    return value;
}

template <typename V> inline void store(uint8_t* bytes, V value)
{
    std::memcpy(bytes, &value, sizeof(V));
}

// The one-sample rules are SampleScale's (base/sample_scale.h). Encoding is
// the exact inverse of decoding, so opening a file and saving it again keeps
// every sample. (Offset-binary rules that scale by 255 or 65535 over the
// whole range do not invert the decoders and move every positive 8-bit
// sample down a step per save.)
using SampleScale::scaleRound;

template <> struct Traits<unsigned char> {
    static constexpr int size = 1;
    static float decode(const uint8_t* p) { return SampleScale::fromUnsigned8(p[0]); }
    static void encode(float x, uint8_t* p) { p[0] = static_cast<uint8_t>(SampleScale::toUnsigned8(x)); }
};

template <> struct Traits<char> {
    static constexpr int size = 1;
    static float decode(const uint8_t* p) { return SampleScale::fromSigned8(static_cast<int8_t>(p[0])); }
    static void encode(float x, uint8_t* p)
    {
        p[0] = static_cast<uint8_t>(static_cast<int8_t>(SampleScale::toSigned8(x)));
    }
};

template <> struct Traits<short> {
    static constexpr int size = 2;
    static float decode(const uint8_t* p) { return SampleScale::fromSigned16(load<int16_t>(p)); }
    static void encode(float x, uint8_t* p) { store<int16_t>(p, static_cast<int16_t>(SampleScale::toSigned16(x))); }
};

template <> struct Traits<unsigned short> {
    static constexpr int size = 2;
    static float decode(const uint8_t* p) { return SampleScale::fromUnsigned16(load<uint16_t>(p)); }
    static void encode(float x, uint8_t* p) { store<uint16_t>(p, static_cast<uint16_t>(SampleScale::toUnsigned16(x))); }
};

template <> struct Traits<pcm12> {
    static constexpr int size = 2;
    static float decode(const uint8_t* p)
    {
        int16_t wide = static_cast<int16_t>(static_cast<uint16_t>(load<uint16_t>(p) << 4));
        return SampleScale::fromSigned16(wide);
    }
    static void encode(float x, uint8_t* p)
    {
        store<int16_t>(p, static_cast<int16_t>(scaleRound(x, SampleScale::signed16 / 16.0f, -2048, 2047)));
    }
};

template <> struct Traits<pcmu12> {
    static constexpr int size = 2;
    static float decode(const uint8_t* p)
    {
        uint16_t wide = static_cast<uint16_t>(load<uint16_t>(p) << 4);
        return SampleScale::fromUnsigned16(wide);
    }
    static void encode(float x, uint8_t* p)
    {
        store<uint16_t>(p, static_cast<uint16_t>(scaleRound(x, SampleScale::unsigned16 / 16.0f, -2048, 2047) + 2048));
    }
};

template <> struct Traits<pcm24> {
    static constexpr int size = 3;
    static float decode(const uint8_t* p)
    {
        int32_t v = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16
                        | static_cast<uint32_t>(p[2]) << 24)
            >> 8;
        return SampleScale::fromSigned24(v);
    }
    static void encode(float x, uint8_t* p)
    {
        int32_t v = SampleScale::toSigned24(x);
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
    }
};

// The top byte of the container is not part of the sample.
template <> struct Traits<pcm24in32> {
    static constexpr int size = 4;
    static float decode(const uint8_t* p)
    {
        return SampleScale::fromSigned24(static_cast<int32_t>(load<uint32_t>(p) << 8) >> 8);
    }
    static void encode(float x, uint8_t* p) { store<int32_t>(p, SampleScale::toSigned24(x)); }
};

template <> struct Traits<int> {
    static constexpr int size = 4;
    static float decode(const uint8_t* p) { return SampleScale::fromSigned32(load<int32_t>(p)); }
    static void encode(float x, uint8_t* p) { store<int32_t>(p, SampleScale::toSigned32(x)); }
};

template <> struct Traits<float> {
    static constexpr int size = 4;
    static float decode(const uint8_t* p) { return load<float>(p); }
    static void encode(float x, uint8_t* p) { store<float>(p, x); }
};

template <> struct Traits<double> {
    static constexpr int size = 8;
    static float decode(const uint8_t* p) { return static_cast<float>(load<double>(p)); }
    static void encode(float x, uint8_t* p) { store<double>(p, static_cast<double>(x)); }
};

// Byte-reverses `count` samples of `size` bytes in place.
template <int size> inline void swapBytes(uint8_t* bytes, int64_t count)
{
    for (int64_t i = 0; i < count; ++i) {
        uint8_t* sample = bytes + i * size;
        for (int j = 0; j < size / 2; ++j) {
            uint8_t t = sample[j];
            sample[j] = sample[size - 1 - j];
            sample[size - 1 - j] = t;
        }
    }
}

// Decodes `count` stored samples that sit at the start of `buffer` into
// floats in the same buffer. The stored samples are at most as wide as a
// float, so the work goes from the last block to the first: each block is
// copied aside before its floats overwrite bytes that were already decoded.
template <typename T, bool swap> void decodeInPlace(float* buffer, int64_t count)
{
    static_assert(Traits<T>::size <= 4);
    constexpr int size = Traits<T>::size;
    constexpr int64_t block = 1024;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(buffer);
    uint8_t scratch[block * size];
    for (int64_t end = count; end > 0;) {
        int64_t start = end > block ? end - block : 0;
        int64_t n = end - start;
        std::memcpy(scratch, bytes + start * size, static_cast<size_t>(n * size));
        if constexpr (swap)
            swapBytes<size>(scratch, n);
        float* out = buffer + start;
        int64_t i = 0;
#if defined(__SSE2__)
        // 16-bit, the most common stored type, eight samples at a time.
        if constexpr (std::is_same_v<T, short>) {
            const __m128 scale = _mm_set1_ps(1.0f / SampleScale::signed16);
            for (; i + 8 <= n; i += 8) {
                __m128i shorts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(scratch + i * size));
                // Each short into the high half of a 32-bit lane, then shifted down with its sign.
                __m128i low = _mm_srai_epi32(_mm_unpacklo_epi16(shorts, shorts), 16);
                __m128i high = _mm_srai_epi32(_mm_unpackhi_epi16(shorts, shorts), 16);
                _mm_storeu_ps(out + i, _mm_mul_ps(_mm_cvtepi32_ps(low), scale));
                _mm_storeu_ps(out + i + 4, _mm_mul_ps(_mm_cvtepi32_ps(high), scale));
            }
        }
#endif
        for (; i < n; ++i)
            out[i] = Traits<T>::decode(scratch + i * size);
        end = start;
    }
}

// Decodes from separate stored bytes (used for types wider than a float).
template <typename T, bool swap> void decodeFrom(const uint8_t* bytes, float* out, int64_t count, uint8_t* scratch)
{
    constexpr int size = Traits<T>::size;
    const uint8_t* source = bytes;
    if constexpr (swap) {
        std::memcpy(scratch, bytes, static_cast<size_t>(count * size));
        swapBytes<size>(scratch, count);
        source = scratch;
    }
    for (int64_t i = 0; i < count; ++i)
        out[i] = Traits<T>::decode(source + i * size);
}

// Encodes `count` floats into `out` (which may be the floats' own bytes
// when the stored type is no wider than a float: the walk goes forwards).
template <typename T, bool swap> void encodeTo(const float* in, uint8_t* out, int64_t count)
{
    constexpr int size = Traits<T>::size;
    int64_t i = 0;
#if defined(__SSE2__)
    // 16-bit, the most common saving, eight samples at a time: the same
    // scale, rounding half to even (the default rounding mode, as lrintf) and
    // saturation. The floats are loaded before their bytes are overwritten.
    if constexpr (std::is_same_v<T, short> && !swap) {
        const __m128 scale = _mm_set1_ps(SampleScale::signed16);
        const __m128 low = _mm_set1_ps(-32768.0f);
        const __m128 high = _mm_set1_ps(32767.0f);
        // A NaN fails the ordered compare with itself, and the mask makes it 0.
        auto scaled = [&](const float* at) {
            __m128 x = _mm_loadu_ps(at);
            x = _mm_and_ps(x, _mm_cmpord_ps(x, x));
            return _mm_min_ps(_mm_max_ps(_mm_mul_ps(x, scale), low), high);
        };
        for (; i + 8 <= count; i += 8) {
            __m128 a = scaled(in + i);
            __m128 b = scaled(in + i + 4);
            __m128i packed = _mm_packs_epi32(_mm_cvtps_epi32(a), _mm_cvtps_epi32(b));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * size), packed);
        }
    }
    // 24-bit, four samples at a time: the same scale, rounding half to even
    // and saturation (clamping before rounding gives the same integer, the
    // limits being whole), then the low three bytes of each lane side by
    // side. Big-endian files swap afterwards, as the plain loop's output.
    if constexpr (std::is_same_v<T, pcm24>) {
        const __m128 scale = _mm_set1_ps(SampleScale::signed24);
        const __m128 low = _mm_set1_ps(-8388608.0f);
        const __m128 high = _mm_set1_ps(8388607.0f);
        const __m128i evenLanes = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
        const __m128i oddLanes = _mm_set_epi32(0x00FFFFFF, 0, 0x00FFFFFF, 0);
        const __m128i lowHalf = _mm_set_epi32(0, 0, -1, -1);
        for (; i + 4 <= count; i += 4) {
            __m128 x = _mm_loadu_ps(in + i);
            x = _mm_and_ps(x, _mm_cmpord_ps(x, x));
            __m128i v = _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(_mm_mul_ps(x, scale), low), high));
            // Each 64-bit half becomes six bytes: its even lane, then its odd
            // lane moved down by a byte.
            __m128i halves = _mm_or_si128(_mm_and_si128(v, evenLanes), _mm_srli_epi64(_mm_and_si128(v, oddLanes), 8));
            __m128i packed
                = _mm_or_si128(_mm_and_si128(halves, lowHalf), _mm_srli_si128(_mm_andnot_si128(lowHalf, halves), 2));
            uint8_t* at = out + i * size;
            _mm_storel_epi64(reinterpret_cast<__m128i*>(at), packed);
            store<int32_t>(at + 8, _mm_cvtsi128_si32(_mm_srli_si128(packed, 8)));
        }
    }
    // 32-bit, four samples at a time, truncating as the one-sample rule. At
    // 1 and above the conversion overflows to the lowest value, which the
    // flipped bits make the highest; at -1 and below it is the lowest anyway.
    if constexpr (std::is_same_v<T, int>) {
        const __m128 scale = _mm_set1_ps(SampleScale::signed32);
        const __m128 one = _mm_set1_ps(1.0f);
        for (; i + 4 <= count; i += 4) {
            __m128 x = _mm_loadu_ps(in + i);
            x = _mm_and_ps(x, _mm_cmpord_ps(x, x));
            __m128i v = _mm_cvttps_epi32(_mm_mul_ps(x, scale));
            v = _mm_xor_si128(v, _mm_castps_si128(_mm_cmpge_ps(x, one)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * size), v);
        }
    }
#endif
    for (; i < count; ++i) {
        float x = in[i];
        Traits<T>::encode(x, out + i * size);
    }
    if constexpr (swap)
        swapBytes<size>(out, count);
}

} // namespace SampleEncoding
