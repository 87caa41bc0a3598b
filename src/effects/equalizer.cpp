/*
 * Splits the signal into side-by-side bands (a low-pass, up to five band-passes and a high-pass),
 * scales each band's output by its fader gain, sums them and applies the output level. design()
 * builds the filters for the current sample rate and is rerun on link; read() and readBoth() run
 * every filter over a copy of each block. Settings are stored and loaded through equalizerFields.
 */
#include "effects/equalizer.h"

#include "effects/filter_channels.h"
#include "effects/filter_ranges.h"
#include "effects/settings_block.h"

#include <algorithm>
#include <cmath>

namespace {

using Settings = EqualizerEffect::Settings;

// The faders' -24 to +12 dB as gains, as pow gives them at run time.
constexpr double lowestGain = 0.063095734448019303;
constexpr double highestGain = 3.9810717055349731;
constexpr SettingsField equalizerFields[] = {
    elementField<&Settings::gains, 0>("band1", lowestGain, highestGain, "1", "gain"),
    elementField<&Settings::gains, 1>("band2", lowestGain, highestGain, "1", "gain"),
    elementField<&Settings::gains, 2>("band3", lowestGain, highestGain, "1", "gain"),
    elementField<&Settings::gains, 3>("band4", lowestGain, highestGain, "1", "gain"),
    elementField<&Settings::gains, 4>("band5", lowestGain, highestGain, "1", "gain"),
    elementField<&Settings::gains, 5>("band6", lowestGain, highestGain, "1", "gain"),
    elementField<&Settings::gains, 6>("band7", lowestGain, highestGain, "1", "gain"),
    numberField<&Settings::level>("level", lowestGain, highestGain, "1", "gain"),
};
// One field per band gain plus one for the level.
static_assert(std::size(equalizerFields) == EqualizerEffect::bandCount + 1);

// The bands' edges in hertz; each band keeps 4% off its neighbours' edges.
constexpr double edges[] = { 1, 60, 150, 500, 1000, 2400, 6000, 15000 };
// Each band starts at its lower edge times 1.04 and stops at its upper edge divided by 1.04.
constexpr double apart = 1.04;
constexpr int order = 4;

} // namespace

constexpr EffectDescriptor equalizerDescriptor { "Эквалайзер", Ofx::HasSettings, 1060, equalizerFields,
    []() -> Ofx::Effect* { return new EqualizerEffect; } };

EqualizerEffect::EqualizerEffect()
    : ChannelEffect(equalizerDescriptor)
{
    // Designed once for the rate known at construction; link designs again once the source's rate
    // is known.
    design();
}

bool EqualizerEffect::link(Ofx::Transform* from)
{
    if (!ChannelEffect::link(from))
        return false;
    design();
    return true;
}

void EqualizerEffect::design()
{
    const double nyquist = sampleRate / 2;
    // The low-pass stops at 60 / 1.04, about 57.7 Hz.
    lowPass_.design(Butterworth::passDesign(order, edges[1] / apart / nyquist, false));
    bands_.clear();
    int count = 1;
    // A band is added only if its upper edge lies more than 200 Hz below Nyquist, and at most five
    // are added. At 8000 Hz (Nyquist 4000), the bands up to 1000–2400 fit but 2400–6000 does not:
    // four bands, so the high-pass starts at 2400 × 1.04 = 2496 Hz.
    while (edges[count + 1] < nyquist - 200 && count < 6) {
        Butterworth::Cascade<4> band;
        band.design(
            Butterworth::bandDesign(order, edges[count] * apart / nyquist, edges[count + 1] / apart / nyquist, true));
        bands_.push_back(std::move(band));
        ++count;
    }
    // The high-pass takes over where the last added band stopped.
    highPassFrom_ = edges[count] * apart;
    highPass_.design(Butterworth::passDesign(order, highPassFrom_ / nyquist, true));
    // Resets filter state so nothing from the previous design carries over.
    clear();
}

void EqualizerEffect::clear()
{
    lowPass_.clear();
    highPass_.clear();
    for (auto& band : bands_)
        band.clear();
}

void EqualizerEffect::reset()
{
    clear();
    ChannelEffect::reset();
}


int32_t EqualizerEffect::read(float* buffer, int32_t count)
{
    // An error or the end of the source is passed on unchanged.
    const int32_t got = source->read(buffer, count);
    if (got <= 0)
        return got;
    // The settings are copied once, so every chunk of a block uses the same gains.
    const Settings settings = this->settings();
    // With fewer than seven bands, the high-pass uses the gain at index bandsInUse() - 1, and the
    // faders above it have no effect.
    const int last = bandsInUse() - 1;
    double input[filterRun], work[filterRun], sum[filterRun];
    // Each filter runs over a copy of the input and adds its share.
    auto add = [&](auto& cascade, int channel, int32_t frames, double gain) {
        std::copy(input, input + frames, work);
        cascade.run(channel, work, frames);
        for (int32_t i = 0; i < frames; ++i)
            sum[i] += gain * work[i];
    };
    // Stereo with both sides enabled runs each cascade over the two channels together.
    if (channelCount == 2 && processLeft_ && processRight_)
        return readBoth(buffer, got, settings);
    // Only the first two channels can be processed; any others pass through as read.
    for (int channel = 0; channel < std::min(channelCount, 2); ++channel) {
        if (!(channel == 0 ? processLeft_ : processRight_))
            continue;
        // Works in chunks of filterRun frames, the size of the local arrays.
        for (int32_t done = 0; done < got; done += filterRun) {
            const int32_t frames = std::min(filterRun, got - done);
            // The buffer is interleaved; the offset is computed in 64 bits before multiplying by
            // the channel count.
            float* at = buffer + static_cast<int64_t>(done) * channelCount;
            takeChannel(at, channelCount, channel, frames, input);
            std::fill(sum, sum + frames, 0.0);
            add(lowPass_, channel, frames, settings.gains[0]);
            for (size_t k = 0; k < bands_.size(); ++k)
                add(bands_[k], channel, frames, settings.gains[k + 1]);
            add(highPass_, channel, frames, settings.gains[last]);
            for (int32_t i = 0; i < frames; ++i)
                sum[i] *= settings.level;
            putChannel(sum, channelCount, channel, frames, at);
        }
    }
    return got;
}

// Both channels of a stereo block at once, each as read() filters one.
int32_t EqualizerEffect::readBoth(float* buffer, int32_t got, const Settings& settings)
{
    const int last = bandsInUse() - 1;
    double input[2][filterRun], work[2][filterRun], sum[2][filterRun];
    auto add = [&](auto& cascade, int32_t frames, double gain) {
        std::copy(input[0], input[0] + frames, work[0]);
        std::copy(input[1], input[1] + frames, work[1]);
        cascade.runBoth(work[0], work[1], frames);
        for (int c = 0; c < 2; ++c)
            for (int32_t i = 0; i < frames; ++i)
                sum[c][i] += gain * work[c][i];
    };
    for (int32_t done = 0; done < got; done += filterRun) {
        const int32_t frames = std::min(filterRun, got - done);
        float* at = buffer + static_cast<int64_t>(done) * 2;
        for (int c = 0; c < 2; ++c) {
            takeChannel(at, 2, c, frames, input[c]);
            std::fill(sum[c], sum[c] + frames, 0.0);
        }
        add(lowPass_, frames, settings.gains[0]);
        for (size_t k = 0; k < bands_.size(); ++k)
            add(bands_[k], frames, settings.gains[k + 1]);
        add(highPass_, frames, settings.gains[last]);
        for (int c = 0; c < 2; ++c) {
            for (int32_t i = 0; i < frames; ++i)
                sum[c][i] *= settings.level;
            putChannel(sum[c], 2, c, frames, at);
        }
    }
    return got;
}

bool EqualizerEffect::WriteConfig(Obase::ConfigWrite& stream)
{
    writeSettings(equalizerDescriptor, settings(), stream);
    return true;
}

bool EqualizerEffect::ReadConfig(Obase::ConfigRead& stream)
{
    // A stored block is outside input: held to the faders' range.
    Settings read;
    // A short or out-of-range block returns false before setSettings, so the current settings
    // stay.
    if (!readHeldSettings(equalizerDescriptor, stream, read, ShortBlock::Refused))
        return false;
    setSettings(read);
    return true;
}
