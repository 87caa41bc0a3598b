#pragma once

#include "dsp/butterworth.h"
#include "effects/editor_effect.h"

#include <memory>
#include <mutex>
#include <vector>

extern const EffectDescriptor parametricEqDescriptor;

// Peaking bands in series: each band lifts or cuts around its centre and
// leaves DC and half the rate alone.
class Fourier;

class ParametricEQEffect final : public ChannelEffect {
public:
    struct Band {
        double gain = 0; // dB
        double centre = 1000; // Hz
        double width = 20; // Hz
        bool operator==(const Band&) const = default;
    };
    static constexpr int spectrumFrames = 2048;

    ParametricEQEffect();
    ~ParametricEQEffect() override;
    bool link(Ofx::Transform* from) override;
    void reset() override;
    bool seek(double seconds) override;
    int32_t read(float* buffer, int32_t count) override;

    bool WriteConfig(Obase::ConfigWrite& stream) override;
    bool ReadConfig(Obase::ConfigRead& stream) override;

    std::vector<Band> bands() const;
    // At most 40 bands; the rest are dropped.
    void setBands(std::vector<Band> bands);
    struct Settings {
        std::vector<Band> bands;
    };
    Settings settings() const { return { bands() }; }
    // The sections designed: bands of no gain or above the highest frequency
    // add none.
    int activeSections() const;
    // The response of the designed sections in dB at `hz`.
    double responseDb(double hz) const;

    // The spectrum of 2048 frames at `seconds` as filtered, in dB floored at
    // -100, 1024 bins per channel; none when the source cannot seek.
    bool spectrum(double seconds, std::vector<float>& left, std::vector<float>& right);

private:
    void designLocked();

    mutable std::mutex lock_;
    std::vector<Band> bands_;
    Butterworth::Cascade<2> cascade_;
    // Made on the first spectrum; its plans are kept.
    std::unique_ptr<Fourier> fourier_;
};
