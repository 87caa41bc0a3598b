#include "effects/volume.h"


#include <algorithm>
#include <cmath>

namespace {

constexpr SettingsField volumeFields[] = {
    { "volume", SettingsField::Double, quietestGain, loudestGain, "1" },
};

} // namespace

constexpr EffectDescriptor volumeDescriptor { "Громкость", Ofx::HasSettings, 1300, volumeFields,
    []() -> Ofx::Effect* { return new VolumeEffect; } };

VolumeEffect::VolumeEffect()
    : EditorEffect(volumeDescriptor)
{
}

bool VolumeEffect::link(Ofx::Transform* from)
{
    if (!EditorEffect::link(from) || !inner_.link(from))
        return false;
    mask = inner_.channelMask();
    return true;
}

void VolumeEffect::setVolume(double gain)
{
    volume_ = gain;
    inner_.setGains(static_cast<float>(gain), static_cast<float>(gain));
}

bool VolumeEffect::WriteConfig(Obase::ConfigWrite& stream)
{
    if (!writeRecord(stream, volume_))
        throw Obase::ConfigException();
    return true;
}

bool VolumeEffect::ReadConfig(Obase::ConfigRead& stream)
{
    double gain = 0;
    if (!readRecord(stream, gain))
        throw Obase::ConfigException();
    // A stored block is outside input: a gain that is no number is refused,
    // one the page could not have set is brought into the page's range.
    if (!std::isfinite(gain))
        return false;
    setVolume(std::clamp(gain, quietestGain, loudestGain));
    return true;
}
