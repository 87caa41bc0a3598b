#pragma once

#include "effects/editor_effect.h"

#include <array>
#include <mutex>

extern const EffectDescriptor smootherDescriptor;

// A moving average: each processed sample becomes the mean of itself and the
// length − 1 samples before it, times a gain.
class SmootherEffect final : public ChannelEffect {
public:
    static constexpr int32_t ringSize = 100;
    static constexpr int32_t shortest = 2;
    static constexpr int32_t longest = 100;
    // The page's level box, 0 to +20 dB.
    static constexpr double quietestGain = 1.0;
    static constexpr double loudestGain = 10.0;

    struct Settings {
        int32_t length;
        double volume;
    };

    SmootherEffect();
    void reset() override;
    double position() override;
    int32_t read(float* buffer, int32_t count) override;

    bool WriteConfig(Obase::ConfigWrite& stream) override;
    bool ReadConfig(Obase::ConfigRead& stream) override;

    Settings settings() const;
    void setSettings(const Settings& settings);

private:
    template <int Channels> void smooth(float* buffer, int32_t frames, bool left, bool right);
    void recomputeSums();

    mutable std::mutex lock_;
    Settings settings_ { 2, 1.0 };
    std::array<std::array<float, ringSize>, 2> rings_ {};
    std::array<double, 2> sums_ {};
    int32_t write_ = 0;
};
