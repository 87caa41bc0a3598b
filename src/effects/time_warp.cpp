/*
 * Builds the time-warp effect. A field table describes the settings and drives how they are read,
 * written and held to the page's ranges. Each change of settings remakes an inner transform:
 * speedOf turns the stored value into a speed factor, taken directly or as the selection's length
 * over a target length, and makeInner uses that speed for a rate change, a similarity overlap-add
 * or a phase vocoder. ReadConfig accepts a current block or an earlier one without bySpeed,
 * refuses target lengths that do not fit the linked selection, then holds and applies what it
 * read.
 */
#include "effects/time_warp.h"

#include "effects/settings_block.h"
#include "effects/time_transforms.h"
#include "pipeline/rate_conversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using Settings = TimeWarpEffect::Settings;
using Warp = TimeWarpEffect;

// The value is a length in seconds, or a speed factor while bySpeed (field
// 7) is set. Earlier blocks lack bySpeed, the last field, and always meant a
// speed.
constexpr int bySpeedField = 7;
constexpr SettingsField timeWarpFields[] = {
    numberField<&Settings::algorithm>("algorithm", Warp::Rate, Warp::Vocoder, "0"),
    switchedField<&Settings::value>("value", Warp::shortestLength, Warp::longestLength, "1", bySpeedField,
        Warp::slowest, Warp::fastest, "s or factor"),
    numberField<&Settings::windowSize>("windowSize", Warp::smallestWindow, Warp::largestWindow, "0.03", "s"),
    numberField<&Settings::searchRange>("searchRange", Warp::smallestSearch, Warp::largestSearch, "0.005", "s"),
    numberField<&Settings::fftBits>("fftBits", Warp::fewestBits, Warp::mostBits, "11", "bits"),
    numberField<&Settings::overlapPercent>("overlapPercent", Warp::leastOverlap, Warp::mostOverlap, "88", "%"),
    switchField<&Settings::synthesis>("synthesis", "0"),
    switchField<&Settings::bySpeed>("bySpeed", "1"),
};
// Keeps bySpeedField on the bySpeed entry, so first(bySpeedField) below takes exactly the fields
// that come before it.
static_assert(std::string_view(timeWarpFields[bySpeedField].name) == "bySpeed");
// The earlier record has the same name and only the first seven fields, so a block written before
// bySpeed existed can still be read.
constexpr SettingsFields earlierTimeWarpRecord { "Продолжительность", std::span(timeWarpFields).first(bySpeedField) };

} // namespace

constexpr EffectDescriptor timeWarpDescriptor { "Продолжительность", Ofx::HasSettings | Ofx::ChangesLength, 1270,
    timeWarpFields, []() -> Ofx::Effect* { return new TimeWarpEffect; } };

TimeWarpEffect::TimeWarpEffect()
    : InnerTransformEffect(timeWarpDescriptor)
{
}

void TimeWarpEffect::setSettings(const Settings& settings)
{
    // The settings are stored before rebuild(), so makeInner, which reads them back through
    // settings(), sees the new ones.
    settings_.set(settings);
    rebuild();
}

bool TimeWarpEffect::held(Settings& settings)
{
    return holdSettings(timeWarpDescriptor.settings, &settings);
}

double TimeWarpEffect::selectionLength()
{
    // The difference is clamped at 0, so an end before the start gives 0, as a missing source
    // does.
    return source ? std::max(0.0, source->endTime() - source->startTime()) : 0.0;
}

double TimeWarpEffect::speedOf(const Settings& s, double selectionLength)
{
    if (s.bySpeed)
        return std::clamp(s.value, slowest, fastest);
    // The negated comparisons also catch NaN, so an unusable length or value plays at unchanged
    // speed.
    if (!(selectionLength > 0) || !(s.value > 0))
        return 1.0;
    // A target shorter than a quarter of the selection plays four times as
    // fast; one longer than four times it plays at a quarter of the speed.
    if (s.value < selectionLength * slowest)
        return fastest;
    if (s.value > selectionLength * fastest)
        return slowest;
    // For example, a 10 s selection with a 5 s target gives speed 2; a 2 s target (below 2.5)
    // gives 4, and a 50 s target (above 40) gives 0.25.
    return selectionLength / s.value;
}

std::unique_ptr<Ofx::Transform> TimeWarpEffect::makeInner()
{
    const Settings s = settings();
    const double speed = speedOf(s, selectionLength());
    switch (s.algorithm) {
    case Similarity:
        return std::make_unique<TransformSimilarity>(speed, s.searchRange, s.windowSize, sampleRate);
    case Vocoder:
        // The synthesis switch becomes a pitch factor of 1, resynthesis by oscillators at
        // unchanged frequency, or 0, no oscillators.
        return std::make_unique<TransformVocoder>(speed, s.fftBits, s.overlapPercent, s.synthesis ? 1.0 : 0.0);
    default:
        // Rate and any unknown algorithm number fall back to resampling, so the pitch follows the
        // speed.
        return std::make_unique<TransformResamplePrecision>(sampleRate, speed);
    }
}

bool TimeWarpEffect::WriteConfig(Obase::ConfigWrite& stream)
{
    writeSettings(timeWarpDescriptor, settings(), stream);
    return true;
}

bool TimeWarpEffect::ReadConfig(Obase::ConfigRead& stream)
{
    Settings read;
    switch (readSettingsBlock(timeWarpDescriptor.settings, stream, &read)) {
    case BlockRead::Read:
        break;
    case BlockRead::Refused:
        return false;
    case BlockRead::Short:
        if (readSettingsBlock(earlierTimeWarpRecord, stream, &read) != BlockRead::Read)
            return false;
        // Blocks without the bySpeed field always held a speed factor.
        read.bySpeed = 1;
        break;
    }
    if (!read.bySpeed) {
        // A target length is only good for a selection it is 0.25 to 4
        // times as long as.
        const double length = selectionLength();
        // With no linked selection (length 0) only a positive value is required; with an 8 s
        // selection, targets from 2 to 32 s pass.
        if (!(read.value > 0) || (length > 0 && (read.value < length * slowest || read.value > length * fastest)))
            return false;
    }
    // Values are clamped into the page's ranges; a value that is no number refuses the whole
    // block.
    if (!held(read))
        return false;
    setSettings(read);
    return true;
}
