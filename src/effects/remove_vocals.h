#pragma once

#include "dsp/butterworth.h"
#include "effects/editor_effect.h"

#include <mutex>

extern const EffectDescriptor removeVocalsDescriptor;

// Cancels what both channels share (a voice in the middle) by taking their
// difference, and may add back each channel with a band removed, so that
// the bass and the highs outside the voice's band stay.
class RemoveVocalsEffect final : public EditorEffect {
public:
    // The page's level boxes: −60 to +10 dB, the minimum meaning off.
    static constexpr double loudestGain = 3.1622776601683795;
    static constexpr double lowestHz = 20;
    static constexpr double highestHz = 16000;
    static constexpr int order = 10;

    struct Settings {
        double cancellation;
        double bandstopLevel;
        double fromFrequency;
        double toFrequency;
    };

    RemoveVocalsEffect();
    bool link(Ofx::Transform* from) override;
    void reset() override;
    int32_t read(float* buffer, int32_t count) override;

    bool WriteConfig(Obase::ConfigWrite& stream) override;
    bool ReadConfig(Obase::ConfigRead& stream) override;

    Settings settings() const;
    void setSettings(const Settings& settings);
    // Whether the band-stop is designed: a band left empty once held below
    // half the rate (the new effect's 20 to 20 Hz) has no design and the
    // channels are not added back.
    bool bandStopOn() const;

private:
    void apply(); // under the lock

    mutable std::mutex lock_;
    Settings settings_ { 1.0, 1e-10, 20, 20 };
    bool bandStop_ = false;
    Butterworth::Cascade<4> filter_;
};
