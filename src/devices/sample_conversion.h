#pragma once

#include <cstdint>

// Device samples to and from floats. Output clips to −1…1 and rounds to the
// nearest integer; capture divides 16-bit samples by 32767 and reads 24-bit
// ones as the upper three bytes of a 32-bit integer.

constexpr float scale16 = 32767.0f;
constexpr float scale24 = 8388607.0f;

// samples floats into bits-wide device samples at out.
void floatsToDevice(const float* samples, int64_t count, int32_t bits, uint8_t* out);
void deviceToFloats(const uint8_t* in, int64_t count, int32_t bits, float* samples);
