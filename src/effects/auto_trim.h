#pragma once

#include "effects/editor_effect.h"

extern const EffectDescriptor autoTrimDescriptor;

// Cuts the quiet lead-in and tail of the selection, keeping an eighth of a
// second before the first loud passage and after the last one. A scan finds
// them; the effect then delivers only the frames between.
class AutoTrimEffect final : public ChannelEffect {
public:
    // A sample at least this loud (in magnitude) is loud; five loud frames
    // in a row are a loud passage.
    static constexpr float loudLevel = 0.005f;
    static constexpr int loudRun = 5;

    AutoTrimEffect();
    void reset() override;
    int32_t read(float* buffer, int32_t count) override;
    bool scan(Ofx::Progress& progress) override;

    // The kept range in frames from the start of the selection.
    int64_t firstKept() const { return first_; }
    int64_t endKept() const { return end_; }

private:
    // Whether frame `frame` of `frames` makes a loud passage.
    bool loud(const float* frame);

    int64_t first_ = 0;
    int64_t end_ = 0;
    int64_t consumed_ = 0;
    int loudCount_ = 0;
};
