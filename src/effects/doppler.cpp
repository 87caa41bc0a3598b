/*
 * Makes the speed effect. TransformDoppler steps a rate converter's interpolator through its
 * input, at a speed read from the effect's shape at each consumed input time. DopplerEffect owns
 * it and guards it with its lock. It restarts the interpolator's cursor on link, on reset, after a
 * move and whenever the shape changes. read refills the input until two frames are at hand. follow
 * then makes one output frame at a time, and followStep decides how far the input moves next.
 */
#include "effects/doppler.h"

#include "pipeline/transform_buffer.h"

#include <algorithm>

TransformDoppler::TransformDoppler(const ShapeRecord& shape)
    : TransformRate(1, 0, -1)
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

inline void TransformDoppler::followStep()
{
    const int32_t rate = toRate_;
    // The input time reached so far: start_ plus the frames consumed, divided by the rate.
    const double t = start_ + static_cast<double>(consumed()) / rate;
    if (t >= cursor_.segmentEnd()) {
        cursor_.valueAt(shape_, t);
        // Over a stretch at normal speed the output copies the input exactly.
        if (cursor_.flatAt(1.0))
            fraction_ = 0;
    }
    const double v = cursor_.valueAt(shape_, t);
    // The speed is added in steps of 1/rate of a frame. At 48000 Hz and v = 1.5, the first step
    // adds 72000, moves one frame and leaves 24000. The next step reaches 96000 and moves two, so
    // the input averages 1.5 frames per output frame.
    fraction_ += static_cast<int32_t>(v * rate);
    int32_t move = 0;
    while (fraction_ >= rate) {
        fraction_ -= rate;
        ++move;
    }
    moveBy(move);
}

template <int Channels> int32_t TransformDoppler::follow(float* buffer, int32_t count)
{
    int32_t made = 0;
    while (made < count && available_ > 0) {
        const float* frame = inputFrames() + current_ * Channels;
        float* out = buffer + static_cast<int64_t>(made) * Channels;
        // A position on a whole frame copies that frame and needs no next one.
        if (fraction_ == 0) {
            for (int c = 0; c < Channels; ++c)
                out[c] = frame[c];
        } else {
            // weight is fraction_ scaled by inverseTo_, the share of the next frame mixed in.
            const float weight = inverseTo_ * static_cast<float>(fraction_);
            for (int c = 0; c < Channels; ++c)
                out[c] = frame[c] + (frame[Channels + c] - frame[c]) * weight;
        }
        ++made;
        followStep();
        // Interpolation needs the current and the next frame, so the input is refilled as soon as
        // fewer than two remain. An error from the refill is returned in place of the count.
        if (available_ < 2) {
            const int32_t failed = refill();
            if (failed < 0)
                return failed;
        }
    }
    return made;
}

int32_t TransformDoppler::read(float* buffer, int32_t count)
{
    count = std::min(count, blockFrames);
    if (count < 1)
        return 0;
    // With no frame at hand even after a refill, the read returns zero frames.
    if (available_ < 2) {
        const int32_t failed = refill();
        if (failed < 0)
            return failed;
        if (available_ < 1)
            return 0;
    }
    return channelCount == 1 ? follow<1>(buffer, count) : follow<2>(buffer, count);
}

namespace {

// The speed over the selection.
constexpr SettingsField dopplerFields[] = {
    shapeField("shape", DopplerEffect::slowest, DopplerEffect::fastest, "0:1,1:1"),
};

} // namespace

constexpr EffectDescriptor dopplerDescriptor { "Скорость",
    Ofx::HasSettings | Ofx::FollowsShape | Ofx::ChangesLength, 1030, dopplerFields,
    []() -> Ofx::Effect* { return new DopplerEffect; } };

// doppler_ keeps a reference to the base's shape_, which is built before it.
DopplerEffect::DopplerEffect()
    : EffectShape(dopplerDescriptor, ShapeRecord::flat(0, 1, 1.0, slowest, fastest))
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
    // The curve starts flat at normal speed over the source's start and end times. Both cursors
    // restart so that neither keeps a segment of an earlier shape.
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
    // The interpolator restarts even when the seek fails.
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
    // Restarted under the lock so that the next read looks up its segment in the new shape.
    doppler_.restart();
}
