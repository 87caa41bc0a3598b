#include "devices/sample_conversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

template <typename Sample> void toIntegers(const float* samples, int64_t count, float scale, Sample* out)
{
    for (int64_t i = 0; i < count; ++i)
        out[i] = static_cast<Sample>(std::lrint(std::clamp(samples[i], -1.0f, 1.0f) * scale));
}

} // namespace

void floatsToDevice(const float* samples, int64_t count, int32_t bits, uint8_t* out)
{
    switch (bits) {
    case 16: {
        int16_t block[512];
        for (int64_t done = 0; done < count;) {
            int64_t n = std::min<int64_t>(count - done, 512);
            toIntegers(samples + done, n, scale16, block);
            std::memcpy(out + done * 2, block, n * 2);
            done += n;
        }
        break;
    }
    case 24:
        for (int64_t i = 0; i < count; ++i) {
            auto value = static_cast<int32_t>(std::lrint(std::clamp(samples[i], -1.0f, 1.0f) * scale24));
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
            samples[i] = value / scale16;
        }
        break;
    case 24:
        for (int64_t i = 0; i < count; ++i) {
            uint32_t value
                = (uint32_t(in[i * 3]) << 8) | (uint32_t(in[i * 3 + 1]) << 16) | (uint32_t(in[i * 3 + 2]) << 24);
            samples[i] = static_cast<float>(static_cast<int32_t>(value) * (1.0 / 2147483648.0));
        }
        break;
    default:
        std::memcpy(samples, in, count * 4);
    }
}
