#pragma once

#include "ostrevan/transform.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// Interleaved frames in memory at the head of a transform chain, as a
// selection of `channelMask` (−1 both, 1 left, 2 right). Each read gives at
// most `most` frames, as a decoder at the edge of its blocks may; a seek
// goes to the nearest frame.
class SamplesSource final : public Ofx::Transform {
public:
    SamplesSource(std::vector<float> samples, int channels, int rate, int32_t channelMask = -1, int32_t most = 8192)
        : samples_(std::move(samples))
        , most_(most)
    {
        channelCount = channels;
        sampleRate = rate;
        mask = channelMask;
    }
    int32_t read(float* buffer, int32_t count) override
    {
        const auto got = static_cast<int32_t>(std::min<int64_t>({ count, most_, frames() - position_ }));
        std::copy_n(samples_.begin() + position_ * channelCount, static_cast<int64_t>(got) * channelCount, buffer);
        position_ += got;
        return got;
    }
    bool seek(double seconds) override
    {
        position_ = std::clamp<int64_t>(std::llround(seconds * sampleRate), 0, frames());
        return true;
    }
    void reset() override { position_ = 0; }
    double position() override { return static_cast<double>(position_) / sampleRate; }
    double startTime() override { return 0.0; }
    double endTime() override { return static_cast<double>(frames()) / sampleRate; }

private:
    int64_t frames() const { return static_cast<int64_t>(samples_.size()) / channelCount; }

    std::vector<float> samples_;
    int32_t most_;
    int64_t position_ = 0;
};

// Everything a transform gives, read `ask` frames at a time.
inline std::vector<float> readAll(Ofx::Transform& transform, int channels, int32_t ask = 8192)
{
    std::vector<float> out;
    std::vector<float> buffer(static_cast<size_t>(ask) * 2);
    for (int32_t got; (got = transform.read(buffer.data(), ask)) > 0;)
        out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<int64_t>(got) * channels);
    return out;
}
