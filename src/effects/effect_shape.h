#pragma once

#include "effects/editor_effect.h"

#include <array>
#include <mutex>

// A curve drawn over the selection: points (x in seconds over the selection,
// y in the effect's own range) sorted by x.
struct ShapeRecord {
    static constexpr int maxPoints = 500;
    struct currentPoint {
        double x, y;
    };
    std::array<currentPoint, maxPoints> points{};
    int32_t count = 0;
    double xMin = 0, xMax = 1, yMin = 0, yMax = 1;

    // Two points at the ends with the value y.
    static ShapeRecord flat(double xMin, double xMax, double y, double yMin, double yMax);

    // The stored form: the count, then per point x normalised over the x range
    // and y, raw or normalised over the y range. Reading clamps each point into
    // the ranges and keeps x from going back; points past maxPoints are read
    // and dropped. A short block (or a count it cannot hold) changes nothing.
    bool write(Obase::ConfigWrite& stream, bool normaliseY) const;
    bool read(Obase::ConfigRead& stream, bool normaliseY);
};

// Walks a shape forward in time, one segment at a time.
class ShapeCursor {
public:
    void restart() { index_ = 0, x1_ = -1; }
    // The shape's value at t; t must not go back between restarts. Past the
    // last point the value is 1.0.
    double valueAt(const ShapeRecord& shape, double t);

private:
    int index_ = 0;
    double x0_ = 0, x1_ = -1, y0_ = 1, dy_ = 0;
};

// Base of the effects that follow a shape over the selection. The page
// changes the shape while processing runs: both take the lock.
class EffectShape : public ChannelEffect {
public:
    EffectShape(const char* name, int flags, ShapeRecord shape) : ChannelEffect(name, flags), shape_(shape) {}

    ShapeRecord shape() const;
    void setShape(const ShapeRecord& shape);

protected:
    mutable std::mutex lock_;
    ShapeRecord shape_;
    ShapeCursor cursor_;
};
