#pragma once

#include "effects/editor_effect.h"
#include "effects/wave_transform.h"

#include <atomic>
#include <memory>
#include <mutex>

extern const EffectDescriptor mechanizeDescriptor;

// Multiplies each processed channel by a waveform (sine, triangle, square)
// or by the clipboard sound, which loops.
class MechanizeEffect final : public ChannelEffect {
public:
    enum Waveform : int32_t { Sine = 0, Triangle = 1, Square = 2, Clipboard = 3 };
    // The page's range.
    static constexpr double lowestFrequency = 0.1;
    static constexpr double highestFrequency = 5000.0;

    MechanizeEffect();
    ~MechanizeEffect() override;
    bool link(Ofx::Transform* from) override;
    void reset() override;
    int32_t read(float* buffer, int32_t count) override;
    // Keeps the clipboard reader (flag 0); always accepted.
    bool setAuxiliary(Ofx::Transform* source, int flag) override;

    bool WriteConfig(Obase::ConfigWrite& stream) override;
    bool ReadConfig(Obase::ConfigRead& stream) override;

    int32_t waveform() const { return waveform_.load(std::memory_order_relaxed); }
    double frequency() const { return frequency_.load(std::memory_order_relaxed); }
    // Waveform 3 takes the clipboard reader as the modulator (none without
    // one); the others take the wave.
    void setWaveform(int32_t waveform);
    void setFrequency(double frequency);
    // Whether the clipboard reader suits this effect: same rate and channels.
    bool clipboardMatches() const;
    struct Settings {
        int32_t waveform = Sine;
        double frequency = 100.0;
    };
    Settings settings() const { return { waveform(), frequency() }; }

private:
    struct Destroy {
        void operator()(Ofx::Transform* transform) const { transform->destroy(); }
    };

    std::atomic<int32_t> waveform_ { Sine };
    std::atomic<double> frequency_ { 100.0 };
    std::unique_ptr<TransformWave> wave_;
    std::unique_ptr<Ofx::Transform, Destroy> clipboard_;
    // The modulator in use (the wave, the clipboard reader or none), changed
    // by the page while a preview reads.
    mutable std::mutex modulatorLock_;
    Ofx::Transform* modulator_ = nullptr;
    std::unique_ptr<float[]> modulation_;
};
