#pragma once

#include "effects/editor_effect.h"
#include "effects/locked_settings.h"

extern const EffectDescriptor fadeInDescriptor;
extern const EffectDescriptor fadeOutDescriptor;

// A gain that moves from `from` to `to` over the selection, along a straight
// line of gains or, when logarithmic, of decibels. Fade out is the same
// effect with the other name and the ends the other way round.
class FadeEffect : public ChannelEffect {
public:
    struct Settings {
        double from;
        double to;
        uint8_t logarithmic;
    };

    FadeEffect();
    bool link(Ofx::Transform* from) override;
    void reset() override;
    bool seek(double seconds) override;
    int32_t read(float* buffer, int32_t count) override;

    bool WriteConfig(Obase::ConfigWrite& stream) override;
    bool ReadConfig(Obase::ConfigRead& stream) override;

    Settings settings() const { return settings_.get(); }
    void setSettings(const Settings& settings) { settings_.set(settings); }

protected:
    FadeEffect(const EffectDescriptor& descriptor, Settings defaults);

private:
    LockedSettings<Settings> settings_;
    int64_t length_ = 1;
    int64_t frame_ = 0;
};

class FadeOutEffect final : public FadeEffect {
public:
    FadeOutEffect();
};
