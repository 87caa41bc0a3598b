#pragma once

#include "effects/editor_effect.h"
#include "pipeline/channel_transforms.h"

#include <atomic>

extern const EffectDescriptor matchDescriptor;
extern const EffectDescriptor maxMatchDescriptor;

// Effects that scan the selection's levels first and then apply one gain per
// channel through an inner volume transform.

// Brings the loudness (RMS of the loud passages) of the selection to a
// target level.
class MatchEffect final : public EditorEffect {
public:
    // The page's level box, −40 to 0 dB.
    static constexpr double quietestTarget = 0.01;
    static constexpr double loudestTarget = 1.0;
    static constexpr double defaultTarget = 0.12589254117941673; // −18 dB

    MatchEffect();
    bool link(Ofx::Transform* from) override;
    int32_t read(float* buffer, int32_t count) override { return inner_.read(buffer, count); }
    void reset() override { inner_.reset(); }
    bool seek(double seconds) override { return source && source->seek(seconds); }
    bool scan(Ofx::Progress& progress) override;

    bool WriteConfig(Obase::ConfigWrite& stream) override;
    bool ReadConfig(Obase::ConfigRead& stream) override;

    double target() const { return target_.load(std::memory_order_relaxed); }
    void setTarget(double target);
    struct Settings {
        double target = defaultTarget;
    };
    Settings settings() const { return { target() }; }
    void setSettings(const Settings& settings) { setTarget(settings.target); }
    double leftRms() const { return rms_[0]; }
    double rightRms() const { return rms_[1]; }
    double gain() const { return gain_.load(std::memory_order_relaxed); }

private:
    std::atomic<double> target_ { defaultTarget };
    std::atomic<double> gain_ { 1.0 };
    double rms_[2] {};
    TransformVolume inner_ { 1.0f, 1.0f };
};

// Gives both channels of a stereo selection the same loudness: the channel
// whose peak stands further above its RMS reaches a peak of 1.0 and the
// other gets the same RMS, so neither goes beyond full scale.
class MaxMatchEffect final : public EditorEffect {
public:
    MaxMatchEffect();
    bool link(Ofx::Transform* from) override;
    int32_t read(float* buffer, int32_t count) override { return inner_.read(buffer, count); }
    void reset() override { inner_.reset(); }
    bool seek(double seconds) override { return source && source->seek(seconds); }
    bool scan(Ofx::Progress& progress) override;

    float leftGain() const { return gains_[0]; }
    float rightGain() const { return gains_[1]; }

    // (gL, gR) from the peaks and RMS levels of both channels.
    static void gainsFor(
        double peakLeft, double peakRight, double rmsLeft, double rmsRight, double& left, double& right);

private:
    float gains_[2] { 1.0f, 1.0f };
    TransformVolume inner_ { 1.0f, 1.0f };
};
