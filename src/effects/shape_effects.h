#pragma once

#include "effects/effect_shape.h"

extern const EffectDescriptor panDescriptor;
extern const EffectDescriptor volumeShapeDescriptor;

// Balance that follows a curve over time: at 0 the frame is unchanged, at +1
// everything goes to the left channel, at −1 to the right. Mixing moves the
// other channel's sound over; level only turns one channel down.
class PanEffect final : public EffectShape {
public:
    PanEffect();
    int32_t read(float* buffer, int32_t count) override;

    // The shape, then the mix byte; a block that ends before the byte mixes.
    bool WriteConfig(Obase::ConfigWrite& stream) override;
    bool ReadConfig(Obase::ConfigRead& stream) override;

    bool mixes() const { return mix_.load(std::memory_order_relaxed); }
    void setMixes(bool mix) { mix_.store(mix, std::memory_order_relaxed); }
    // What the block holds after the shape.
    struct Settings {
        uint8_t mix = 1;
    };

private:
    std::atomic<bool> mix_ { true };
};

// A gain that follows a curve over time, 0 to 1.5.
class VolumeShapeEffect final : public EffectShape {
public:
    VolumeShapeEffect();
    int32_t read(float* buffer, int32_t count) override;
};
