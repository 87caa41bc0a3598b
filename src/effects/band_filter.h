#pragma once

#include "dsp/butterworth.h"
#include "effects/editor_effect.h"

#include <mutex>

extern const EffectDescriptor bandDescriptor;

// The Butterworth band-pass or band-stop, whose band may sweep from an
// initial to a final range over the selection.
class BandEffect final : public ChannelEffect {
public:
    struct Settings {
        double initialFrom = 250;
        double initialTo = 500;
        double finalFrom = 250;
        double finalTo = 500;
        int32_t steepness = 5; // sections of fourth order
        uint8_t bandPass = 1;
        uint8_t dynamic = 0;
    };
    // Edges in units of 1e-5 of the Nyquist frequency.
    struct Edges {
        int64_t from = 0;
        int64_t to = 0;
        bool operator==(const Edges&) const = default;
    };

    BandEffect();
    bool link(Ofx::Transform* from) override;
    void reset() override;
    bool seek(double seconds) override { return source && source->seek(seconds); }
    int32_t read(float* buffer, int32_t count) override;

    bool WriteConfig(Obase::ConfigWrite& stream) override;
    bool ReadConfig(Obase::ConfigRead& stream) override;

    Settings settings() const;
    // Clears the filter's state and designs for the initial range. Each
    // range is kept below half the rate and at least 20 Hz wide, by lowering
    // its lower edge.
    void setSettings(const Settings& settings);
    // The quantised edges of the current design.
    Edges designedEdges() const;
    int designs() const;

private:
    void applyLocked();
    void designLocked(Edges edges);

    mutable std::mutex lock_;
    Settings settings_;
    Edges initial_;
    Edges final_;
    Edges designed_;
    Butterworth::Cascade<4> cascade_;
    int designs_ = 0;
};
