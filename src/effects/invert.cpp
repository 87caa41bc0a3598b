/*
 * Inversion negates samples in place after each read from the source. The frame position never
 * changes, so seek just passes through to the source.
 */
#include "effects/invert.h"


constexpr EffectDescriptor invertDescriptor { "Инверсия", 0, 1120, {},
    []() -> Ofx::Effect* { return new InvertEffect; } };

InvertEffect::InvertEffect()
    : ChannelEffect(invertDescriptor)
{
}

int32_t InvertEffect::read(float* buffer, int32_t count)
{
    int32_t got = source->read(buffer, count);
    if (got <= 0)
        return got;
    int stride = channelCount;
    // When the left and, unless mono, the right are both processed, every sample in the buffer is
    // negated in one pass.
    if (processLeft_ && (stride == 1 || processRight_)) {
        // Every sample: one plain loop the compiler can vectorise.
        int64_t samples = static_cast<int64_t>(got) * stride;
        for (int64_t i = 0; i < samples; ++i)
            buffer[i] = -buffer[i];
        return got;
    }
    for (int ch = 0; ch < stride; ++ch) {
        if (!(ch == 0 ? processLeft_ : processRight_))
            continue;
        for (int32_t i = 0; i < got; ++i)
            buffer[i * stride + ch] = -buffer[i * stride + ch];
    }
    return got;
}
