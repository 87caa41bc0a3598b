#include "effects/channel_mix.h"


namespace {

// The page's nine ways of making a channel, from "Левый" (0) to the root of
// L x R (8); any other is refused.
constexpr SettingsField channelMixFields[] = {
    { "leftMode", SettingsField::Int32, CombineLeft, CombineGeometricMean, "0",
        -1, 0, 0, false, true },
    { "rightMode", SettingsField::Int32, CombineLeft, CombineGeometricMean, "1",
        -1, 0, 0, false, true },
};

} // namespace

constexpr EffectDescriptor channelMixDescriptor { "Микшер Каналов", Ofx::HasSettings | Ofx::StereoOnly, 1020,
    channelMixFields, []() -> Ofx::Effect* { return new ChannelMixEffect; } };

ChannelMixEffect::ChannelMixEffect()
    : EditorEffect(channelMixDescriptor)
{
}

bool ChannelMixEffect::link(Ofx::Transform* from)
{
    if (!EditorEffect::link(from))
        return false;
    setModes(CombineLeft, CombineRight);
    return true;
}

void ChannelMixEffect::setModes(int32_t left, int32_t right)
{
    left_.store(left, std::memory_order_relaxed);
    right_.store(right, std::memory_order_relaxed);
}

int32_t ChannelMixEffect::read(float* buffer, int32_t count)
{
    int32_t got = source->read(buffer, count);
    if (got > 0 && channelCount == 2)
        combineChannels(buffer, got, leftMode(), rightMode());
    return got;
}

bool ChannelMixEffect::WriteConfig(Obase::ConfigWrite& stream)
{
    const int32_t left = leftMode(), right = rightMode();
    if (!stream.writeData(&left, 4) || !stream.writeData(&right, 4))
        throw Obase::ConfigException();
    return true;
}

bool ChannelMixEffect::ReadConfig(Obase::ConfigRead& stream)
{
    int32_t modes[2] {};
    if (!stream.readData(modes, 8))
        throw Obase::ConfigException();
    // Only the page's nine items; a mode beyond them would leave a channel
    // unmixed without the page being able to show why.
    for (int32_t mode : modes)
        if (mode < CombineLeft || mode > CombineGeometricMean)
            return false;
    setModes(modes[0], modes[1]);
    return true;
}
