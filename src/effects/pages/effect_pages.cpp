#include "effects/band_filter.h"
#include "effects/builtin_effects.h"
#include "effects/channel_mix.h"
#include "effects/declick.h"
#include "effects/doppler.h"
#include "effects/dynamics.h"
#include "effects/echo.h"
#include "effects/equalizer.h"
#include "effects/expander.h"
#include "effects/fade.h"
#include "effects/flanger.h"
#include "effects/level_match.h"
#include "effects/maximize.h"
#include "effects/mechanize.h"
#include "effects/noise_reduction.h"
#include "effects/offset.h"
#include "effects/pages/dynamics_pages.h"
#include "effects/pages/echo_reverb_pages.h"
#include "effects/pages/effect_page.h"
#include "effects/pages/filter_pages.h"
#include "effects/pages/level_pages.h"
#include "effects/pages/noise_page.h"
#include "effects/pages/other_pages.h"
#include "effects/pages/parametric_page.h"
#include "effects/pages/shape_effect_pages.h"
#include "effects/pages/shape_page.h"
#include "effects/pages/time_pages.h"
#include "effects/parametric_eq.h"
#include "effects/pass_filter.h"
#include "effects/pitch.h"
#include "effects/remove_vocals.h"
#include "effects/reverb.h"
#include "effects/shape_effects.h"
#include "effects/silencer.h"
#include "effects/smoother.h"
#include "effects/time_warp.h"
#include "effects/volume.h"

#include <cstring>
#include <memory>

namespace {

std::unique_ptr<Obase::Page> makeBuiltinPage(EditorEffect& effect)
{
    const char* name = effect.Name();
    if (std::strcmp(name, BuiltinEffect::volume.name) == 0)
        return std::make_unique<EffectPage>(
            effect, new VolumePage(&static_cast<VolumeEffect&>(effect)), 0, "effect_volume");
    if (std::strcmp(name, BuiltinEffect::fadeIn.name) == 0)
        return std::make_unique<EffectPage>(
            effect, new FadePage(static_cast<FadeEffect&>(effect)), 0, "effect_fadein");
    if (std::strcmp(name, BuiltinEffect::fadeOut.name) == 0)
        return std::make_unique<EffectPage>(
            effect, new FadePage(static_cast<FadeEffect&>(effect)), 0, "effect_fadeout");
    if (std::strcmp(name, BuiltinEffect::echo.name) == 0)
        return std::make_unique<EffectPage>(effect, new EchoPage(static_cast<EchoEffect&>(effect)), 0, "effect_echo");
    if (std::strcmp(name, BuiltinEffect::reverb.name) == 0)
        return std::make_unique<EffectPage>(
            effect, new ReverbPage(static_cast<ReverbEffect&>(effect)), 0, "effect_reverb");
    if (std::strcmp(name, BuiltinEffect::equalizer.name) == 0)
        return std::make_unique<EffectPage>(
            effect, new EqualizerPage(static_cast<EqualizerEffect&>(effect)), 0, "effect_equalizer");
    if (std::strcmp(name, BuiltinEffect::pass.name) == 0)
        return std::make_unique<EffectPage>(effect, new PassPage(static_cast<PassEffect&>(effect)), 0, "effect_pass");
    if (std::strcmp(name, BuiltinEffect::band.name) == 0)
        return std::make_unique<EffectPage>(effect, new BandPage(static_cast<BandEffect&>(effect)), 0, "effect_band");
    if (std::strcmp(name, BuiltinEffect::parametricEq.name) == 0)
        return std::make_unique<EffectPage>(effect, new ParametricPage(static_cast<ParametricEQEffect&>(effect)),
            Obase::PageResizable, "effect_parametriceq");
    if (std::strcmp(name, BuiltinEffect::dynamics.name) == 0)
        return std::make_unique<EffectPage>(
            effect, new ShapePage(static_cast<DynamicsEffect&>(effect)), Obase::PageResizable, "effect_dynamics");
    if (std::strcmp(name, BuiltinEffect::expander.name) == 0)
        return std::make_unique<EffectPage>(
            effect, new ExpanderPage(static_cast<ExpanderEffect&>(effect)), 0, "effect_expander");
    if (std::strcmp(name, BuiltinEffect::maximize.name) == 0)
        return std::make_unique<EffectPage>(
            effect, new MaximizePage(static_cast<MaximizeEffect&>(effect)), 0, "effect_maximize");
    if (std::strcmp(name, BuiltinEffect::silencer.name) == 0)
        return std::make_unique<EffectPage>(
            effect, new SilenceReductionPage(static_cast<SilencerEffect&>(effect)), 0, "effect_silencereduction");
    if (std::strcmp(name, BuiltinEffect::declick.name) == 0)
        return std::make_unique<EffectPage>(
            effect, new PopClickPage(static_cast<DeclickEffect&>(effect)), 0, "effect_popclick");
    if (std::strcmp(name, BuiltinEffect::offset.name) == 0)
        return std::make_unique<EffectPage>(
            effect, new OffsetPage(static_cast<OffsetEffect&>(effect)), 0, "effect_offset");
    if (std::strcmp(name, BuiltinEffect::channelMix.name) == 0)
        return std::make_unique<EffectPage>(
            effect, new ChannelMixPage(static_cast<ChannelMixEffect&>(effect)), 0, "effect_channelmix");
    if (std::strcmp(name, BuiltinEffect::smoother.name) == 0)
        return std::make_unique<EffectPage>(
            effect, new SmootherPage(static_cast<SmootherEffect&>(effect)), 0, "effect_smoother");
    if (std::strcmp(name, BuiltinEffect::removeVocals.name) == 0)
        return std::make_unique<EffectPage>(
            effect, new RemoveVocalsPage(static_cast<RemoveVocalsEffect&>(effect)), 0, "effect_reducevocals");
    if (std::strcmp(name, BuiltinEffect::flanger.name) == 0)
        return std::make_unique<EffectPage>(
            effect, new FlangerPage(static_cast<FlangerEffect&>(effect)), 0, "effect_flanger");
    if (std::strcmp(name, BuiltinEffect::mechanize.name) == 0)
        return std::make_unique<EffectPage>(
            effect, new MechanizePage(static_cast<MechanizeEffect&>(effect)), 0, "effect_mechanize");
    if (std::strcmp(name, BuiltinEffect::match.name) == 0)
        return std::make_unique<EffectPage>(
            effect, new VolumeMatchPage(static_cast<MatchEffect&>(effect)), 0, "effect_match");
    // The curve pages may be resized, and Apply is offered while a preview plays.
    constexpr int curvePage = Obase::PageCanApply | Obase::PageResizable;
    if (std::strcmp(name, BuiltinEffect::pan.name) == 0)
        return std::make_unique<EffectPage>(
            effect, new PanPage(static_cast<PanEffect&>(effect)), curvePage, "effect_pan");
    if (std::strcmp(name, BuiltinEffect::volumeShape.name) == 0)
        return std::make_unique<EffectPage>(
            effect, new VolumeShapePage(static_cast<VolumeShapeEffect&>(effect)), curvePage, "effect_volumeshape");
    if (std::strcmp(name, BuiltinEffect::doppler.name) == 0)
        return std::make_unique<EffectPage>(
            effect, new DopplerPage(static_cast<DopplerEffect&>(effect)), curvePage, "effect_doppler");
    if (std::strcmp(name, BuiltinEffect::pitch.name) == 0)
        return std::make_unique<EffectPage>(
            effect, new PitchPage(static_cast<PitchEffect&>(effect)), 0, "effect_pitch");
    if (std::strcmp(name, BuiltinEffect::timeWarp.name) == 0)
        return std::make_unique<EffectPage>(
            effect, new TimeWarpPage(static_cast<TimeWarpEffect&>(effect)), 0, "effect_timewarp");
    if (std::strcmp(name, BuiltinEffect::noiseReduction.name) == 0)
        return std::make_unique<EffectPage>(effect, new NoiseReductionPage(static_cast<NoiseReductionEffect&>(effect)),
            Obase::PageResizable, "effect_noisereduction");
    return nullptr;
}

} // namespace

void installEffectPages()
{
    EditorEffect::setPageMaker(makeBuiltinPage);
}
