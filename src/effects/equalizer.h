#pragma once

#include "dsp/butterworth.h"
#include "effects/editor_effect.h"
#include "effects/locked_settings.h"

#include <array>
#include <vector>

extern const EffectDescriptor equalizerDescriptor;

// The seven-band graphic equaliser: a low-pass, band-passes and a high-pass
// side by side, each scaled by its band's gain and summed.
class EqualizerEffect final : public ChannelEffect {
public:
    static constexpr int bandCount = 7;
    struct Settings {
        std::array<double, bandCount> gains { 1, 1, 1, 1, 1, 1, 1 }; // linear
        double level = 1; // linear
    };

    EqualizerEffect();
    // Designs the bands for the source's rate.
    bool link(Ofx::Transform* from) override;
    void reset() override;
    bool seek(double seconds) override { return source && source->seek(seconds); }
    int32_t read(float* buffer, int32_t count) override;

    bool WriteConfig(Obase::ConfigWrite& stream) override;
    bool ReadConfig(Obase::ConfigRead& stream) override;

    Settings settings() const { return settings_.get(); }
    void setSettings(const Settings& settings) { settings_.set(settings); }
    // The bands the rate leaves room for: 7 from 12 402 Hz, fewer below.
    int bandsInUse() const { return static_cast<int>(bands_.size()) + 2; }
    // The edge of the last band, the high-pass, in hertz.
    double highPassFrom() const { return highPassFrom_; }

private:
    void design();
    void clear();
    int32_t readBoth(float* buffer, int32_t got, const Settings& settings);

    LockedSettings<Settings> settings_;
    Butterworth::Cascade<2> lowPass_;
    std::vector<Butterworth::Cascade<4>> bands_;
    Butterworth::Cascade<2> highPass_;
    double highPassFrom_ = 0;
};
