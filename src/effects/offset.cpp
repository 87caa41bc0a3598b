/*
 * Adds a constant offset to each processed channel of the source's frames. The two offsets are
 * atomics, so the page can change them while reads run. `scan` keeps a progress object, and `link`
 * decides whether the selection can be scanned. `scanOffsets` then measures each channel's mean
 * level over the whole selection and sets the negated means as the offsets.
 */
#include "effects/offset.h"

#include "effects/level_scanners.h"
#include "effects/settings_block.h"

#include <algorithm>
#include <cmath>

namespace {

using Settings = OffsetEffect::Settings;

constexpr double largest = OffsetEffect::largestOffset;
constexpr SettingsField offsetFields[] = {
    numberField<&Settings::leftOffset>("leftOffset", -largest, largest, "0"),
    numberField<&Settings::rightOffset>("rightOffset", -largest, largest, "0"),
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
    // Scanning needs a non-empty selection that the source can seek to the start of.
    canScan_ = from->startTime() < from->endTime() && from->seek(from->startTime());
    return true;
}

void OffsetEffect::reset()
{
    // Cleared so that `canScanNow` offers the scan again before the next run's first read.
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
    // Unless both stereo channels are processed, each processed channel is stepped through on its
    // own by the frame stride.
    if (processLeft_)
        addTo(buffer, got, channels, 0, left);
    if (processRight_)
        addTo(buffer, got, channels, 1, right);
    return got;
}

bool OffsetEffect::scan(Ofx::Progress& progress)
{
    // Any earlier progress object is released by `ReleaseProgress` when it is replaced.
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
    writeSettings(offsetDescriptor, settings(), stream);
    return true;
}

// Each field is taken as it is read, so a block that ends after the left
// offset still changes the left one.
bool OffsetEffect::ReadConfig(Obase::ConfigRead& stream)
{
    Settings read = settings();
    // The callback applies the fields read so far, after each field.
    return readOrRaise(readSettingsByField(offsetDescriptor.settings, stream, &read, [&](int) {
        setSettings(read);
        return true;
    }));
}
