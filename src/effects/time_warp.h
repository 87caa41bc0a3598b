#pragma once

#include "effects/inner_transform_effect.h"
#include "effects/locked_settings.h"

extern const EffectDescriptor timeWarpDescriptor;

// Changes the duration by a speed factor or to a target length: by a rate
// change (the pitch follows), by overlap-adding similar windows or by a phase
// vocoder (the pitch stays).
class TimeWarpEffect final : public InnerTransformEffect {
public:
    enum Algorithm : int32_t { Rate = 0, Similarity = 1, Vocoder = 2 };
    struct Settings {
        int32_t algorithm = Rate;
        double value = 1.0; // speed factor, or target length in seconds
        double windowSize = 0.03; // seconds
        double searchRange = 0.005; // seconds
        int32_t fftBits = 11;
        int32_t overlapPercent = 88;
        uint8_t synthesis = 0; // the vocoder resynthesises with oscillators
        uint8_t bySpeed = 1;
    };
    // The page's ranges, which stored blocks are held to.
    static constexpr double slowest = 0.25;
    static constexpr double fastest = 4.0;
    static constexpr double shortestLength = 0.001;
    static constexpr double longestLength = 1e7;
    static constexpr double smallestWindow = 0.0001;
    static constexpr double largestWindow = 0.3;
    static constexpr double smallestSearch = 0.00001;
    static constexpr double largestSearch = 0.1;
    static constexpr int32_t fewestBits = 8;
    static constexpr int32_t mostBits = 14;
    static constexpr int32_t leastOverlap = 75;
    static constexpr int32_t mostOverlap = 95;

    TimeWarpEffect();

    bool WriteConfig(Obase::ConfigWrite& stream) override;
    bool ReadConfig(Obase::ConfigRead& stream) override;

    Settings settings() const { return settings_.get(); }
    void setSettings(const Settings& settings);
    // Brought into the page's ranges; false for a value that is no number.
    static bool held(Settings& settings);

    // The selection's length in seconds, once linked (else 0).
    double selectionLength();
    // The speed factor: the value, or the selection's length over the target
    // length, kept within 0.25 to 4.
    static double speedOf(const Settings& settings, double selectionLength);

protected:
    std::unique_ptr<Ofx::Transform> makeInner() override;

private:
    LockedSettings<Settings> settings_;
};
