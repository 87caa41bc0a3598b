#include "effects/ov_effect.h"

bool OVEffectStereo::link(Ofx::Transform* from)
{
    if (!OVEffect::link(from))
        return false;
    processLeft_ = (mask & 1) != 0;
    processRight_ = channelCount > 1 && (mask & 2) != 0;
    return true;
}
