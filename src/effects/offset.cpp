#include "effects/offset.h"

#include "effects/level_scanners.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr SettingsField offsetFields[] = {
    { "leftOffset", SettingsField::Double, -OffsetEffect::largestOffset, OffsetEffect::largestOffset, "0" },
    { "rightOffset", SettingsField::Double, -OffsetEffect::largestOffset, OffsetEffect::largestOffset, "0" },
};

} // namespace

constexpr EffectDescriptor offsetDescriptor { "Компенсация", Ofx::HasSettings | Ofx::WantsScan, 1160, offsetFields,
    []() -> Ofx::Effect* { return new OffsetEffect; } };

OffsetEffect::OffsetEffect()
    : ChannelEffect(offsetDescriptor)
{
}

OffsetEffect::~OffsetEffect() = default;

bool OffsetEffect::link(Ofx::Transform* from)
{
    if (!ChannelEffect::link(from) || !from)
        return false;
    canScan_ = from->startTime() < from->endTime() && from->seek(from->startTime());
    return true;
}

void OffsetEffect::reset()
{
    started_ = false;
    ChannelEffect::reset();
}

void OffsetEffect::setOffsets(double left, double right)
{
    left_.store(left, std::memory_order_relaxed);
    right_.store(right, std::memory_order_relaxed);
}

namespace {

void addTo(float* buffer, int32_t frames, int channels, int channel, float offset)
{
    for (int32_t i = 0; i < frames; ++i)
        buffer[static_cast<int64_t>(i) * channels + channel] += offset;
}

} // namespace

int32_t OffsetEffect::read(float* buffer, int32_t count)
{
    started_ = true;
    int32_t got = source->read(buffer, count);
    if (got <= 0)
        return got;
    const auto left = static_cast<float>(leftOffset());
    const auto right = static_cast<float>(rightOffset());
    const int channels = channelCount;
    if (channels == 2 && processLeft_ && processRight_) {
        for (int32_t i = 0; i < got; ++i) {
            buffer[2 * i] += left;
            buffer[2 * i + 1] += right;
        }
        return got;
    }
    if (processLeft_)
        addTo(buffer, got, channels, 0, left);
    if (processRight_)
        addTo(buffer, got, channels, 1, right);
    return got;
}

bool OffsetEffect::scan(Ofx::Progress& progress)
{
    progress_.reset(&progress);
    return true;
}

bool OffsetEffect::scanOffsets()
{
    if (!source || !progress_ || !canScan_)
        return false;
    TransformScanLevels levels;
    levels.link(source);
    progress_->setup("Сканирование уровня", source->startTime(), source->endTime());
    bool scanned = source->seek(source->startTime()) && scanToEnd(levels, progress_.get());
    if (scanned)
        setOffsets(-levels.left().average, -levels.right().average);
    reset();
    return scanned;
}

bool OffsetEffect::WriteConfig(Obase::ConfigWrite& stream)
{
    const double left = leftOffset(), right = rightOffset();
    if (!stream.writeData(&left, 8) || !stream.writeData(&right, 8))
        throw Obase::ConfigException();
    return true;
}

// Each field is taken as it is read, so a block that ends after the left
// offset still changes the left one.
bool OffsetEffect::ReadConfig(Obase::ConfigRead& stream)
{
    auto limited = [](double value) { return std::clamp(value, -largestOffset, largestOffset); };
    double left = 0, right = 0;
    if (!stream.readData(&left, 8))
        throw Obase::ConfigException();
    if (!std::isfinite(left))
        return false;
    setOffsets(limited(left), rightOffset());
    if (!stream.readData(&right, 8))
        throw Obase::ConfigException();
    if (!std::isfinite(right))
        return false;
    setOffsets(limited(left), limited(right));
    return true;
}
