/*
 * Converts float samples to and from G.711 µ-law and A-law bytes, plus an ISDN A-law form with
 * each byte's bits reversed. The encoders scale through the shared clamp-and-truncate helper (by
 * 8192 for µ-law, 4096 for A-law), pick a segment and step, and set bit 7 for values at or above
 * zero. The decoders rebuild a magnitude from those bits.
 */
#include "audiofile/codecs/law.h"

#include <cmath>

namespace Law {

namespace {

// Scaled and truncated toward zero; magnitudes far beyond full scale all
// land in the last segment anyway, so they are limited before converting.
int32_t scaled(float x, float scale)
{
    float s = x * scale;
    if (std::isnan(s))
        return 0;
    if (s > 65536.0f)
        s = 65536.0f;
    if (s < -65536.0f)
        s = -65536.0f;
    return static_cast<int32_t>(s);
}

} // namespace

uint8_t muLawEncode(float x)
{
    int32_t v = scaled(x, 8192.0f);
    int32_t m = v < 0 ? -v : v;
    int code;
    // Codes are built already complemented: 0.05 scales to 409, which falls in 224..479 and gives
    // 0x40 + 15 - 11 = 0x44, or 0xC4 with the sign bit.
    if (m < 32)
        code = 0x70 + (15 - m / 2);
    else if (m < 96)
        code = 0x60 + (15 - (m - 32) / 4);
    else if (m < 224)
        code = 0x50 + (15 - (m - 96) / 8);
    else if (m < 480)
        code = 0x40 + (15 - (m - 224) / 16);
    else if (m < 992)
        code = 0x30 + (15 - (m - 480) / 32);
    else if (m < 2016)
        code = 0x20 + (15 - (m - 992) / 64);
    else if (m < 4064)
        code = 0x10 + (15 - (m - 2016) / 128);
    else if (m <= 8159)
        code = 15 - (m - 4064) / 256;
    else
        code = 0;
    if (v >= 0)
        code += 0x80;
    return static_cast<uint8_t>(code);
}

float muLawDecode(uint8_t byte)
{
    // Complementing undoes the encoder's inversion: 0xC4 becomes 0x3B, segment 3, step 11, so 11 ×
    // 16 + 224 = 400.
    int b = static_cast<uint8_t>(~byte);
    int e = (b >> 4) & 7;
    int k = b & 15;
    int v = k * (1 << (e + 1)) + 32 * ((1 << e) - 1);
    float magnitude = static_cast<float>(v) / 8192.0f;
    return (b & 0x80) ? -magnitude : magnitude;
}

uint8_t aLawEncode(float x)
{
    int32_t v = scaled(x, 4096.0f);
    // -1 - v folds -1 onto 0, so negative values use the same steps one lower.
    int32_t a = v >= 0 ? v : -1 - v;
    int sign = v >= 0 ? 0x80 : 0;
    int code;
    if (a > 4095) {
        code = 0x7F;
    } else if (a < 64) {
        // Below 64, a / 2 covers both lowest segments: 32..63 gives 16..31, already segment 1.
        code = a / 2;
    } else {
        int e = 1;
        while (a >= 64) {
            a /= 2;
            ++e;
        }
        // E.g. a = 100 halves once to 50 with e = 2, giving 0x29; aLawDecode gives it back as 102.
        code = (e << 4) + ((a / 2) & 15);
    }
    // 0x55 leaves bit 7 alone, so the sign survives the XOR.
    return static_cast<uint8_t>((code + sign) ^ 0x55);
}

float aLawDecode(uint8_t byte)
{
    int b = byte ^ 0x55;
    int e = (b >> 4) & 7;
    int k = b & 15;
    int v = e == 0 ? 2 * k + 1 : (2 * k + 33) << (e - 1);
    float magnitude = static_cast<float>(v) / 4096.0f;
    return (b & 0x80) ? magnitude : -magnitude;
}

uint8_t reverseBits(uint8_t byte)
{
    uint8_t reversed = 0;
    // Bit i moves to bit 7 - i, so applying it twice restores the byte.
    for (int bit = 0; bit < 8; ++bit)
        if (byte & (1 << bit))
            reversed |= static_cast<uint8_t>(0x80 >> bit);
    return reversed;
}

uint8_t isdnALawEncode(float x)
{
    return reverseBits(aLawEncode(x));
}

float isdnALawDecode(uint8_t byte)
{
    return aLawDecode(reverseBits(byte));
}

} // namespace Law
