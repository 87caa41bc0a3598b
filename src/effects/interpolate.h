#pragma once

#include "effects/editor_effect.h"

#include <array>

extern const EffectDescriptor interpolateDescriptor;

// Replaces the selection by a straight line from its first sample towards
// its last, per processed channel.
class InterpolateEffect final : public ChannelEffect {
public:
    InterpolateEffect();
    // Reads the first and last frames; refused when the source cannot seek
    // to its ends or read there.
    bool link(Ofx::Transform* from) override;
    void reset() override;
    bool seek(double seconds) override;
    int32_t read(float* buffer, int32_t count) override;

private:
    int64_t length_ = 1;
    int64_t frame_ = 0;
    std::array<float, 2> first_ {};
    std::array<float, 2> last_ {};
};
