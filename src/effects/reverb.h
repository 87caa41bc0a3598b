#pragma once

#include "effects/delay_lines.h"
#include "effects/editor_effect.h"

#include <array>
#include <mutex>
#include <vector>

extern const EffectDescriptor reverbDescriptor;

// A diffuse tail: eight combs with low-passed feedback side by side, their
// sum through four all-passes in a row, added to the selected channels at
// `volume`. Every line's gain makes a signal circulating for `time` seconds
// fall by 60 dB.
class ReverbEffect final : public ChannelEffect {
public:
    struct Settings {
        double volume = 0.0891250938; // -21 dB
        double time = 1.0; // seconds to fall by 60 dB, 0.1 to 3
        double delayScale = 1.0; // on every delay, 0.5 to 2
    };
    static constexpr double quietestGain = 0.001; // -60 dB
    static constexpr double shortestTime = 0.1;
    static constexpr double longestTime = 3.0;
    static constexpr double smallestScale = 0.5;
    static constexpr double largestScale = 2.0;
    static constexpr std::array<double, 8> combDelays { 0.0253062, 0.0269388, 0.0289569, 0.0307483, 0.0322449,
        0.0338096, 0.0353062, 0.0366667 };
    static constexpr std::array<double, 4> allpassDelays { 0.0126078, 0.0100001, 0.0077325, 0.0051021 };

    ReverbEffect();
    bool link(Ofx::Transform* from) override;
    void reset() override;
    int32_t read(float* buffer, int32_t count) override;

    bool WriteConfig(Obase::ConfigWrite& stream) override;
    bool ReadConfig(Obase::ConfigRead& stream) override;

    Settings settings() const
    {
        std::lock_guard hold(settingsLock_);
        return settings_;
    }
    // Also sets every line's delay and gain.
    void setSettings(const Settings& settings);
    static bool held(Settings& settings);

    const TransformLowpassReverb& comb(int k) const { return combs_[k]; }
    const TransformAllpassReverb& allpass(int k) const { return allpasses_[k]; }

private:
    int32_t readOnce(float* buffer, int32_t count);

    // Guards the settings and the lines' delays and gains: a page changes
    // them while a preview runs the lines.
    mutable std::mutex settingsLock_;
    Settings settings_;
    std::array<TransformLowpassReverb, 8> combs_;
    std::array<TransformAllpassReverb, 4> allpasses_;
    std::vector<float> wet_;
    std::vector<float> one_;
};
