#pragma once

#include "pipeline/channel_transforms.h"
#include "pipeline/owned_transform.h"
#include "pipeline/transform_buffer.h"

#include <cstdint>

// Transforms with a second input besides the chain's source: channel
// replacement, mixing and crossfading.

// Owns its second input (destroyed with it) and a block to read one of the
// two streams into. The second input is read for exactly as many frames as
// the source delivered, so that the two streams never drift apart.
class SecondInputTransform : public TransformLeftRight {
public:
    explicit SecondInputTransform(OwnedTransform<> second)
        : second_(std::move(second))
    {
    }

    void reset() override;
    Ofx::Transform* second() const { return second_.get(); }

protected:
    OwnedTransform<> second_;
    TransformBuffer block_;
};

// One channel (the right one for mask 2, else the left) comes from the second
// input; where the second input has ended, that channel is silent.
class TransformReplaceChannel : public SecondInputTransform {
public:
    using SecondInputTransform::SecondInputTransform;
    int32_t read(float* buffer, int32_t count) override;
};

// Replaces the channel that the second input does not select.
class TransformReplaceUnusedChannel : public TransformReplaceChannel {
public:
    using TransformReplaceChannel::TransformReplaceChannel;
    bool link(Ofx::Transform* from) override;
};

// Mixes the source at volume v into the second input (the sound mixed into):
// selected channels become second + v × source; where the second input has
// ended they become v × source and unselected channels 0.
class TransformMix : public SecondInputTransform {
public:
    TransformMix(OwnedTransform<> second, float volume)
        : SecondInputTransform(std::move(second))
        , volume_(volume)
    {
    }
    bool link(Ofx::Transform* from) override;
    int32_t read(float* buffer, int32_t count) override;

private:
    float volume_;
};

enum CrossfadeCurve : int32_t {
    CurveLinear = 1,
    CurveLogarithmic = 2,
};

// The weight of a crossfade curve at x in [0, 1]; 1 for an unknown curve.
double crossfadeWeight(int32_t curve, double x);

// Fades the source out and the second input in over the length of one of
// them (the second input when fadeSecondOut is set, which also swaps the
// roles of the curves).
class TransformCrossfade : public SecondInputTransform {
public:
    TransformCrossfade(OwnedTransform<> second, bool fadeSecondOut, int32_t fadeOutCurve, int32_t fadeInCurve)
        : SecondInputTransform(std::move(second))
        , direction_(fadeSecondOut)
        , fadeOutCurve_(fadeOutCurve)
        , fadeInCurve_(fadeInCurve)
    {
    }
    bool link(Ofx::Transform* from) override;
    // Rewinds the fade only; whoever restarts the chain rewinds the inputs.
    void reset() override { frame_ = 0; }
    double position() override { return static_cast<double>(frame_) / sampleRate; }
    int32_t read(float* buffer, int32_t count) override;

    int64_t fadeLength() const { return fadeLength_; }

private:
    bool direction_;
    int32_t fadeOutCurve_;
    int32_t fadeInCurve_;
    int64_t fadeLength_ = 0;
    int64_t frame_ = 0;
};
