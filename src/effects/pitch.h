#pragma once

#include "effects/inner_transform_effect.h"
#include "effects/locked_settings.h"

extern const EffectDescriptor pitchDescriptor;

// Raises or lowers the pitch by a factor: by resampling, which scales the
// length by 1 / factor, or, keeping the length, by a phase vocoder whose
// oscillators sound every partial at factor times its frequency.
class PitchEffect final : public InnerTransformEffect {
public:
    struct Settings {
        double factor = 1.0;
        int32_t fftBits = 11;
        int32_t overlapPercent = 88;
        uint8_t preserveLength = 0;
        uint8_t bySemitone = 0;
    };
    // The page's ranges, which stored blocks are held to.
    static constexpr double lowestFactor = 0.5;
    static constexpr double highestFactor = 2.0;
    static constexpr int32_t fewestBits = 8;
    static constexpr int32_t mostBits = 14;
    static constexpr int32_t leastOverlap = 75;
    static constexpr int32_t mostOverlap = 95;

    PitchEffect();

    bool WriteConfig(Obase::ConfigWrite& stream) override;
    bool ReadConfig(Obase::ConfigRead& stream) override;

    Settings settings() const { return settings_.get(); }
    // Takes effect at once: a running preview goes on with a new transform.
    void setSettings(const Settings& settings);
    // Brought into the page's ranges; false for a factor that is no number.
    static bool held(Settings& settings);

    // The factor of s semitones and c cents, and back (the page's fields).
    static double factorOf(int semitones, int cents);
    static void semitonesOf(double factor, int& semitones, int& cents);

protected:
    std::unique_ptr<Ofx::Transform> makeInner() override;

private:
    LockedSettings<Settings> settings_;
};
