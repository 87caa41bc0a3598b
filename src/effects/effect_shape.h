#pragma once

#include "effects/editor_effect.h"

#include <array>
#include <atomic>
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
    // and dropped. A short block, a count it cannot hold, fewer than two
    // points or a coordinate that is no number changes nothing.
    bool write(Obase::ConfigWrite& stream, bool normaliseY) const;
    bool read(Obase::ConfigRead& stream, bool normaliseY);
};

// Walks a shape forward in time, one segment at a time.
class ShapeCursor {
public:
    void restart() { index_ = 0, x1_ = -1; }
    // The shape's value at t; t must not go back between restarts. Past the
    // last point the value stays that point's y.
    double valueAt(const ShapeRecord& shape, double t);
    // The end of the current segment: a t at or after it moves the cursor.
    double segmentEnd() const { return x1_; }
    // Whether the current segment is flat at exactly y.
    bool flatAt(double y) const { return dy_ == 0 && y0_ == y; }

private:
    int index_ = 0;
    double x0_ = 0, x1_ = -1, y0_ = 1, dy_ = 0;
};

// Base of the effects that follow a shape over the selection. The page
// changes the shape while processing runs: both take the lock. The shape's
// x runs over the source's times; frame k of a run is at start + k / rate.
class EffectShape : public ChannelEffect {
public:
    EffectShape(const char* name, int flags, ShapeRecord shape) : ChannelEffect(name, flags), shape_(shape) {}
    EffectShape(const EffectDescriptor& descriptor, ShapeRecord shape)
        : ChannelEffect(descriptor)
        , shape_(shape)
    {
    }

    ShapeRecord shape() const;
    // A shape drawn on the page. Until the first read of a run the effect
    // also moves to the page's current point (its index, −1 for none) when
    // that is not the last one, so that a preview starts where the user
    // edits.
    virtual void setShape(const ShapeRecord& shape, int currentPoint = -1);

    // Spreads the shape over the source's start and end times.
    bool link(Ofx::Transform* from) override;
    void reset() override;
    bool seek(double seconds) override;
    // Nothing to scan; the progress object is let go at once.
    bool scan(Ofx::Progress& progress) override;

    // The shape record with y as it is; a short block changes nothing.
    bool WriteConfig(Obase::ConfigWrite& stream) override;
    bool ReadConfig(Obase::ConfigRead& stream) override;

    // Whether a run has read since its reset.
    bool started() const { return started_; }

    // The existing sound of the selection, for drawing behind the curve:
    // `count` frames from frame `frame` of the selection, read under the
    // lock with the source put back where it was. Only for a source that
    // can seek; the frames read, or −n for error n.
    bool canReadExisting();
    int32_t readExisting(int64_t frame, float* buffer, int32_t count);

protected:
    // The shape's values for the next `frames` frames of the run, advancing
    // the frame counter; the caller holds the lock.
    void nextValues(double* values, int32_t frames);
    // Moves the run to a time of the selection (lock held).
    virtual void moveTo(double seconds);

    mutable std::mutex lock_;
    ShapeRecord shape_;
    ShapeCursor cursor_;
    int64_t frame_ = 0;
    double start_ = 0;
    std::atomic<bool> started_ { false };
};
