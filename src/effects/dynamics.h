#pragma once

#include "effects/effect_shape.h"

#include <algorithm>

extern const EffectDescriptor dynamicsDescriptor;

// Maps every sample of the selected channels through a drawn transfer
// curve: x is the input sample and y the output, both from -1 to 1. Below
// the first point the output is the first point's y, at or past the last
// point the last one's. Points may share an x (a step, as in a gate): a
// sample at that x takes the later point's y.
class DynamicsEffect final : public EffectShape {
public:
    DynamicsEffect();
    // The curve's x is the sample, not a time of the selection: it is not
    // spread over the source's times, and nothing moves with the page.
    bool link(Ofx::Transform* from) override { return ChannelEffect::link(from); }
    bool seek(double seconds) override { return source && source->seek(seconds); }
    void reset() override;
    int32_t read(float* buffer, int32_t count) override;

    // The shape with y normalised over -1..1; a block of fewer than two
    // points is refused.
    bool WriteConfig(Obase::ConfigWrite& stream) override;
    bool ReadConfig(Obase::ConfigRead& stream) override;

    static ShapeRecord identity();

protected:
    void moveTo(double) override {}

private:
    int segment_ = 0;
};

// The curve's value at x, walking `segment` from where the last sample left
// it: the last point at or below x, so that the segment it starts always has
// width and a step is never divided by.
class TransferCurve {
public:
    explicit TransferCurve(const ShapeRecord& shape);
    int count() const { return count_; }
    float map(float sample, int& segment) const
    {
        const double x = sample;
        while (segment + 1 < count_ && x >= points_[segment + 1].x)
            ++segment;
        while (segment > 0 && x < points_[segment].x)
            --segment;
        if (x < points_[0].x)
            return static_cast<float>(points_[0].y);
        if (segment + 1 >= count_)
            return static_cast<float>(points_[count_ - 1].y);
        return static_cast<float>(points_[segment].y + (x - points_[segment].x) * slopes_[segment]);
    }

private:
    const ShapeRecord::currentPoint* points_;
    int count_;
    std::array<double, ShapeRecord::maxPoints> slopes_;
};
