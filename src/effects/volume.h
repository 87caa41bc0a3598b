#pragma once

#include "effects/editor_effect.h"
#include "pipeline/channel_transforms.h"

extern const EffectDescriptor volumeDescriptor;

// The range of the pages' level boxes, -160 to +20 dB, as gains.
constexpr double quietestGain = 1e-8;
constexpr double loudestGain = 10.0;

// One gain for the selected channels. Settings: the gain as a double.
class VolumeEffect final : public EditorEffect {
public:
    VolumeEffect();
    bool link(Ofx::Transform* from) override;
    int32_t read(float* buffer, int32_t count) override { return inner_.read(buffer, count); }
    void reset() override { inner_.reset(); }
    bool seek(double seconds) override { return source && source->seek(seconds); }

    bool WriteConfig(Obase::ConfigWrite& stream) override;
    bool ReadConfig(Obase::ConfigRead& stream) override;

    double volume() const { return volume_; }
    void setVolume(double gain);
    struct Settings {
        double volume = 1.0;
    };
    Settings settings() const { return { volume() }; }
    void setSettings(const Settings& settings) { setVolume(settings.volume); }

private:
    double volume_ = 1.0;
    TransformVolume inner_{1.0f, 1.0f};
};
