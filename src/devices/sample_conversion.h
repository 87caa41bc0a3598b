#pragma once

#include <cstdint>

// Device samples to and from floats, by the same rules as the 16- and 24-bit
// file samples (base/sample_scale.h); 32-bit device samples are floats.

// samples floats into bits-wide device samples at out.
void floatsToDevice(const float* samples, int64_t count, int32_t bits, uint8_t* out);
void deviceToFloats(const uint8_t* in, int64_t count, int32_t bits, float* samples);
