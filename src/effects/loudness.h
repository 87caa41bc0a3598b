#pragma once

#include "dsp/loudness_meter.h"
#include "dsp/true_peak_limiter.h"
#include "effects/editor_effect.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

extern const EffectDescriptor loudnessDescriptor;

// Brings the selection's integrated loudness to `target` LUFS by one gain,
// then holds its true peak under `ceiling` dBTP with a limiter, only where
// the gained sound would pass it. The scan before processing measures the
// selected channels.
class LoudnessEffect final : public EditorEffect {
public:
    struct Settings {
        double target = -23; // LUFS
        double ceiling = -1; // dBTP
    };

    LoudnessEffect();
    bool link(Ofx::Transform* from) override;
    int32_t read(float* buffer, int32_t count) override;
    void reset() override;
    bool seek(double seconds) override;
    bool scan(Ofx::Progress& progress) override;

    bool WriteConfig(Obase::ConfigWrite& stream) override;
    bool ReadConfig(Obase::ConfigRead& stream) override;

    Settings settings() const;
    void setSettings(const Settings& settings);
    // What the scan measured; none before a scan.
    std::optional<LoudnessFigures> measured() const;
    // The gain the effect applies before the limiter, in dB, with what makes
    // up for the limiter; 0 before a scan or for silence.
    double gainDecibels() const;
    // Whether the gained sound would pass the ceiling, so the limiter runs.
    bool limits() const;

private:
    void restart();
    bool selected(int channel) const;
    // Reads the source once into meter, through the gain and limiter when
    // one is given; false when cancelled or on a read error.
    bool measurePass(Ofx::Progress* progress, LoudnessMeter& meter, TruePeakLimiter* limiter);
    void compensate();
    int measuredChannels() const;

    mutable std::mutex lock_;
    Settings settings_;
    std::optional<LoudnessFigures> measured_;
    double compensation_ = 0; // dB added for what the limiter takes away
    std::optional<Settings> compensatedFor_;

    // The run's state, on the reading thread.
    float gain_ = 1;
    std::unique_ptr<TruePeakLimiter> limiter_;
    bool sourceEnded_ = false;
    std::vector<float> block_;
    std::vector<float> limited_; // the selected channels, through the limiter
    std::vector<float> untouched_; // the other channel, waiting for the limiter's frames
    size_t untouchedRead_ = 0;
};
