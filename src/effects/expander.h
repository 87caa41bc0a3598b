#pragma once

#include "effects/editor_effect.h"
#include "effects/locked_settings.h"

#include <array>
#include <vector>

extern const EffectDescriptor expanderDescriptor;

// A gain per channel that follows the peak of the last 100 samples: above
// the threshold a compressor pulls it down, below it an expander pushes it
// further down, with `multiplier` the slope of the change. The gain moves
// towards its target at the attack rate while the level is in the active
// region and back to 1 at the release rate; the input is delayed by the
// attack time, so that the gain has reached a peak when it is heard.
class ExpanderEffect final : public ChannelEffect {
public:
    struct Settings {
        double multiplier = 1.0; // a gain; 1 changes nothing
        double threshold = 0.1778279410038923; // -15 dB
        double attack = 0.1; // seconds
        double release = 0.1; // seconds
        uint8_t expand = 1; // else compress
        uint8_t anticipate = 1; // stored and shown; the input is always delayed
        uint8_t smooth = 1; // the gain averaged over 15 samples
    };
    // The page's ranges, which stored blocks are held to: the multiplier
    // runs from -60 to +12 dB, the threshold from -60 to 0 dB.
    static constexpr double smallestMultiplier = 0.001;
    static constexpr double largestMultiplier = 3.9810717055349722;
    static constexpr double lowestThreshold = 0.001;
    static constexpr double longestTime = 1.0;
    static constexpr int32_t blockVersion = 2;

    ExpanderEffect();
    bool link(Ofx::Transform* from) override;
    void reset() override;
    int32_t read(float* buffer, int32_t count) override;

    bool WriteConfig(Obase::ConfigWrite& stream) override;
    bool ReadConfig(Obase::ConfigRead& stream) override;

    Settings settings() const { return settings_.get(); }
    void setSettings(const Settings& settings) { settings_.set(settings); }
    // Brought into the page's ranges; false for a value that is no number.
    static bool held(Settings& settings);

    // The steady gain for a level (what the page's graph draws).
    static double steadyGain(const Settings& settings, double level);

private:
    // The level, gain and smoothing of one channel.
    struct Detector {
        // The peak is the largest of the last `span` magnitudes.
        static constexpr int span = 100;
        std::array<float, span - 1> history {}; // the magnitudes before the last, oldest first
        float peak = 0;
        double gain = 1.0;
        std::array<double, 15> recent {};
        int recentAt = 0;
        double recentSum = 15.0;
        double lastLevel = -1.0;
        double lastTarget = 1.0;
        void clear();
        // Takes the magnitudes of `count` samples (at most a block) into
        // the window and writes the peak after each; `work` holds three
        // blocks and a window.
        void take(int32_t count, float* magnitudes, float* peaks, float* work);
    };
    struct Run;

    void clear();
    bool fill(int64_t wanted);
    template <int N> void processChannels(const int (&channel)[N], float* buffer, int32_t frames, const Run& run);

    LockedSettings<Settings> settings_;
    std::vector<float> ring_; // interleaved input ahead of the output
    int64_t ringFrames_ = 0;
    std::vector<float> block_;
    std::vector<float> work_; // the detectors' magnitudes, peaks and sweeps
    int64_t inputRead_ = 0; // frames taken from the source
    int64_t outputDone_ = 0; // frames delivered
    int64_t detected_ = 0; // frames the detectors have taken
    bool ended_ = false;
    std::array<Detector, 2> detectors_;
};
