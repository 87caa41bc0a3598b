#pragma once

#include "effects/editor_effect.h"

#include <mutex>
#include <vector>

extern const EffectDescriptor silencerDescriptor;

// Shortens quiet passages: a run of frames whose selected channels all stay
// below the threshold in magnitude (up to four loud frames inside a run
// still count as quiet) is kept when shorter than `keepLength`, and
// otherwise replaced by `joinLength` seconds that fade from the run's start
// into its end.
class SilencerEffect final : public ChannelEffect {
public:
    struct Settings {
        double keepLength = 1.0; // seconds
        double joinLength = 0.25; // seconds, at most keepLength
        double threshold = 0.003981071705534973; // -48 dB
    };
    // The page's ranges, which stored blocks are held to.
    static constexpr double shortestLength = 0.01;
    static constexpr double longestLength = 10.0;
    static constexpr double lowestThreshold = 0.001; // -60 dB
    static constexpr int32_t blockVersion = 1;
    // Loud frames inside a run that do not end it.
    static constexpr int toleratedLoudFrames = 4;

    SilencerEffect();
    bool link(Ofx::Transform* from) override;
    void reset() override;
    int32_t read(float* buffer, int32_t count) override;

    bool WriteConfig(Obase::ConfigWrite& stream) override;
    bool ReadConfig(Obase::ConfigRead& stream) override;

    Settings settings() const
    {
        std::lock_guard hold(lock_);
        return settings_;
    }
    void setSettings(const Settings& settings);
    static bool held(Settings& settings);

private:
    enum class Pending { None, Start, Join };
    int64_t keepFramesFor(const Settings& settings) const;
    void size(const Settings& settings);
    void clear();
    bool quiet(const float* frame, float threshold) const;
    void collect(const float* frame);
    void endRun(bool atEnd);
    int32_t sendOut(float* out, int32_t room);

    mutable std::mutex lock_;
    Settings settings_;
    int64_t keepFrames_ = 0;
    int64_t joinFrames_ = 0;
    std::vector<float> start_; // the first keepFrames frames of the run
    std::vector<float> join_; // a ring of the run's last joinFrames frames
    int64_t joinAt_ = 0;
    int64_t runLength_ = 0; // frames in the current run; 0 outside one
    int loudCount_ = 0;
    // Frames waiting to go out: from the start buffer or the join.
    Pending pending_ = Pending::None;
    int64_t pendingAt_ = 0;
    int64_t pendingCount_ = 0;
    std::vector<float> loudFrame_; // the frame that ended a run, after it
    bool loudWaiting_ = false;
    std::vector<float> block_;
    int32_t blockAt_ = 0;
    int32_t blockFrames_ = 0;
    bool ended_ = false;
};
