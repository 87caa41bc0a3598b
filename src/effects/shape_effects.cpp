/*
 * Two effects that scale audio by a shape drawn over time: PanEffect shifts a stereo balance and
 * VolumeShapeEffect changes the gain of chosen channels. Both pass the source's frames through in
 * runs of up to valueRun frames. For each run they draw one shape value per frame from nextValues
 * under lock_ and apply it in place. PanEffect's stored block is the shape's own record followed
 * by the mix byte.
 */
#include "effects/shape_effects.h"

#include "effects/settings_block.h"

#include <algorithm>

namespace {

// The shape's values are made in runs of this many frames.
constexpr int32_t valueRun = 1024;

// The balance from -1 (left) to 1 (right), the effect's own shape; with mix
// the other channel's share is added rather than dropped.
constexpr SettingsField panFields[] = {
    shapeField("shape", -1, 1, "0:0,1:0"),
    switchField<&PanEffect::Settings::mix>("mix", "1"),
};
// Drops the shape field, whose bytes EffectShape writes and reads itself, and leaves the
// fixed-size fields that follow it.
constexpr SettingsFields panAfterShape { "Динамический Баланс", std::span(panFields).subspan(1) };
constexpr SettingsField volumeShapeFields[] = {
    shapeField("shape", 0, 1.5, "0:1,1:1"),
};

} // namespace

constexpr EffectDescriptor panDescriptor { "Динамический Баланс",
    Ofx::HasSettings | Ofx::WantsScan | Ofx::FollowsShape | Ofx::StereoOnly, 1170, panFields,
    []() -> Ofx::Effect* { return new PanEffect; } };
constexpr EffectDescriptor volumeShapeDescriptor { "Форма", Ofx::HasSettings | Ofx::WantsScan | Ofx::FollowsShape,
    1320, volumeShapeFields, []() -> Ofx::Effect* { return new VolumeShapeEffect; } };

PanEffect::PanEffect()
    : EffectShape(panDescriptor, ShapeRecord::flat(0, 1, 0.0, -1.0, 1.0))
{
}

int32_t PanEffect::read(float* buffer, int32_t count)
{
    started_ = true;
    int32_t got = source->read(buffer, count);
    // Anything other than two channels passes through unchanged.
    if (got <= 0 || channelCount != 2)
        return got;
    const bool mix = mixes();
    std::lock_guard lock(lock_);
    double values[valueRun];
    for (int32_t done = 0; done < got; done += valueRun) {
        const int32_t frames = std::min(valueRun, got - done);
        nextValues(values, frames);
        float* frame = buffer + static_cast<int64_t>(done) * 2;
        if (mix) {
            for (int32_t i = 0; i < frames; ++i) {
                // With mix, h = 0.5 gives a = 0.5 and b = 1, so left becomes left + 0.5 right and
                // right becomes 0.5 right. h = -0.5 gives a = 1 and b = 0.5, so left becomes 0.5
                // left and right becomes right + 0.5 left.
                const double h = values[i];
                const double a = h >= 0 ? 1 - h : 1.0;
                const double b = h >= 0 ? 1.0 : 1 + h;
                const double left = frame[2 * i], right = frame[2 * i + 1];
                frame[2 * i] = static_cast<float>((1 - a) * right + b * left);
                frame[2 * i + 1] = static_cast<float>((1 - b) * left + a * right);
            }
        } else {
            for (int32_t i = 0; i < frames; ++i) {
                // Without mix each channel is only scaled: h = 0.5 makes left 1.5 times and right
                // 0.5 times as loud.
                const double h = values[i];
                frame[2 * i] = static_cast<float>(frame[2 * i] * (1 + h));
                frame[2 * i + 1] = static_cast<float>(frame[2 * i + 1] * (1 - h));
            }
        }
    }
    return got;
}

bool PanEffect::WriteConfig(Obase::ConfigWrite& stream)
{
    const Settings settings { static_cast<uint8_t>(mixes() ? 1 : 0) };
    return EffectShape::WriteConfig(stream) && writeSettingsBlock(panAfterShape, &settings, stream);
}

bool PanEffect::ReadConfig(Obase::ConfigRead& stream)
{
    ShapeRecord loaded = shape();
    // The shape is read into a copy and set only after the read succeeds, so a failed read leaves
    // the effect as it was.
    if (!loaded.read(stream, false))
        return false;
    // A block that ends before the mix byte mixes.
    Settings read;
    // The result is not checked: unless the block reads, read keeps the values Settings starts
    // with.
    readSettingsBlock(panAfterShape, stream, &read);
    setShape(loaded);
    setMixes(read.mix != 0);
    return true;
}

VolumeShapeEffect::VolumeShapeEffect()
    : EffectShape(volumeShapeDescriptor, ShapeRecord::flat(0, 1, 1.0, 0.0, 1.5))
{
}

int32_t VolumeShapeEffect::read(float* buffer, int32_t count)
{
    started_ = true;
    int32_t got = source->read(buffer, count);
    if (got <= 0)
        return got;
    const int channels = channelCount;
    std::lock_guard lock(lock_);
    double values[valueRun];
    for (int32_t done = 0; done < got; done += valueRun) {
        const int32_t frames = std::min(valueRun, got - done);
        nextValues(values, frames);
        float* frame = buffer + static_cast<int64_t>(done) * channels;
        for (int c = 0; c < channels; ++c) {
            // Channel 0 follows processLeft_, and every other channel follows processRight_.
            if (!(c == 0 ? processLeft_ : processRight_))
                continue;
            for (int32_t i = 0; i < frames; ++i) {
                float& sample = frame[static_cast<int64_t>(i) * channels + c];
                // A shape value of 1.5 makes the sample half as loud again, and 0 silences it.
                sample = static_cast<float>(sample * values[i]);
            }
        }
    }
    return got;
}
