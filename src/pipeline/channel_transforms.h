#pragma once

#include <atomic>

#include "ostrevan/transform.h"

#include <cstdint>

// Transforms that work on some of the channels: the selection helper and
// reversal, mono/stereo conversion, channel combination and volume.

// Knows which channels the mask selects. The helpers share one Transform
// base, so a class built from several of them has one source and one mask.
class TransformLeftRight : public virtual Ofx::Transform {
public:
    bool link(Ofx::Transform* from) override;
    // Sets the mask and channel count together and recomputes the flags.
    void setChannels(int32_t channelMask, int32_t channels);

protected:
    void updateLeftRight();

    bool left_ = true;
    bool right_ = true;
};

// Reverses each block on its own: whole frames when both channels are
// selected, else only the samples of the one selected channel.
class TransformReverse : public TransformLeftRight {
public:
    int32_t read(float* buffer, int32_t count) override;
};

// Mono to stereo: every sample fills both channels.
class TransformToStereo : public virtual Ofx::Transform {
public:
    bool link(Ofx::Transform* from) override; // refuses a source that is not mono
    int32_t read(float* buffer, int32_t count) override;
};

// How one output channel of TransformChannelCombine is made from L and R.
enum CombineMode : int32_t {
    CombineLeft = 0,
    CombineRight = 1,
    CombineAverage = 2,
    CombineSum = 3,
    CombineLeftMinusRight = 4,
    CombineRightMinusLeft = 5,
    CombineNegatedLeft = 6,
    CombineNegatedRight = 7,
    CombineGeometricMean = 8,
};

// Each output channel of a stereo stream from both input channels; modes
// outside 0 to 8 leave that channel as it was.
class TransformChannelCombine : public virtual Ofx::Transform {
public:
    TransformChannelCombine(int32_t leftMode, int32_t rightMode)
        : leftMode_(leftMode)
        , rightMode_(rightMode)
    {
    }
    bool link(Ofx::Transform* from) override; // refuses a source that is not stereo
    int32_t read(float* buffer, int32_t count) override;

protected:
    int32_t leftMode_;
    int32_t rightMode_;
};

// Stereo to mono: (L + R) × 0.5.
class TransformToMono : public TransformChannelCombine {
public:
    TransformToMono()
        : TransformChannelCombine(CombineAverage, CombineAverage)
    {
    }
    bool link(Ofx::Transform* from) override;
    int32_t read(float* buffer, int32_t count) override;
};

class TransformVolume : public virtual Ofx::Transform {
public:
    TransformVolume(float leftGain, float rightGain)
        : leftGain_(leftGain)
        , rightGain_(rightGain)
    {
    }
    int32_t read(float* buffer, int32_t count) override;
    // Takes effect from the next block read; a page may set the gains while
    // a preview reads the transform on another thread.
    void setGains(float leftGain, float rightGain)
    {
        leftGain_.store(leftGain, std::memory_order_relaxed);
        rightGain_.store(rightGain, std::memory_order_relaxed);
    }

protected:
    void applyVolume(float* buffer, int32_t frames) const;

    std::atomic<float> leftGain_;
    std::atomic<float> rightGain_;
};

// Plain loops over a block, shared with effects that scale or combine.
void scaleSamples(float* samples, int64_t count, float gain);
void scaleChannel(float* frames, int32_t frameCount, int channels, int channel, float gain);
void combineChannels(float* frames, int32_t frameCount, int32_t leftMode, int32_t rightMode);
