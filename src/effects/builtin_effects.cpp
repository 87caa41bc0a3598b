#include "effects/builtin_effects.h"

#include "effects/auto_trim.h"
#include "effects/band_filter.h"
#include "effects/channel_mix.h"
#include "effects/declick.h"
#include "effects/doppler.h"
#include "effects/dynamics.h"
#include "effects/echo.h"
#include "effects/equalizer.h"
#include "effects/expander.h"
#include "effects/fade.h"
#include "effects/flanger.h"
#include "effects/interpolate.h"
#include "effects/invert.h"
#include "effects/level_match.h"
#include "effects/maximize.h"
#include "effects/mechanize.h"
#include "effects/noise_reduction.h"
#include "effects/offset.h"
#include "effects/parametric_eq.h"
#include "effects/pass_filter.h"
#include "effects/pitch.h"
#include "effects/remove_vocals.h"
#include "effects/reverb.h"
#include "effects/reverse.h"
#include "effects/shape_effects.h"
#include "effects/silencer.h"
#include "effects/smoother.h"
#include "effects/time_warp.h"
#include "effects/volume.h"

#include <cstring>

namespace {

using BuiltinEffect::band;
using BuiltinEffect::declick;
using BuiltinEffect::dynamics;
using BuiltinEffect::echo;
using BuiltinEffect::equalizer;
using BuiltinEffect::expander;
using BuiltinEffect::fadeIn;
using BuiltinEffect::fadeOut;
using BuiltinEffect::invert;
using BuiltinEffect::maximize;
using BuiltinEffect::noiseReduction;
using BuiltinEffect::parametricEq;
using BuiltinEffect::pass;
using BuiltinEffect::pitch;
using BuiltinEffect::reverb;
using BuiltinEffect::reverse;
using BuiltinEffect::silencer;
using BuiltinEffect::timeWarp;
using BuiltinEffect::volume;

constexpr Ofx::EffectEntry entry(const BuiltinEffect::Entry& e)
{
    return { e.name, e.flags, e.icon };
}

const std::array<Ofx::EffectEntry, 32> entries = { {
    entry(BuiltinEffect::autoTrim),
    entry(BuiltinEffect::doppler),
    entry(dynamics),
    entry(echo),
    entry(expander),
    entry(BuiltinEffect::flanger),
    entry(BuiltinEffect::interpolate),
    entry(invert),
    entry(BuiltinEffect::mechanize),
    entry(BuiltinEffect::offset),
    entry(pitch),
    entry(reverb),
    entry(reverse),
    entry(timeWarp),
    entry(band),
    entry(equalizer),
    entry(pass),
    entry(noiseReduction),
    entry(parametricEq),
    entry(declick),
    entry(silencer),
    entry(BuiltinEffect::smoother),
    entry(BuiltinEffect::channelMix),
    entry(BuiltinEffect::maxMatch),
    entry(BuiltinEffect::pan),
    entry(BuiltinEffect::removeVocals),
    entry(volume),
    entry(fadeOut),
    entry(fadeIn),
    entry(maximize),
    entry(BuiltinEffect::match),
    entry(BuiltinEffect::volumeShape),
} };

struct Maker {
    const char* name;
    Ofx::Effect* (*make)();
};

const Maker makers[] = {
    { invert.name, []() -> Ofx::Effect* { return new InvertEffect; } },
    { reverse.name, []() -> Ofx::Effect* { return new ReverseEffect; } },
    { volume.name, []() -> Ofx::Effect* { return new VolumeEffect; } },
    { fadeOut.name, []() -> Ofx::Effect* { return new FadeOutEffect; } },
    { fadeIn.name, []() -> Ofx::Effect* { return new FadeEffect; } },
    { echo.name, []() -> Ofx::Effect* { return new EchoEffect; } },
    { reverb.name, []() -> Ofx::Effect* { return new ReverbEffect; } },
    { band.name, []() -> Ofx::Effect* { return new BandEffect; } },
    { equalizer.name, []() -> Ofx::Effect* { return new EqualizerEffect; } },
    { pass.name, []() -> Ofx::Effect* { return new PassEffect; } },
    { parametricEq.name, []() -> Ofx::Effect* { return new ParametricEQEffect; } },
    { dynamics.name, []() -> Ofx::Effect* { return new DynamicsEffect; } },
    { expander.name, []() -> Ofx::Effect* { return new ExpanderEffect; } },
    { maximize.name, []() -> Ofx::Effect* { return new MaximizeEffect; } },
    { silencer.name, []() -> Ofx::Effect* { return new SilencerEffect; } },
    { declick.name, []() -> Ofx::Effect* { return new DeclickEffect; } },
    { pitch.name, []() -> Ofx::Effect* { return new PitchEffect; } },
    { timeWarp.name, []() -> Ofx::Effect* { return new TimeWarpEffect; } },
    { noiseReduction.name, []() -> Ofx::Effect* { return new NoiseReductionEffect; } },
    { BuiltinEffect::offset.name, []() -> Ofx::Effect* { return new OffsetEffect; } },
    { BuiltinEffect::channelMix.name, []() -> Ofx::Effect* { return new ChannelMixEffect; } },
    { BuiltinEffect::pan.name, []() -> Ofx::Effect* { return new PanEffect; } },
    { BuiltinEffect::volumeShape.name, []() -> Ofx::Effect* { return new VolumeShapeEffect; } },
    { BuiltinEffect::smoother.name, []() -> Ofx::Effect* { return new SmootherEffect; } },
    { BuiltinEffect::removeVocals.name, []() -> Ofx::Effect* { return new RemoveVocalsEffect; } },
    { BuiltinEffect::interpolate.name, []() -> Ofx::Effect* { return new InterpolateEffect; } },
    { BuiltinEffect::flanger.name, []() -> Ofx::Effect* { return new FlangerEffect; } },
    { BuiltinEffect::mechanize.name, []() -> Ofx::Effect* { return new MechanizeEffect; } },
    { BuiltinEffect::maxMatch.name, []() -> Ofx::Effect* { return new MaxMatchEffect; } },
    { BuiltinEffect::match.name, []() -> Ofx::Effect* { return new MatchEffect; } },
    { BuiltinEffect::doppler.name, []() -> Ofx::Effect* { return new DopplerEffect; } },
    { BuiltinEffect::autoTrim.name, []() -> Ofx::Effect* { return new AutoTrimEffect; } },
};

Ofx::Effect* create(const char* displayName)
{
    return createBuiltinEffect(displayName);
}

} // namespace

const Ofx::Interface& builtinEffectInterface()
{
    static const Ofx::Interface table{1.0f, static_cast<int32_t>(entries.size()), entries.data(), create, nullptr};
    return table;
}

Ofx::Effect* createBuiltinEffect(const char* displayName)
{
    if (!displayName)
        return nullptr;
    for (const Maker& maker : makers)
        if (std::strcmp(maker.name, displayName) == 0)
            return maker.make();
    return nullptr;
}

bool builtinEffectAvailable(const char* displayName)
{
    for (const Maker& maker : makers)
        if (displayName && std::strcmp(maker.name, displayName) == 0)
            return true;
    return false;
}
