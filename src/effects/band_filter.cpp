/*
 * Runs a Butterworth band-pass or band-stop cascade over the processed channels, with band edges
 * that may move linearly from an initial to a final range across the selection. applyLocked turns
 * the settings into quantised edges and designs for the initial range. When the two ranges differ,
 * read computes the current edges from the source's sweep fraction and redesigns only when their
 * quantised value changes. lock_ guards settings, edges and cascade together, so a settings change
 * never meets a half-done design or filter pass.
 */
#include "effects/band_filter.h"

#include "effects/filter_channels.h"
#include "effects/filter_ranges.h"
#include "effects/settings_block.h"

#include <algorithm>
#include <cmath>

namespace {

using Settings = BandEffect::Settings;

// Edges in Hz; the effect keeps them below half the rate.
constexpr SettingsField bandFields[] = {
    numberField<&Settings::initialFrom>("initialFrom", FilterRange::lowestHz, FilterRange::highestHz, "250", "Hz"),
    numberField<&Settings::initialTo>("initialTo", FilterRange::lowestHz, FilterRange::highestHz, "500", "Hz"),
    numberField<&Settings::finalFrom>("finalFrom", FilterRange::lowestHz, FilterRange::highestHz, "250", "Hz"),
    numberField<&Settings::finalTo>("finalTo", FilterRange::lowestHz, FilterRange::highestHz, "500", "Hz"),
    numberField<&Settings::steepness>(
        "steepness", FilterRange::leastSteepness, FilterRange::mostSteepness, "5", "sections"),
    switchField<&Settings::bandPass>("bandPass", "1"),
    switchField<&Settings::dynamic>("dynamic", "0"),
};

// The narrowest band, in hertz.
constexpr double narrowest = 20;

} // namespace

constexpr EffectDescriptor bandDescriptor { "Фильтр частот", Ofx::HasSettings, 1010, bandFields,
    []() -> Ofx::Effect* { return new BandEffect; } };

BandEffect::BandEffect()
    : ChannelEffect(bandDescriptor)
{
    // The edges depend on sampleRate, so link designs again once a source is linked.
    std::lock_guard hold(lock_);
    applyLocked();
}

bool BandEffect::link(Ofx::Transform* from)
{
    if (!ChannelEffect::link(from))
        return false;
    std::lock_guard hold(lock_);
    applyLocked();
    return true;
}

void BandEffect::reset()
{
    {
        std::lock_guard hold(lock_);
        cascade_.clear();
    }
    ChannelEffect::reset();
}

void BandEffect::applyLocked()
{
    const int nyquist = sampleRate / 2;
    auto edges = [nyquist](double from, double to) {
        to = std::min<double>(to, nyquist);
        // A band that is too narrow is widened downward: 495 to 500 Hz becomes 480 to 500 Hz.
        if (from + narrowest > to)
            from = to - narrowest;
        // Nyquist is an integer, so 44100 Hz gives 22050; 250 Hz becomes 250 * 100000 / 22050 +
        // 0.5, truncated to 1134, and 500 Hz becomes 2268.
        auto quantise = [nyquist](double hz) { return static_cast<int64_t>(hz * 100000 / nyquist + 0.5); };
        return Edges { quantise(from), quantise(to) };
    };
    cascade_.clear();
    initial_ = edges(settings_.initialFrom, settings_.initialTo);
    // A static filter keeps its initial range to the end.
    final_ = settings_.dynamic ? edges(settings_.finalFrom, settings_.finalTo) : initial_;
    designLocked(initial_);
}

void BandEffect::designLocked(Edges edges)
{
    // An edge at or below 0 Hz, or a band of no width, would divide nothing
    // by nothing.
    const int64_t from = std::clamp<int64_t>(edges.from, 1, 99998);
    const int64_t to = std::clamp<int64_t>(edges.to, from + 1, 99999);
    // The design takes the edges as fractions of the Nyquist frequency and uses twice the
    // steepness as its order.
    cascade_.design(Butterworth::bandDesign(2 * settings_.steepness, from * 1e-5, to * 1e-5, settings_.bandPass != 0));
    designed_ = edges;
    ++designs_;
}

BandEffect::Settings BandEffect::settings() const
{
    std::lock_guard hold(lock_);
    return settings_;
}

BandEffect::Edges BandEffect::designedEdges() const
{
    std::lock_guard hold(lock_);
    return designed_;
}

int BandEffect::designs() const
{
    std::lock_guard hold(lock_);
    return designs_;
}

void BandEffect::setSettings(const Settings& settings)
{
    std::lock_guard hold(lock_);
    settings_ = settings;
    applyLocked();
}

int32_t BandEffect::read(float* buffer, int32_t count)
{
    const int32_t got = source->read(buffer, count);
    if (got <= 0)
        return got;
    std::lock_guard hold(lock_);
    // Edges are interpolated by the sweep fraction and truncated: at 0.5, edges of 1134 to 2268
    // sweeping toward 2268 to 4535 give 1701 to 3401.
    if (initial_ != final_) {
        const double fraction = sweepFraction(*source);
        auto along = [fraction](int64_t initial, int64_t final) {
            return static_cast<int64_t>((final - initial) * fraction + initial);
        };
        const Edges now { along(initial_.from, final_.from), along(initial_.to, final_.to) };
        // Redesigning only when a quantised edge changes limits designs to steps of 1e-5 of the
        // Nyquist frequency.
        if (now != designed_)
            designLocked(now);
    }
    // Filtering while holding the lock keeps setSettings from replacing the cascade in the middle
    // of a block.
    filterChannels(cascade_, buffer, got, channelCount, processLeft_, processRight_);
    return got;
}

bool BandEffect::WriteConfig(Obase::ConfigWrite& stream)
{
    writeSettings(bandDescriptor, settings(), stream);
    return true;
}

bool BandEffect::ReadConfig(Obase::ConfigRead& stream)
{
    // A stored block is outside input: held to what the page can set.
    Settings read;
    // A block that readHeldSettings rejects leaves the current settings untouched.
    if (!readHeldSettings(bandDescriptor, stream, read, ShortBlock::Refused))
        return false;
    setSettings(read);
    return true;
}
