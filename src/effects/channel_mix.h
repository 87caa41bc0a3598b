/*
 * Declares a stereo channel mixer whose two combine modes are held in atomics, so they can be set
 * while read loads them without taking a lock. link sets them back to CombineLeft and
 * CombineRight.
 */
#pragma once

#include "effects/editor_effect.h"
#include "pipeline/channel_transforms.h"

#include <atomic>

extern const EffectDescriptor channelMixDescriptor;

// Makes each channel of a stereo selection from both input channels, one
// CombineMode per output channel; a mono sound passes unchanged.
class ChannelMixEffect final : public EditorEffect {
public:
    ChannelMixEffect();
    bool link(Ofx::Transform* from) override;
    bool seek(double seconds) override { return source && source->seek(seconds); }
    int32_t read(float* buffer, int32_t count) override;

    bool WriteConfig(Obase::ConfigWrite& stream) override;
    bool ReadConfig(Obase::ConfigRead& stream) override;

    // Each mode is loaded separately with relaxed order, so a read during setModes may pair the
    // new left mode with the old right one.
    int32_t leftMode() const { return left_.load(std::memory_order_relaxed); }
    int32_t rightMode() const { return right_.load(std::memory_order_relaxed); }
    void setModes(int32_t left, int32_t right);
    struct Settings {
        int32_t leftMode = CombineLeft;
        int32_t rightMode = CombineRight;
    };
    Settings settings() const { return { leftMode(), rightMode() }; }
    void setSettings(const Settings& settings) { setModes(settings.leftMode, settings.rightMode); }

private:
    std::atomic<int32_t> left_ { CombineLeft };
    std::atomic<int32_t> right_ { CombineRight };
};
