/*
 * Chooses the settings form for each of the editor's own effects. The pageChoices table pairs an
 * effect descriptor with a function that builds the form, the page flags and a help key.
 * makeBuiltinPage finds the effect's descriptor in that table by pointer and wraps the new form in
 * an EffectPage, whose constructor fills it from the effect. effectPage installs that maker on
 * editor effects, then asks the effect itself for its page, which is all a plug-in's effect gets.
 */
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
#include "effects/level_match.h"
#include "effects/loudness.h"
#include "effects/maximize.h"
#include "effects/mechanize.h"
#include "effects/noise_reduction.h"
#include "effects/offset.h"
#include "effects/pages/channel_mix_page.h"
#include "effects/pages/dynamics_pages.h"
#include "effects/pages/echo_reverb_pages.h"
#include "effects/pages/effect_page.h"
#include "effects/pages/filter_pages.h"
#include "effects/pages/flanger_page.h"
#include "effects/pages/level_pages.h"
#include "effects/pages/loudness_page.h"
#include "effects/pages/mechanize_page.h"
#include "effects/pages/noise_page.h"
#include "effects/pages/offset_page.h"
#include "effects/pages/parametric_page.h"
#include "effects/pages/remove_vocals_page.h"
#include "effects/pages/shape_effect_pages.h"
#include "effects/pages/shape_page.h"
#include "effects/pages/smoother_page.h"
#include "effects/pages/time_pages.h"
#include "effects/pages/volume_match_page.h"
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

#include <memory>
#include <type_traits>

namespace {

// The form of a page over its own effect class; the table below pairs each
// with the descriptor the effect was made from, so the cast is sound.
template <typename Form, typename Effect> EffectPageForm* pageFor(EditorEffect& effect)
{
    auto& own = static_cast<Effect&>(effect);
    // Chosen at compile time: a form that can be built from an effect reference gets one, any
    // other gets the effect's address. Only the chosen branch is compiled.
    if constexpr (std::is_constructible_v<Form, Effect&>)
        return new Form(own);
    else
        return new Form(&own);
}

// One table row; the descriptor pointer is its key.
struct PageChoice {
    const EffectDescriptor* effect;
    // Returns a new form, which the EffectPage then owns.
    EffectPageForm* (*makeForm)(EditorEffect& effect);
    int flags; // Obase::PageFlags
    // Every row gives a key, so each page built here also carries PageHasHelp.
    const char* helpKey;
};

// The curve pages may be resized, and Apply is offered while a preview plays.
constexpr int curvePage = Obase::PageCanApply | Obase::PageResizable;

// Rows are compared by descriptor address, and the first match wins. Fade in and fade out share
// FadePage and FadeEffect and differ only in their descriptor and help key.
const PageChoice pageChoices[] = {
    { &volumeDescriptor, pageFor<VolumePage, VolumeEffect>, 0, "effect_volume" },
    { &fadeInDescriptor, pageFor<FadePage, FadeEffect>, 0, "effect_fadein" },
    { &fadeOutDescriptor, pageFor<FadePage, FadeEffect>, 0, "effect_fadeout" },
    { &echoDescriptor, pageFor<EchoPage, EchoEffect>, 0, "effect_echo" },
    { &reverbDescriptor, pageFor<ReverbPage, ReverbEffect>, 0, "effect_reverb" },
    { &equalizerDescriptor, pageFor<EqualizerPage, EqualizerEffect>, 0, "effect_equalizer" },
    { &passDescriptor, pageFor<PassPage, PassEffect>, 0, "effect_pass" },
    { &bandDescriptor, pageFor<BandPage, BandEffect>, 0, "effect_band" },
    { &parametricEqDescriptor, pageFor<ParametricPage, ParametricEQEffect>, Obase::PageResizable,
        "effect_parametriceq" },
    { &dynamicsDescriptor, pageFor<ShapePage, DynamicsEffect>, Obase::PageResizable, "effect_dynamics" },
    { &expanderDescriptor, pageFor<ExpanderPage, ExpanderEffect>, 0, "effect_expander" },
    { &maximizeDescriptor, pageFor<MaximizePage, MaximizeEffect>, 0, "effect_maximize" },
    { &loudnessDescriptor, pageFor<LoudnessPage, LoudnessEffect>, 0, "effect_loudness" },
    { &silencerDescriptor, pageFor<SilenceReductionPage, SilencerEffect>, 0, "effect_silencereduction" },
    { &declickDescriptor, pageFor<PopClickPage, DeclickEffect>, 0, "effect_popclick" },
    { &offsetDescriptor, pageFor<OffsetPage, OffsetEffect>, 0, "effect_offset" },
    { &channelMixDescriptor, pageFor<ChannelMixPage, ChannelMixEffect>, 0, "effect_channelmix" },
    { &smootherDescriptor, pageFor<SmootherPage, SmootherEffect>, 0, "effect_smoother" },
    { &removeVocalsDescriptor, pageFor<RemoveVocalsPage, RemoveVocalsEffect>, 0, "effect_reducevocals" },
    { &flangerDescriptor, pageFor<FlangerPage, FlangerEffect>, 0, "effect_flanger" },
    { &mechanizeDescriptor, pageFor<MechanizePage, MechanizeEffect>, 0, "effect_mechanize" },
    { &matchDescriptor, pageFor<VolumeMatchPage, MatchEffect>, 0, "effect_match" },
    { &panDescriptor, pageFor<PanPage, PanEffect>, curvePage, "effect_pan" },
    { &volumeShapeDescriptor, pageFor<VolumeShapePage, VolumeShapeEffect>, curvePage, "effect_volumeshape" },
    { &dopplerDescriptor, pageFor<DopplerPage, DopplerEffect>, curvePage, "effect_doppler" },
    { &pitchDescriptor, pageFor<PitchPage, PitchEffect>, 0, "effect_pitch" },
    { &timeWarpDescriptor, pageFor<TimeWarpPage, TimeWarpEffect>, 0, "effect_timewarp" },
    { &noiseReductionDescriptor, pageFor<NoiseReductionPage, NoiseReductionEffect>, Obase::PageResizable,
        "effect_noisereduction" },
};

std::unique_ptr<Obase::Page> makeBuiltinPage(EditorEffect& effect)
{
    // A linear search over the table. The form is created only once a row matches, and EffectPage
    // takes it over and calls showSettings on it at once.
    for (const PageChoice& choice : pageChoices)
        if (effect.descriptor() == choice.effect)
            return std::make_unique<EffectPage>(effect, choice.makeForm(effect), choice.flags, choice.helpKey);
    // A descriptor with no row gets no built-in page.
    return nullptr;
}

} // namespace

Obase::Page* effectPage(Ofx::Effect& effect)
{
    // Only the editor's own effects take the built-in maker; other effects keep their own page
    // creation.
    if (auto* own = dynamic_cast<EditorEffect*>(&effect))
        own->setPageMaker(makeBuiltinPage);
    // The page returned is whatever CreatePage produces for this effect.
    return effect.CreatePage();
}
