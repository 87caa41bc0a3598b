#pragma once

#include "dsp/butterworth.h"
#include "effects/editor_effect.h"

#include <mutex>

extern const EffectDescriptor passDescriptor;

// The Butterworth low-pass or high-pass, whose cutoff may sweep from an
// initial to a final frequency over the selection.
class PassEffect final : public ChannelEffect {
public:
    struct Settings {
        double initial = 1000;
        double final = 1000;
        int32_t steepness = 5; // sections of second order
        uint8_t highPass = 0;
    };

    PassEffect();
    bool link(Ofx::Transform* from) override;
    void reset() override;
    bool seek(double seconds) override { return source && source->seek(seconds); }
    int32_t read(float* buffer, int32_t count) override;

    bool WriteConfig(Obase::ConfigWrite& stream) override;
    bool ReadConfig(Obase::ConfigRead& stream) override;

    Settings settings() const;
    // Designs for the initial cutoff; a change of steepness or type also
    // clears the filter's state.
    void setSettings(const Settings& settings);
    // How many designs were made since the effect was created.
    int designs() const;

private:
    void designLocked(int64_t millihertz);
    int64_t quantised(double hz) const;

    mutable std::mutex lock_;
    Settings settings_;
    Butterworth::Cascade<2> cascade_;
    int64_t designed_ = -1;
    int designs_ = 0;
};
