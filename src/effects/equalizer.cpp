#include "effects/equalizer.h"

#include "effects/builtin_effects.h"
#include "effects/filter_channels.h"
#include "effects/filter_ranges.h"

#include <algorithm>
#include <cmath>

// The stored record: seven band gains and the output level, doubles (64
// bytes).

namespace {

// The bands' edges in hertz; each band keeps 4% off its neighbours' edges.
constexpr double edges[] = { 1, 60, 150, 500, 1000, 2400, 6000, 15000 };
constexpr double apart = 1.04;
constexpr int order = 4;

} // namespace

EqualizerEffect::EqualizerEffect()
    : ChannelEffect(BuiltinEffect::equalizer.name, BuiltinEffect::equalizer.flags)
{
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
    lowPass_.design(Butterworth::passDesign(order, edges[1] / apart / nyquist, false));
    bands_.clear();
    int count = 1;
    while (edges[count + 1] < nyquist - 200 && count < 6) {
        Butterworth::Cascade<4> band;
        band.design(
            Butterworth::bandDesign(order, edges[count] * apart / nyquist, edges[count + 1] / apart / nyquist, true));
        bands_.push_back(std::move(band));
        ++count;
    }
    highPassFrom_ = edges[count] * apart;
    highPass_.design(Butterworth::passDesign(order, highPassFrom_ / nyquist, true));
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

EqualizerEffect::Settings EqualizerEffect::settings() const
{
    std::lock_guard hold(lock_);
    return settings_;
}

void EqualizerEffect::setSettings(const Settings& settings)
{
    std::lock_guard hold(lock_);
    settings_ = settings;
}

int32_t EqualizerEffect::read(float* buffer, int32_t count)
{
    const int32_t got = source->read(buffer, count);
    if (got <= 0)
        return got;
    const Settings settings = this->settings();
    const int last = bandsInUse() - 1;
    double input[filterRun], work[filterRun], sum[filterRun];
    // Each filter runs over a copy of the input and adds its share.
    auto add = [&](auto& cascade, int channel, int32_t frames, double gain) {
        std::copy(input, input + frames, work);
        cascade.run(channel, work, frames);
        for (int32_t i = 0; i < frames; ++i)
            sum[i] += gain * work[i];
    };
    if (channelCount == 2 && processLeft_ && processRight_)
        return readBoth(buffer, got, settings);
    for (int channel = 0; channel < std::min(channelCount, 2); ++channel) {
        if (!(channel == 0 ? processLeft_ : processRight_))
            continue;
        for (int32_t done = 0; done < got; done += filterRun) {
            const int32_t frames = std::min(filterRun, got - done);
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
    const Settings settings = this->settings();
    if (!stream.writeData(settings.gains.data(), 8 * bandCount) || !stream.writeData(&settings.level, 8))
        throw Obase::ConfigException();
    return true;
}

bool EqualizerEffect::ReadConfig(Obase::ConfigRead& stream)
{
    Settings read;
    if (!stream.readData(read.gains.data(), 8 * bandCount) || !stream.readData(&read.level, 8))
        return false;
    // A stored block is outside input: held to the faders' range.
    const double lowest = std::pow(10.0, FilterRange::equalizerLowestDb * 0.05);
    const double highest = std::pow(10.0, FilterRange::equalizerHighestDb * 0.05);
    for (double& gain : read.gains) {
        if (!std::isfinite(gain))
            return false;
        gain = std::clamp(gain, lowest, highest);
    }
    if (!std::isfinite(read.level))
        return false;
    read.level = std::clamp(read.level, lowest, highest);
    setSettings(read);
    return true;
}
