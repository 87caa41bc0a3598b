/*
 * Runs each block from the source through a piecewise-linear transfer curve built from the
 * effect's shape, under the effect's lock. TransferCurve precomputes the slope of each segment.
 * The segment found for one sample is kept in segment_, so the next sample, in this block or the
 * next, starts its search there.
 */
#include "effects/dynamics.h"


namespace {

// The transfer curve: x is the input sample from -1 to 1, stored over 0..1
// like every shape's x; y the output sample, stored normalised too.
constexpr SettingsField dynamicsFields[] = {
    shapeField("shape", -1, 1, "0:-1,1:1", true),
};

} // namespace

constexpr EffectDescriptor dynamicsDescriptor { "Динамика", Ofx::HasSettings, 1040, dynamicsFields,
    []() -> Ofx::Effect* { return new DynamicsEffect; } };

DynamicsEffect::DynamicsEffect()
    : EffectShape(dynamicsDescriptor, identity())
{
}

ShapeRecord DynamicsEffect::identity()
{
    // A flat line at -1 whose second point is raised to 1, so the default curve rises from the
    // lowest output to the highest.
    ShapeRecord shape = ShapeRecord::flat(-1, 1, -1, -1, 1);
    shape.points[1].y = 1;
    return shape;
}

TransferCurve::TransferCurve(const ShapeRecord& shape)
    : points_(shape.points.data())
    , count_(std::clamp(shape.count, 1, ShapeRecord::maxPoints))
{
    for (int i = 0; i + 1 < count_; ++i) {
        const double width = points_[i + 1].x - points_[i].x;
        // A zero-width step gets slope 0, which is never used because map moves on to the later
        // point. Example: points (−1,−1), (0,0) and (0.5,1) give slopes 1 and 2.
        slopes_[i] = width > 0 ? (points_[i + 1].y - points_[i].y) / width : 0.0;
    }
}

void DynamicsEffect::reset()
{
    EffectShape::reset();
    std::lock_guard hold(lock_);
    segment_ = 0;
}

int32_t DynamicsEffect::read(float* buffer, int32_t count)
{
    const int32_t got = source ? source->read(buffer, count) : 0;
    if (got <= 0)
        return got;
    std::lock_guard hold(lock_);
    if (shape_.count < 1)
        return got;
    const TransferCurve curve(shape_);
    // One segment walks through every processed sample, as they come.
    int segment = std::min(segment_, curve.count() - 1);
    const int channels = channelCount;
    const int64_t samples = static_cast<int64_t>(got) * channels;
    // When the source is mono or both channels are selected, every interleaved sample is mapped.
    // Otherwise only every channels-th sample of the selected side is mapped.
    if (channels == 1 || (processLeft_ && processRight_)) {
        for (int64_t i = 0; i < samples; ++i)
            buffer[i] = curve.map(buffer[i], segment);
    } else if (processLeft_ || processRight_) {
        for (int64_t i = processLeft_ ? 0 : 1; i < samples; i += channels)
            buffer[i] = curve.map(buffer[i], segment);
    }
    segment_ = segment;
    return got;
}

bool DynamicsEffect::WriteConfig(Obase::ConfigWrite& stream)
{
    if (!shape().write(stream, true))
        throw Obase::ConfigException();
    return true;
}

bool DynamicsEffect::ReadConfig(Obase::ConfigRead& stream)
{
    ShapeRecord read = shape();
    if (!read.read(stream, true) || read.count < 2)
        return false;
    setShape(read);
    return true;
}
