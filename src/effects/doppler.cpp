#include "effects/doppler.h"

#include "effects/builtin_effects.h"

TransformDoppler::TransformDoppler(const ShapeRecord& shape)
    : TransformRate(1, 0, -1, true)
    , shape_(shape)
{
}

bool TransformDoppler::link(Ofx::Transform* from)
{
    if (!from)
        return false;
    fromRate_ = from->rate();
    if (!TransformRate::link(from))
        return false;
    start_ = from->startTime();
    cursor_.restart();
    return true;
}

void TransformDoppler::reset()
{
    TransformRate::reset();
    cursor_.restart();
}

void TransformDoppler::advance()
{
    const int32_t rate = toRate_;
    const double t = start_ + static_cast<double>(consumed()) / rate;
    if (t >= cursor_.segmentEnd()) {
        cursor_.valueAt(shape_, t);
        // Over a stretch at normal speed the output copies the input exactly.
        if (cursor_.flatAt(1.0))
            fraction_ = 0;
    }
    const double v = cursor_.valueAt(shape_, t);
    fraction_ += static_cast<int32_t>(v * rate);
    int32_t move = 0;
    while (fraction_ >= rate) {
        fraction_ -= rate;
        ++move;
    }
    moveBy(move);
}

DopplerEffect::DopplerEffect()
    : EffectShape(
        BuiltinEffect::doppler.name, BuiltinEffect::doppler.flags, ShapeRecord::flat(0, 1, 1.0, slowest, fastest))
    , doppler_(shape_)
{
}

bool DopplerEffect::link(Ofx::Transform* from)
{
    if (!ChannelEffect::link(from) || !from)
        return false;
    std::lock_guard lock(lock_);
    if (!doppler_.link(from))
        return false;
    shape_ = ShapeRecord::flat(from->startTime(), from->endTime(), 1.0, slowest, fastest);
    start_ = from->startTime();
    cursor_.restart();
    doppler_.restart();
    return true;
}

void DopplerEffect::reset()
{
    std::lock_guard lock(lock_);
    started_ = false;
    doppler_.reset();
}

double DopplerEffect::position()
{
    std::lock_guard lock(lock_);
    return doppler_.position();
}

void DopplerEffect::moveTo(double seconds)
{
    if (source->seek(seconds))
        doppler_.setTime(seconds);
    doppler_.restart();
}

int32_t DopplerEffect::read(float* buffer, int32_t count)
{
    started_ = true;
    std::lock_guard lock(lock_);
    return doppler_.read(buffer, count);
}

void DopplerEffect::setShape(const ShapeRecord& shape, int currentPoint)
{
    EffectShape::setShape(shape, currentPoint);
    std::lock_guard lock(lock_);
    doppler_.restart();
}
