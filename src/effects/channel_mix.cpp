#include "effects/channel_mix.h"

#include "effects/settings_block.h"


namespace {

using Settings = ChannelMixEffect::Settings;

// Only the page's nine ways of making a channel, from "Левый" (0) to the
// root of L x R (8): a mode beyond them would leave a channel unmixed
// without the page being able to show why.
constexpr SettingsField channelMixFields[] = {
    choiceField<&Settings::leftMode>("leftMode", CombineLeft, CombineGeometricMean, "0"),
    choiceField<&Settings::rightMode>("rightMode", CombineLeft, CombineGeometricMean, "1"),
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
    writeSettings(channelMixDescriptor, settings(), stream);
    return true;
}

bool ChannelMixEffect::ReadConfig(Obase::ConfigRead& stream)
{
    Settings read;
    if (!readHeldSettings(channelMixDescriptor, stream, read, ShortBlock::Raised))
        return false;
    setSettings(read);
    return true;
}
