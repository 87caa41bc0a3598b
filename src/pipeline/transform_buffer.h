#pragma once

#include "ostrevan/transform.h"

#include <cstdint>
#include <memory>

// The pipeline's block: at most this many frames move per call, so one
// stereo block fits a TransformBuffer.
constexpr int32_t blockFrames = 8192;

// A zeroed scratch block of one stereo block of floats, made once and reused
// for every block a transform or train moves.
class TransformBuffer {
public:
    static constexpr int32_t size = 2 * blockFrames;

    TransformBuffer()
        : samples_(new float[size]())
    {
    }
    float* data() const { return samples_.get(); }

private:
    std::unique_ptr<float[]> samples_;
};

// Reads from transform until count frames are in buffer, the stream ends or
// it fails: the frames read, or −n for error n. A single read may come back
// short without the stream having ended, and a second input that must stay
// in step with the first needs the full count.
int32_t readFully(Ofx::Transform& transform, float* buffer, int32_t count);
