#pragma once

#include "effects/editor_effect.h"
#include "effects/locked_settings.h"

#include <vector>

extern const EffectDescriptor echoDescriptor;

// Up to ten repeats of the selection at a fixed delay, each quieter by
// `volume`, with feedback into the line; in ping-pong the repeats of the
// mono sum alternate between left (odd) and right (even). With makeTail
// the selection grows by the length of the repeats.
class EchoEffect final : public ChannelEffect {
public:
    struct Settings {
        double delay = 0.5; // seconds, 0.0001 to 2
        double volume = 0.501187233627; // the first repeat's gain, -6 dB
        double feedback = 0.001; // gain back into the line; 0 is off
        int32_t echoes = 1; // 1 to 10
        uint8_t stereo = 0; // ping-pong
        uint8_t makeTail = 0;
    };
    // The page's ranges, which stored blocks are held to.
    static constexpr double shortestDelay = 0.0001;
    static constexpr double longestDelay = 2.0;
    static constexpr double quietestGain = 0.001; // -60 dB
    static constexpr int32_t mostEchoes = 10;
    static constexpr int32_t blockVersion = 1;

    EchoEffect();
    bool link(Ofx::Transform* from) override;
    void reset() override;
    int32_t read(float* buffer, int32_t count) override;

    bool WriteConfig(Obase::ConfigWrite& stream) override;
    bool ReadConfig(Obase::ConfigRead& stream) override;

    Settings settings() const { return settings_.get(); }
    void setSettings(const Settings& settings) { settings_.set(settings); }
    // Brought into the page's ranges; false for a value that is no number.
    static bool held(Settings& settings);

private:
    int32_t readOnce(float* buffer, int32_t count);
    void process(float* buffer, int32_t count, const Settings& settings);
    void clear();
    int32_t delayFramesFor(const Settings& settings) const;

    LockedSettings<Settings> settings_;
    int32_t ringLength_ = 0;
    int32_t pos_ = 0;
    int64_t tailDone_ = 0;
    std::vector<float> leftRing_;
    std::vector<float> rightRing_;
};
