#pragma once

#include "dsp/fourier.h"
#include "effects/editor_effect.h"

#include <array>
#include <atomic>
#include <mutex>
#include <vector>

extern const EffectDescriptor declickDescriptor;

// Finds clicks where the signal is at once much rougher than around it and
// richer in high frequencies than on average, and paints over each with the
// best matching stretch of the sound just before it. It looks 1024 frames
// ahead and behind, so its output comes 2047 frames after its input; the
// delay is made up at the end, and the output keeps the input's timing.
class DeclickEffect final : public ChannelEffect {
public:
    // The page's Tolerance, 200 to 5000 %.
    static constexpr double leastSensitivity = 2.0;
    static constexpr double mostSensitivity = 50.0;
    static constexpr double defaultSensitivity = 10.0;
    static constexpr int delay = 2047;
    // A click this long or longer is counted but left alone.
    static constexpr int longestRepaired = 104;
    static constexpr int window = 2048;
    static constexpr int energies = 64;

    DeclickEffect();
    bool link(Ofx::Transform* from) override;
    void reset() override;
    int32_t read(float* buffer, int32_t count) override;

    bool WriteConfig(Obase::ConfigWrite& stream) override;
    bool ReadConfig(Obase::ConfigRead& stream) override;

    double sensitivity() const { return sensitivity_.load(std::memory_order_relaxed); }
    void setSensitivity(double sensitivity) { sensitivity_.store(sensitivity, std::memory_order_relaxed); }
    struct Settings {
        double sensitivity = defaultSensitivity;
    };
    Settings settings() const { return { sensitivity() }; }
    void setSettings(const Settings& settings) { setSensitivity(settings.sensitivity); }
    // Clicks found since the last reset.
    int64_t clicks() const { return clicks_.load(std::memory_order_relaxed); }

private:
    struct Channel {
        // The last 2048 samples twice over, so that any 2048 in a row lie
        // together: the oldest is at `head`.
        std::array<float, 2 * window> ring {};
        int head = 0;
        double roughness = 0; // |first differences| at 769..1279
        std::array<double, energies> highs {};
        int highAt = 0;
        double highTotal = 0;
        bool inClick = false;
        int clickLength = 0;
        const float* samples() const { return ring.data() + head; }
        void set(int offset, float value)
        {
            const int at = head + offset;
            ring[at] = value;
            ring[at < window ? at + window : at - window] = value;
        }
    };

    void clear();
    void take(Channel& channel, float sample, bool detect, bool judging, double sensitivity);
    void repair(Channel& channel, int length);
    static double roughnessOf(const float* r);

    std::atomic<double> sensitivity_ { defaultSensitivity };
    std::atomic<int64_t> clicks_ { 0 };
    std::mutex lock_;
    std::array<Channel, 2> channels_;
    Fourier fourier_;
    std::vector<float> block_;
    int64_t taken_ = 0; // frames fed, zeros after the end included
    int64_t read_ = 0; // frames read from the source
    int64_t output_ = 0;
    bool ended_ = false;
};
