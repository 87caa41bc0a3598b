#pragma once

#include "effects/effect_shape.h"
#include "pipeline/rate_conversion.h"

extern const EffectDescriptor dopplerDescriptor;

// The interpolator of rate conversion stepping through its input at a speed
// that follows a shape over the input's time: v input frames per output
// frame, in steps of 1 / rate of a frame.
class TransformDoppler final : public TransformRate {
public:
    // The shape is the effect's, read under the effect's lock.
    explicit TransformDoppler(const ShapeRecord& shape);

    bool link(Ofx::Transform* from) override;
    void reset() override;
    int32_t read(float* buffer, int32_t count) override;
    // Starts following the shape from its beginning again.
    void restart() { cursor_.restart(); }

private:
    // The interpolator's loop with the step that follows the shape inline.
    template <int Channels> int32_t follow(float* buffer, int32_t count);
    void followStep();

    const ShapeRecord& shape_;
    ShapeCursor cursor_;
    double start_ = 0;
};

// Playback speed that follows a drawn curve over the selection: below 1 the
// sound slows down and drops in pitch, above 1 it speeds up and rises.
class DopplerEffect final : public EffectShape {
public:
    static constexpr double slowest = 0.25;
    static constexpr double fastest = 2.0;

    DopplerEffect();
    // Links the interpolator, then starts from the flat curve over the
    // source's times.
    bool link(Ofx::Transform* from) override;
    void reset() override;
    bool seek(double) override { return false; }
    double position() override;
    double endTime() override { return 0; }
    int32_t read(float* buffer, int32_t count) override;
    void setShape(const ShapeRecord& shape, int currentPoint = -1) override;

protected:
    void moveTo(double seconds) override;

private:
    TransformDoppler doppler_;
};
