#include "effects/invert.h"

#include "effects/builtin_effects.h"

InvertEffect::InvertEffect() : OVEffectStereo(BuiltinEffect::invert.name, BuiltinEffect::invert.flags) {}

int32_t InvertEffect::read(float* buffer, int32_t count)
{
    int32_t got = source->read(buffer, count);
    int stride = channelCount;
    for (int ch = 0; ch < stride; ++ch) {
        if (!(ch == 0 ? processLeft_ : processRight_))
            continue;
        for (int32_t i = 0; i < got; ++i)
            buffer[i * stride + ch] = -buffer[i * stride + ch];
    }
    return got;
}
