/*
 * Adds a reverb tail to the selected channels. Each block passes through eight comb lines, whose
 * outputs are summed into a scratch buffer, and then through four all-pass lines in series. The
 * result is added to the dry signal at the volume. setSettings gives every line its delay and
 * decay gain from the scale and the time, and link gives the lines the source's format. One mutex
 * guards the settings and the lines between a page and a running preview.
 */
#include "effects/reverb.h"

#include "effects/settings_block.h"

#include <algorithm>
#include <cmath>

// The two scratch blocks: the wet sum and one comb's output.
constexpr size_t scratchSamples = 16384;

static double lineGain(double delay, double time)
{
    // The gain is g = 0.001^(delay / time), so after time / delay trips the signal has fallen to
    // 0.001, which is 60 dB. Example: a comb of 0.0253062 s with a time of 1 gets about 0.8396.
    return std::exp(std::log(0.001) * delay / time);
}

namespace {

using Settings = ReverbEffect::Settings;

constexpr SettingsField reverbFields[] = {
    numberField<&Settings::volume>("volume", ReverbEffect::quietestGain, 1, "0.0891250938", "gain"),
    numberField<&Settings::time>("time", ReverbEffect::shortestTime, ReverbEffect::longestTime, "1", "s"),
    numberField<&Settings::delayScale>(
        "delayScale", ReverbEffect::smallestScale, ReverbEffect::largestScale, "1", "factor"),
};

} // namespace

constexpr EffectDescriptor reverbDescriptor { "Реверберация", Ofx::HasSettings | Ofx::ChangesLength, 1230,
    reverbFields, []() -> Ofx::Effect* { return new ReverbEffect; } };

ReverbEffect::ReverbEffect()
    : ChannelEffect(reverbDescriptor)
    , wet_(scratchSamples)
    , one_(scratchSamples)
{
    // Gives the lines their delays and gains from the defaults before any read.
    setSettings(settings_);
}

bool ReverbEffect::held(Settings& settings)
{
    return holdSettings(reverbDescriptor.settings, &settings);
}

void ReverbEffect::setSettings(const Settings& settings)
{
    std::lock_guard hold(settingsLock_);
    settings_ = settings;
    for (size_t k = 0; k < combs_.size(); ++k) {
        const double delay = settings.delayScale * combDelays[k];
        combs_[k].setDelayTime(delay);
        // The gain follows the scaled delay, so the decay time stays as set: with a scale of 2,
        // comb 0 runs at 0.0506124 s and gets about 0.705.
        combs_[k].setGain(lineGain(delay, settings.time));
    }
    for (size_t k = 0; k < allpasses_.size(); ++k) {
        const double delay = settings.delayScale * allpassDelays[k];
        allpasses_[k].setDelayTime(delay);
        allpasses_[k].setGain(lineGain(delay, settings.time));
    }
}

bool ReverbEffect::link(Ofx::Transform* from)
{
    if (!ChannelEffect::link(from))
        return false;
    std::lock_guard hold(settingsLock_);
    for (auto& comb : combs_)
        comb.setFormat(sampleRate, channelCount, mask);
    for (auto& allpass : allpasses_)
        allpass.setFormat(sampleRate, channelCount, mask);
    return true;
}

void ReverbEffect::reset()
{
    ChannelEffect::reset();
    std::lock_guard hold(settingsLock_);
    for (auto& comb : combs_)
        comb.clear();
    for (auto& allpass : allpasses_)
        allpass.clear();
}

int32_t ReverbEffect::read(float* buffer, int32_t count)
{
    // readOnce is handed to readFilledBlock as the function that reads and processes each piece.
    return readFilledBlock(buffer, count, channelCount, [this](float* at, int32_t n) { return readOnce(at, n); });
}

int32_t ReverbEffect::readOnce(float* buffer, int32_t count)
{
    if (!source)
        return 0;
    const int32_t got = source->read(buffer, count);
    if (got <= 0)
        return got;
    const int channels = std::max(channelCount, 1);
    // Runs are sized so that one run's samples fit the 16384-sample scratch blocks: 8192 frames
    // for stereo.
    const int32_t run = static_cast<int32_t>(scratchSamples / channels);
    std::lock_guard hold(settingsLock_);
    const auto volume = static_cast<float>(settings_.volume);
    float* wet = wet_.data();
    float* one = one_.data();
    for (int32_t done = 0; done < got; done += run) {
        const int32_t frames = std::min(run, got - done);
        float* dry = buffer + static_cast<int64_t>(done) * channels;
        const int64_t samples = static_cast<int64_t>(frames) * channels;
        // The first comb writes the sum directly; each later comb writes into one, which is then
        // added to the sum.
        combs_[0].process(dry, wet, frames);
        for (size_t k = 1; k < combs_.size(); ++k) {
            combs_[k].process(dry, one, frames);
            for (int64_t i = 0; i < samples; ++i)
                wet[i] += one[i];
        }
        // The all-passes run in place, one after another, on the summed comb output.
        for (auto& allpass : allpasses_)
            allpass.process(wet, wet, frames);
        // Only the first two channels can receive the tail, each only when it is selected, even
        // though wet is computed for every channel.
        for (int channel = 0; channel < std::min(channels, 2); ++channel) {
            if (channel == 0 ? !processLeft_ : !processRight_)
                continue;
            for (int64_t i = channel; i < samples; i += channels)
                dry[i] += volume * wet[i];
        }
    }
    return got;
}

bool ReverbEffect::WriteConfig(Obase::ConfigWrite& stream)
{
    writeSettings(reverbDescriptor, settings(), stream);
    return true;
}

bool ReverbEffect::ReadConfig(Obase::ConfigRead& stream)
{
    Settings read;
    if (!readHeldSettings(reverbDescriptor, stream, read, ShortBlock::Raised))
        return false;
    setSettings(read);
    return true;
}
