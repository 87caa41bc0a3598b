/*
 * Applies a chain of peaking filters to each selected channel, one filter for each band whose gain
 * is not near zero. The bands, the designed cascade and the spectrum helper share one lock. Every
 * change to the bands or to the source's rate goes through designLocked, which turns the bands
 * into sections normalised to half the rate. read runs those sections on each block, responseDb
 * evaluates them for a curve, and spectrum filters a short excerpt with a fresh copy of them. A
 * stored block is a band count followed by that many band blocks, each held to the page's ranges.
 */
#include "effects/parametric_eq.h"

#include "dsp/fourier.h"
#include "effects/filter_channels.h"
#include "effects/filter_ranges.h"
#include "effects/settings_block.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace {

using Settings = ParametricEQEffect::Settings;
using Band = ParametricEQEffect::Band;

// An int32 band count, then the bands; the field's range is the gain's.
constexpr SettingsField parametricFields[] = {
    bandsField<&Settings::bands>("bands", FilterRange::parametricLowestDb, FilterRange::parametricHighestDb,
        "0:1000:20"),
};
// A band as stored: the gain, the centre and the width, held to the page's
// ranges.
constexpr SettingsField bandFields[] = {
    numberField<&Band::gain>("gain", FilterRange::parametricLowestDb, FilterRange::parametricHighestDb, "0", "dB"),
    numberField<&Band::centre>("centre", FilterRange::centreLowestHz, FilterRange::centreHighestHz, "1000", "Hz"),
    numberField<&Band::width>("width", FilterRange::widthLowestHz, FilterRange::widthHighestHz, "20", "Hz"),
};
// One band's fields as a block of its own, so that ReadConfig can read and hold the bands one at a
// time after the count.
constexpr SettingsFields storedBand { "ПМ Эквалайзер", bandFields };

} // namespace

constexpr EffectDescriptor parametricEqDescriptor { "ПМ Эквалайзер", Ofx::HasSettings, 1180, parametricFields,
    []() -> Ofx::Effect* { return new ParametricEQEffect; } };

ParametricEQEffect::ParametricEQEffect()
    : ChannelEffect(parametricEqDescriptor)
    , bands_ { Band {} }
{
    // The single default band has 0 dB gain, so this design yields no section and read leaves the
    // sound as it is until bands with gain are set.
    designLocked();
}

ParametricEQEffect::~ParametricEQEffect() = default;

bool ParametricEQEffect::link(Ofx::Transform* from)
{
    if (!ChannelEffect::link(from))
        return false;
    std::lock_guard hold(lock_);
    // Sections are normalised to half the rate, so a new source's rate needs a new design before
    // the first block is read.
    designLocked();
    cascade_.clear();
    return true;
}

void ParametricEQEffect::reset()
{
    std::lock_guard hold(lock_);
    ChannelEffect::reset();
    cascade_.clear();
}

bool ParametricEQEffect::seek(double seconds)
{
    std::lock_guard hold(lock_);
    return source && source->seek(seconds);
}

void ParametricEQEffect::designLocked()
{
    const double nyquist = sampleRate / 2;
    std::vector<Butterworth::Biquad> sections;
    for (const Band& band : bands_) {
        // Skips bands at half the rate or with almost no gain. At 44100 Hz, a centre of 22040 Hz
        // gives 22040 / 22050 ≈ 0.99955, which is above 0.999, and a gain of 0.0005 dB is under
        // 0.001.
        if (band.centre / nyquist > 0.999 || std::abs(band.gain) < 0.001)
            continue;
        sections.push_back(Butterworth::peakingSection(band.centre / nyquist, band.width / nyquist, band.gain));
    }
    cascade_.design(std::move(sections));
}

std::vector<ParametricEQEffect::Band> ParametricEQEffect::bands() const
{
    std::lock_guard hold(lock_);
    return bands_;
}

void ParametricEQEffect::setBands(std::vector<Band> bands)
{
    // Trimmed before the lock is taken: with 40 as the most, a list of 45 bands keeps its first
    // 40.
    if (bands.size() > static_cast<size_t>(FilterRange::mostBands))
        bands.resize(FilterRange::mostBands);
    std::lock_guard hold(lock_);
    bands_ = std::move(bands);
    designLocked();
}

int ParametricEQEffect::activeSections() const
{
    std::lock_guard hold(lock_);
    return static_cast<int>(cascade_.size());
}

double ParametricEQEffect::responseDb(double hz) const
{
    std::lock_guard hold(lock_);
    // Each section's transfer function is evaluated at z = e^(jω) with ω = π·hz / (rate / 2), so
    // z1 and z2 are z^-1 and z^-2. At half the rate, ω is π, which gives z1 = -1 and z2 = 1.
    const double angle = std::numbers::pi * hz / (sampleRate / 2);
    const std::complex<double> z1 = std::polar(1.0, -angle), z2 = z1 * z1;
    double db = 0;
    for (const auto& s : cascade_.sections()) {
        const auto h = (s.b[0] + s.b[1] * z1 + s.b[2] * z2) / (1.0 + s.a[1] * z1 + s.a[2] * z2);
        // The dB values of sections in series add up; the floor of 1e-12 holds a null to -240 dB
        // per section.
        db += 20 * std::log10(std::max(std::abs(h), 1e-12));
    }
    return db;
}

int32_t ParametricEQEffect::read(float* buffer, int32_t count)
{
    std::lock_guard hold(lock_);
    const int32_t got = source->read(buffer, count);
    // With no section designed, the block is left as it was read.
    if (got > 0 && cascade_.size() > 0)
        filterChannels(cascade_, buffer, got, channelCount, processLeft_, processRight_);
    return got;
}

bool ParametricEQEffect::spectrum(double seconds, std::vector<float>& left, std::vector<float>& right)
{
    const int channels = channelCount;
    std::vector<float> frames(static_cast<size_t>(spectrumFrames) * std::max(channels, 2));
    Butterworth::Cascade<2> sections;
    {
        std::lock_guard hold(lock_);
        if (!source)
            return false;
        // The position is restored after reading, so a running preview goes on from where it was.
        const double was = source->position();
        if (!source->seek(seconds))
            return false;
        int32_t done = 0;
        while (done < spectrumFrames) {
            const int32_t got = source->read(
                frames.data() + static_cast<int64_t>(done) * channels, std::min<int32_t>(spectrumFrames - done, 8192));
            if (got <= 0)
                break;
            done += got;
        }
        source->seek(was);
        // The shown sound is filtered from rest, apart from the processing.
        sections.design(cascade_.sections());
    }
    // Runs outside the lock, since it only touches the local copy of the sections.
    filterChannels(sections, frames.data(), spectrumFrames, channels, true, true);
    if (!fourier_) {
        fourier_ = std::make_unique<Fourier>();
        fourier_->setSize(11);
    }
    auto take = [&](int channel, std::vector<float>& out) {
        const float* bins = fourier_->magnitudes(frames.data() + channel, channels, 100);
        out.assign(bins, bins + spectrumFrames / 2);
    };
    take(0, left);
    if (channels > 1)
        take(1, right);
    else
        right.clear();
    return true;
}

bool ParametricEQEffect::WriteConfig(Obase::ConfigWrite& stream)
{
    writeSettings(parametricEqDescriptor, settings(), stream);
    return true;
}

bool ParametricEQEffect::ReadConfig(Obase::ConfigRead& stream)
{
    int32_t count = 0;
    // The count is four raw bytes; a stream that cannot supply them raises ConfigException instead
    // of returning false.
    if (!stream.readData(&count, 4))
        throw Obase::ConfigException();
    // A stored block is outside input: no negative count, bands past the
    // most the page holds are left unread, and every value is held to the
    // page's range.
    if (count < 0)
        return false;
    // With 40 as the most, a stored count of 50 reads only 40 bands.
    std::vector<Band> bands(static_cast<size_t>(std::min(count, FilterRange::mostBands)));
    for (Band& band : bands) {
        // A band that fails to read stops the load with false, and the current bands stay as they
        // are.
        if (!readOrRaise(readSettingsBlock(storedBand, stream, &band)))
            return false;
        holdSettings(storedBand, &band);
    }
    setBands(std::move(bands));
    return true;
}
