#pragma once

#include "effects/editor_effect.h"
#include "effects/locked_settings.h"
#include "effects/wave_transform.h"

#include <atomic>
#include <memory>
#include <vector>

extern const EffectDescriptor flangerDescriptor;

// Mixes each processed channel with itself delayed by a time that a slow
// wave sweeps, with feedback into the delay line; in stereo the feedback can
// cross over to the other channel's line.
class FlangerEffect final : public ChannelEffect {
public:
    // The page's ranges.
    static constexpr double largestFactor = 2.0; // ±200 %
    static constexpr double longestVariable = 0.2; // s
    static constexpr double longestFixed = 0.5; // s
    static constexpr double lowestFrequency = 0.01;
    static constexpr double highestFrequency = 10.0;

    struct Settings {
        double sourceVolume;
        double flangerVolume;
        double feedback;
        double fixedDelay;
        double variableDelay;
        double frequency;
        uint8_t sine;
        uint8_t stereo;
    };

    FlangerEffect();
    bool link(Ofx::Transform* from) override;
    void reset() override;
    int32_t read(float* buffer, int32_t count) override;

    bool WriteConfig(Obase::ConfigWrite& stream) override;
    bool ReadConfig(Obase::ConfigRead& stream) override;

    Settings settings() const { return settings_.get(); }
    void setSettings(const Settings& settings);
    // Whether the page may offer the cross-over: more than one channel, all
    // of them processed.
    bool canCrossFeed() const { return channelCount > 1 && processLeft_ && processRight_; }

private:
    template <bool CrossFeed> void flange(float* buffer, int32_t frames, const Settings& settings);

    LockedSettings<Settings> settings_ { { 1.0, 0, 0, 0, 0, 0.01, 1, 0 } };
    std::atomic<bool> crossFeed_ { false };
    int32_t lineLength_ = 0;
    std::vector<float> lines_[2];
    int32_t write_ = 0;
    TransformWave modulator_ { 0.01, TransformWave::UnipolarSine };
    std::unique_ptr<float[]> sweep_;
};
