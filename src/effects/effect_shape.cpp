#include "effects/effect_shape.h"

#include <algorithm>
#include <cmath>

ShapeRecord ShapeRecord::flat(double xMin, double xMax, double y, double yMin, double yMax)
{
    ShapeRecord shape;
    shape.xMin = xMin;
    shape.xMax = xMax;
    shape.yMin = yMin;
    shape.yMax = yMax;
    shape.points[0] = {xMin, y};
    shape.points[1] = {xMax, y};
    shape.count = 2;
    return shape;
}

bool ShapeRecord::write(Obase::ConfigWrite& stream, bool normaliseY) const
{
    if (!stream.writeData(&count, 4))
        return false;
    double xSpan = xMax - xMin;
    double ySpan = yMax - yMin;
    for (int i = 0; i < count; ++i) {
        double x = xSpan != 0 ? (points[i].x - xMin) / xSpan : 0.0;
        double y = normaliseY ? (ySpan != 0 ? (points[i].y - yMin) / ySpan : 0.0) : points[i].y;
        if (!stream.writeData(&x, 8) || !stream.writeData(&y, 8))
            return false;
    }
    return true;
}

namespace {

// Reads past `count` stored points; false when the stream ends first.
bool skipPoints(Obase::ConfigRead& stream, int64_t count)
{
    constexpr int64_t pointBytes = 16;
    constexpr int64_t chunkPoints = 256;
    unsigned char scratch[chunkPoints * pointBytes];
    while (count > 0) {
        int64_t points = std::min(count, chunkPoints);
        if (!stream.readData(scratch, static_cast<int>(points * pointBytes)))
            return false;
        count -= points;
    }
    return true;
}

} // namespace

bool ShapeRecord::read(Obase::ConfigRead& stream, bool normaliseY)
{
    int32_t stored = 0;
    if (!stream.readData(&stored, 4) || stored < 2)
        return false;
    ShapeRecord loaded = *this;
    loaded.count = std::min(stored, maxPoints);
    double previous = 0.0;
    for (int i = 0; i < loaded.count; ++i) {
        double x = 0, y = 0;
        // No clamp brings a NaN into range: such a block is refused.
        if (!stream.readData(&x, 8) || !stream.readData(&y, 8) || !std::isfinite(x) || !std::isfinite(y))
            return false;
        x = std::clamp(x, previous, 1.0);
        previous = x;
        y = normaliseY ? std::clamp(y, 0.0, 1.0) : std::clamp(y, yMin, yMax);
        loaded.points[i] = {xMin + x * (xMax - xMin), normaliseY ? yMin + y * (yMax - yMin) : y};
    }
    // The points beyond the cut are still in the stream: the fields after
    // the shape follow them. A count the block cannot hold fails here.
    if (!skipPoints(stream, stored - loaded.count))
        return false;
    *this = loaded;
    return true;
}

double ShapeCursor::valueAt(const ShapeRecord& shape, double t)
{
    while (t >= x1_) {
        // The next segment starts where this one ends. Past the last point
        // the curve keeps that point's value: a shape whose last point is
        // neutral must stay neutral after it, and an index past the last
        // point would read beyond the shape.
        if (index_ + 1 >= shape.count) {
            const bool any = shape.count > 0;
            x0_ = any ? shape.points[shape.count - 1].x : 0;
            x1_ = 1e300;
            y0_ = any ? shape.points[shape.count - 1].y : 1.0;
            dy_ = 0;
            break;
        }
        x0_ = shape.points[index_].x;
        ++index_;
        x1_ = shape.points[index_].x;
        y0_ = shape.points[index_ - 1].y;
        dy_ = shape.points[index_].y - y0_;
    }
    // A segment of no width (two points at one time) is a step: it is never
    // entered for a t before its end, so it never divides by zero.
    double width = x1_ - x0_;
    return width > 0 ? (t - x0_) * dy_ / width + y0_ : y0_;
}

ShapeRecord EffectShape::shape() const
{
    std::lock_guard lock(lock_);
    return shape_;
}

void EffectShape::setShape(const ShapeRecord& shape, int currentPoint)
{
    std::lock_guard lock(lock_);
    shape_ = shape;
    cursor_.restart();
    if (!started_ && currentPoint >= 0 && currentPoint + 1 < shape_.count && source)
        moveTo(shape_.points[currentPoint].x);
}

void EffectShape::moveTo(double seconds)
{
    if (!source->seek(seconds))
        return;
    frame_ = static_cast<int64_t>((seconds - start_) * sampleRate + 0.5);
    cursor_.restart();
}

bool EffectShape::link(Ofx::Transform* from)
{
    if (!ChannelEffect::link(from) || !from)
        return false;
    std::lock_guard lock(lock_);
    const double start = from->startTime(), end = from->endTime();
    const double span = shape_.xMax - shape_.xMin;
    for (int i = 0; i < shape_.count; ++i)
        shape_.points[i].x = span > 0 ? start + (shape_.points[i].x - shape_.xMin) / span * (end - start) : start;
    shape_.xMin = start;
    shape_.xMax = end;
    start_ = start;
    frame_ = 0;
    cursor_.restart();
    return true;
}

void EffectShape::reset()
{
    {
        std::lock_guard lock(lock_);
        cursor_.restart();
        frame_ = 0;
        started_ = false;
    }
    ChannelEffect::reset();
}

bool EffectShape::seek(double seconds)
{
    if (!source || !source->seek(seconds))
        return false;
    std::lock_guard lock(lock_);
    frame_ = static_cast<int64_t>((seconds - start_) * sampleRate + 0.5);
    cursor_.restart();
    return true;
}

bool EffectShape::scan(Ofx::Progress& progress)
{
    progress.release();
    return true;
}

bool EffectShape::WriteConfig(Obase::ConfigWrite& stream)
{
    return shape().write(stream, false);
}

bool EffectShape::ReadConfig(Obase::ConfigRead& stream)
{
    ShapeRecord loaded = shape();
    if (!loaded.read(stream, false))
        return false;
    setShape(loaded);
    return true;
}

void EffectShape::nextValues(double* values, int32_t frames)
{
    const double rate = sampleRate;
    for (int32_t i = 0; i < frames; ++i)
        values[i] = cursor_.valueAt(shape_, start_ + static_cast<double>(frame_ + i) / rate);
    frame_ += frames;
}

bool EffectShape::canReadExisting()
{
    std::lock_guard lock(lock_);
    return source && source->seek(source->position());
}

int32_t EffectShape::readExisting(int64_t frame, float* buffer, int32_t count)
{
    std::lock_guard lock(lock_);
    if (!source)
        return 0;
    const double back = source->position();
    if (!source->seek(start_ + static_cast<double>(frame) / sampleRate))
        return -5;
    int32_t got = source->read(buffer, std::min<int32_t>(count, 8192));
    source->seek(back);
    return got;
}
