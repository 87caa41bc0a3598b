#include "effects/band_filter.h"

#include "effects/builtin_effects.h"
#include "effects/filter_channels.h"
#include "effects/filter_ranges.h"

#include <algorithm>
#include <cmath>

// The stored record: four doubles, an int32 and two bytes, packed (38 bytes).

namespace {

// The narrowest band, in hertz.
constexpr double narrowest = 20;

} // namespace

BandEffect::BandEffect()
    : ChannelEffect(BuiltinEffect::band.name, BuiltinEffect::band.flags)
{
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
        if (from + narrowest > to)
            from = to - narrowest;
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
    if (initial_ != final_) {
        const double fraction = sweepFraction(*source);
        auto along = [fraction](int64_t initial, int64_t final) {
            return static_cast<int64_t>((final - initial) * fraction + initial);
        };
        const Edges now { along(initial_.from, final_.from), along(initial_.to, final_.to) };
        if (now != designed_)
            designLocked(now);
    }
    filterChannels(cascade_, buffer, got, channelCount, processLeft_, processRight_);
    return got;
}

bool BandEffect::WriteConfig(Obase::ConfigWrite& stream)
{
    const Settings s = settings();
    if (!stream.writeData(&s.initialFrom, 8) || !stream.writeData(&s.initialTo, 8) || !stream.writeData(&s.finalFrom, 8)
        || !stream.writeData(&s.finalTo, 8) || !stream.writeData(&s.steepness, 4) || !stream.writeData(&s.bandPass, 1)
        || !stream.writeData(&s.dynamic, 1))
        throw Obase::ConfigException();
    return true;
}

bool BandEffect::ReadConfig(Obase::ConfigRead& stream)
{
    Settings s;
    if (!stream.readData(&s.initialFrom, 8) || !stream.readData(&s.initialTo, 8) || !stream.readData(&s.finalFrom, 8)
        || !stream.readData(&s.finalTo, 8) || !stream.readData(&s.steepness, 4) || !stream.readData(&s.bandPass, 1)
        || !stream.readData(&s.dynamic, 1))
        return false;
    double* edges[] = { &s.initialFrom, &s.initialTo, &s.finalFrom, &s.finalTo };
    for (double* edge : edges) {
        if (!std::isfinite(*edge))
            return false;
        // A stored block is outside input: held to what the page can set.
        *edge = std::clamp(*edge, FilterRange::lowestHz, FilterRange::highestHz);
    }
    s.steepness = std::clamp(s.steepness, FilterRange::leastSteepness, FilterRange::mostSteepness);
    s.bandPass = s.bandPass != 0;
    s.dynamic = s.dynamic != 0;
    setSettings(s);
    return true;
}
