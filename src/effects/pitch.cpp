/*
 * Changes pitch by handing the sound to an inner transform chosen from the settings. When the
 * length is kept it is a vocoder; otherwise it is a resampler whose rate ratio sets both the pitch
 * and the length. The settings live in a locked holder, and each setSettings call rebuilds the
 * inner transform. Stored blocks are held to the class's ranges.
 */
#include "effects/pitch.h"

#include "effects/settings_block.h"
#include "effects/time_transforms.h"
#include "pipeline/rate_conversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using Settings = PitchEffect::Settings;

constexpr SettingsField pitchFields[] = {
    numberField<&Settings::factor>("factor", PitchEffect::lowestFactor, PitchEffect::highestFactor, "1", "factor"),
    numberField<&Settings::fftBits>("fftBits", PitchEffect::fewestBits, PitchEffect::mostBits, "11", "bits"),
    numberField<&Settings::overlapPercent>(
        "overlapPercent", PitchEffect::leastOverlap, PitchEffect::mostOverlap, "88", "%"),
    switchField<&Settings::preserveLength>("preserveLength", "0"),
    switchField<&Settings::bySemitone>("bySemitone", "0"),
};

} // namespace

constexpr EffectDescriptor pitchDescriptor { "Тон", Ofx::HasSettings | Ofx::ChangesLength, 1200, pitchFields,
    []() -> Ofx::Effect* { return new PitchEffect; } };

PitchEffect::PitchEffect()
    : InnerTransformEffect(pitchDescriptor)
{
}

void PitchEffect::setSettings(const Settings& settings)
{
    settings_.set(settings);
    rebuild();
}

bool PitchEffect::held(Settings& settings)
{
    return holdSettings(pitchDescriptor.settings, &settings);
}

double PitchEffect::factorOf(int semitones, int cents)
{
    // Example: 7 semitones and 0 cents give 2^(7/12) ≈ 1.4983, and 12 semitones give 2.0.
    return std::exp2((semitones + cents / 100.0) / 12.0);
}

void PitchEffect::semitonesOf(double factor, int& semitones, int& cents)
{
    // Nudged away from zero, so that a factor a rounding below a whole
    // semitone still shows it.
    double s = 12.0 * std::log2(factor);
    // Example: 2^(7/12) may come back as s = 6.9999999, which the nudge lifts so that it truncates
    // to 7 semitones and 0 cents. An s of -3.5 becomes -3.5001, giving -3 semitones and -50 cents.
    s += s < 0 ? -0.0001 : 0.0001;
    semitones = static_cast<int>(std::trunc(s));
    cents = static_cast<int>(std::trunc((s - semitones) * 100.0));
}

std::unique_ptr<Ofx::Transform> PitchEffect::makeInner()
{
    const Settings s = settings();
    if (s.preserveLength)
        return std::make_unique<TransformVocoder>(1.0, s.fftBits, s.overlapPercent, s.factor);
    // Taken at the source's rate, frames made for rate / factor sound
    // factor times higher and last 1 / factor as long.
    const int32_t rate = sampleRate;
    // Example: at 44100 Hz, a factor of 2 gives a target rate of 22050.
    return std::make_unique<TransformResample>(rate, static_cast<int32_t>(rate / s.factor));
}

bool PitchEffect::WriteConfig(Obase::ConfigWrite& stream)
{
    writeSettings(pitchDescriptor, settings(), stream);
    return true;
}

bool PitchEffect::ReadConfig(Obase::ConfigRead& stream)
{
    Settings read;
    // Unlike the pass filter and the reverb, this effect reads its block with ShortBlock::Refused.
    if (!readHeldSettings(pitchDescriptor, stream, read, ShortBlock::Refused))
        return false;
    setSettings(read);
    return true;
}
