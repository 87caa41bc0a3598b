#include "effects/volume.h"


#include "effects/settings_block.h"

#include <algorithm>
#include <cmath>

namespace {

using Settings = VolumeEffect::Settings;

constexpr SettingsField volumeFields[] = {
    numberField<&Settings::volume>("volume", quietestGain, loudestGain, "1", "gain"),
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
    writeSettings(volumeDescriptor, settings(), stream);
    return true;
}

bool VolumeEffect::ReadConfig(Obase::ConfigRead& stream)
{
    // A stored block is outside input: a value that is no number is refused,
    // one the page could not have set is brought into the page's range.
    Settings read;
    if (!readHeldSettings(volumeDescriptor, stream, read, ShortBlock::Raised))
        return false;
    setSettings(read);
    return true;
}
