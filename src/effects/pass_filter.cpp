#include "effects/pass_filter.h"

#include "effects/filter_channels.h"
#include "effects/filter_ranges.h"
#include "effects/settings_block.h"

#include <algorithm>
#include <cmath>

namespace {

using Settings = PassEffect::Settings;

// Cutoffs in Hz; the effect keeps them below half the rate.
constexpr SettingsField passFields[] = {
    numberField<&Settings::initial>("initial", FilterRange::lowestHz, FilterRange::highestHz, "1000", "Hz"),
    numberField<&Settings::final>("final", FilterRange::lowestHz, FilterRange::highestHz, "1000", "Hz"),
    numberField<&Settings::steepness>(
        "steepness", FilterRange::leastSteepness, FilterRange::mostSteepness, "5", "sections"),
    switchField<&Settings::highPass>("highPass", "0"),
};

} // namespace

constexpr EffectDescriptor passDescriptor { "Высокие/Низкие", Ofx::HasSettings, 1190, passFields,
    []() -> Ofx::Effect* { return new PassEffect; } };

PassEffect::PassEffect()
    : ChannelEffect(passDescriptor)
{
    setSettings(settings_);
}

bool PassEffect::link(Ofx::Transform* from)
{
    if (!ChannelEffect::link(from))
        return false;
    std::lock_guard hold(lock_);
    cascade_.clear();
    designLocked(quantised(settings_.initial));
    return true;
}

void PassEffect::reset()
{
    {
        std::lock_guard hold(lock_);
        cascade_.clear();
    }
    ChannelEffect::reset();
}

// Cutoffs go to the design in steps of a thousandth of a hertz, so that a
// slow sweep does not redesign on every block.
int64_t PassEffect::quantised(double hz) const
{
    const double nyquist = static_cast<double>(sampleRate / 2);
    return static_cast<int64_t>(std::min(hz, nyquist) * 1000);
}

void PassEffect::designLocked(int64_t millihertz)
{
    // Below a thousandth of a hertz the design would divide nothing by
    // nothing.
    millihertz = std::max<int64_t>(millihertz, 1);
    const double nyquist = static_cast<double>(sampleRate / 2);
    cascade_.design(
        Butterworth::passDesign(2 * settings_.steepness, millihertz * 0.001 / nyquist, settings_.highPass != 0));
    designed_ = millihertz;
    ++designs_;
}

PassEffect::Settings PassEffect::settings() const
{
    std::lock_guard hold(lock_);
    return settings_;
}

int PassEffect::designs() const
{
    std::lock_guard hold(lock_);
    return designs_;
}

void PassEffect::setSettings(const Settings& settings)
{
    std::lock_guard hold(lock_);
    const bool changed = settings.steepness != settings_.steepness || settings.highPass != settings_.highPass;
    settings_ = settings;
    if (changed)
        cascade_.clear();
    designLocked(quantised(settings_.initial));
}

int32_t PassEffect::read(float* buffer, int32_t count)
{
    const int32_t got = source->read(buffer, count);
    if (got <= 0)
        return got;
    // The page may redesign while a preview runs: the whole block is
    // filtered under the lock, with one design.
    std::lock_guard hold(lock_);
    const int64_t initial = quantised(settings_.initial);
    const int64_t final = quantised(settings_.final);
    if (initial != final) {
        const double fraction = sweepFraction(*source);
        const double initialHz = std::min<double>(settings_.initial, sampleRate / 2);
        const double finalHz = std::min<double>(settings_.final, sampleRate / 2);
        const auto now = static_cast<int64_t>((initialHz + (finalHz - initialHz) * fraction) * 1000);
        if (now != designed_)
            designLocked(now);
    }
    filterChannels(cascade_, buffer, got, channelCount, processLeft_, processRight_);
    return got;
}

bool PassEffect::WriteConfig(Obase::ConfigWrite& stream)
{
    writeSettings(passDescriptor, settings(), stream);
    return true;
}

bool PassEffect::ReadConfig(Obase::ConfigRead& stream)
{
    // A stored block is outside input: held to what the page can set.
    Settings read;
    if (!readHeldSettings(passDescriptor, stream, read, ShortBlock::Raised))
        return false;
    setSettings(read);
    return true;
}
