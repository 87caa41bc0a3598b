#pragma once

#include "effects/editor_effect.h"

extern const EffectDescriptor reverseDescriptor;

// Plays the selection backwards: reads blocks from its end towards its start
// and turns each block around.
class ReverseEffect final : public ChannelEffect {
public:
    ReverseEffect();
    bool link(Ofx::Transform* from) override;
    void reset() override;
    double position() override;
    int32_t read(float* buffer, int32_t count) override;
    bool seek(double seconds) override;

private:
    int64_t frameAt(double seconds) const { return static_cast<int64_t>(seconds * sampleRate + 0.5); }

    int64_t readPosition_ = 0; // the frame before which the next block ends
};
