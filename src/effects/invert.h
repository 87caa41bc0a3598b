#pragma once

#include "effects/editor_effect.h"

extern const EffectDescriptor invertDescriptor;

// Negates the samples of the selected channels.
class InvertEffect final : public ChannelEffect {
public:
    InvertEffect();
    int32_t read(float* buffer, int32_t count) override;
    bool seek(double seconds) override { return source && source->seek(seconds); }
};
