#pragma once

#include "effects/editor_effect.h"
#include "pipeline/channel_transforms.h"

#include <array>
#include <atomic>
#include <mutex>

extern const EffectDescriptor maximizeDescriptor;

// One gain that brings the selection's peak to `target`. The scan before
// processing finds each channel's peak; the gain follows the selected
// channel's peak, or the larger of both, and applies to what is selected.
class MaximizeEffect final : public EditorEffect {
public:
    struct ChannelScan {
        double peak = 0; // of |x|
        double peakTime = 0; // seconds from the start where it was first reached
        double average = 0; // of x
    };
    // The page's box runs from -80 to 0 dB.
    static constexpr double quietestTarget = 0.0001;
    // Below this peak the selection counts as silent and keeps its level.
    static constexpr double silentPeak = 1e-7;

    MaximizeEffect();
    bool link(Ofx::Transform* from) override;
    int32_t read(float* buffer, int32_t count) override { return inner_.read(buffer, count); }
    void reset() override { inner_.reset(); }
    bool seek(double seconds) override { return source && source->seek(seconds); }
    // Reads the source to its end with the given progress, which it
    // releases; false when cancelled or on a read error.
    bool scan(Ofx::Progress& progress) override;

    bool WriteConfig(Obase::ConfigWrite& stream) override;
    bool ReadConfig(Obase::ConfigRead& stream) override;

    double target() const { return target_.load(std::memory_order_relaxed); }
    void setTarget(double target);
    struct Settings {
        double target = 1.0;
    };
    Settings settings() const { return { target() }; }
    void setSettings(const Settings& settings) { setTarget(settings.target); }
    std::array<ChannelScan, 2> scanned() const
    {
        std::lock_guard hold(scanLock_);
        return scanned_;
    }
    // The gain the effect applies now.
    double gain() const;

private:
    void updateGain();

    std::atomic<double> target_ { 1.0 };
    mutable std::mutex scanLock_;
    std::array<ChannelScan, 2> scanned_ {};
    TransformVolume inner_ { 1.0f, 1.0f };
};
