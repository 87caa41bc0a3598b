#pragma once

#include "effects/editor_effect.h"

#include <mutex>

// A gain that moves from `from` to `to` over the selection, along a straight
// line of gains or, when logarithmic, of decibels. Fade out is the same
// effect with the other name and the ends the other way round.
class FadeEffect : public ChannelEffect {
public:
    struct Settings {
        double from;
        double to;
        uint8_t logarithmic;
    };

    FadeEffect();
    bool link(Ofx::Transform* from) override;
    void reset() override;
    bool seek(double seconds) override;
    int32_t read(float* buffer, int32_t count) override;

    bool WriteConfig(Obase::ConfigWrite& stream) override;
    bool ReadConfig(Obase::ConfigRead& stream) override;

    // The page sets the settings while a preview reads them on another
    // thread: both go through the lock, once per block.
    Settings settings() const
    {
        std::lock_guard hold(settingsLock_);
        return settings_;
    }
    void setSettings(const Settings& settings)
    {
        std::lock_guard hold(settingsLock_);
        settings_ = settings;
    }

protected:
    FadeEffect(const char* name, int flags, Settings defaults);

private:
    mutable std::mutex settingsLock_;
    Settings settings_;
    int64_t length_ = 1;
    int64_t frame_ = 0;
};

class FadeOutEffect final : public FadeEffect {
public:
    FadeOutEffect();
};
