#include "effects/band_filter.h"
#include "effects/builtin_effects.h"
#include "effects/echo.h"
#include "effects/equalizer.h"
#include "effects/fade.h"
#include "effects/noise_reduction.h"
#include "effects/pages/echo_reverb_pages.h"
#include "effects/pages/effect_page.h"
#include "effects/pages/filter_pages.h"
#include "effects/pages/level_pages.h"
#include "effects/pages/noise_page.h"
#include "effects/pages/parametric_page.h"
#include "effects/pages/time_pages.h"
#include "effects/parametric_eq.h"
#include "effects/pass_filter.h"
#include "effects/pitch.h"
#include "effects/reverb.h"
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
