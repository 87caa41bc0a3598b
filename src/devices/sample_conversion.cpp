/*
 * Converts interleaved samples between floats and packed device bytes: 16-bit samples are copied
 * in host byte order, 24-bit samples are packed into three bytes with the low byte first, and any
 * other width is treated as 32-bit floats and copied unchanged. The count is in samples, not
 * frames.
 */
#include "devices/sample_conversion.h"

#include <cstring>

#include "base/sample_scale.h"

void floatsToDevice(const float* samples, int64_t count, int32_t bits, uint8_t* out)
{
    switch (bits) {
    case 16:
        for (int64_t i = 0; i < count; ++i) {
            auto value = static_cast<int16_t>(SampleScale::toSigned16(samples[i]));
            std::memcpy(out + i * 2, &value, 2);
        }
        break;
    // Three bytes per sample, low byte first; any bits of the scaled value above the 24th are
    // dropped.
    case 24:
        for (int64_t i = 0; i < count; ++i) {
            int32_t value = SampleScale::toSigned24(samples[i]);
            out[i * 3] = static_cast<uint8_t>(value);
            out[i * 3 + 1] = static_cast<uint8_t>(value >> 8);
            out[i * 3 + 2] = static_cast<uint8_t>(value >> 16);
        }
        break;
    default:
        std::memcpy(out, samples, count * 4);
    }
}

void deviceToFloats(const uint8_t* in, int64_t count, int32_t bits, float* samples)
{
    switch (bits) {
    case 16:
        for (int64_t i = 0; i < count; ++i) {
            int16_t value;
            std::memcpy(&value, in + i * 2, 2);
            samples[i] = SampleScale::fromSigned16(value);
        }
        break;
    case 24:
        for (int64_t i = 0; i < count; ++i) {
            // The bytes go into the top 24 bits so that the signed shift by 8 sign-extends: bytes
            // FF FF FF give 0xFFFFFF00, which shifts down to -1.
            uint32_t value
                = (uint32_t(in[i * 3]) << 8) | (uint32_t(in[i * 3 + 1]) << 16) | (uint32_t(in[i * 3 + 2]) << 24);
            samples[i] = SampleScale::fromSigned24(static_cast<int32_t>(value) >> 8);
        }
        break;
    default:
        std::memcpy(samples, in, count * 4);
    }
}
