#include "effects/flanger.h"

#include "effects/builtin_effects.h"
#include "pipeline/transform_buffer.h"

#include <algorithm>
#include <cmath>

FlangerEffect::FlangerEffect()
    : ChannelEffect(BuiltinEffect::flanger.name, BuiltinEffect::flanger.flags)
    , sweep_(new float[blockFrames])
{
    modulator_.setFormat(sampleRate, 1, 1);
}

bool FlangerEffect::link(Ofx::Transform* from)
{
    if (!ChannelEffect::link(from) || sampleRate < 1)
        return false;
    // The lines hold the longest delay the page allows; they are made once,
    // or again when a later link's rate needs longer ones.
    const int32_t length = static_cast<int32_t>(static_cast<int64_t>(sampleRate) * 700 / 1000 + 10);
    if (length > lineLength_) {
        lineLength_ = length;
        for (auto& line : lines_)
            line.assign(static_cast<size_t>(length), 0.0f);
        write_ = 0;
    }
    modulator_.setFormat(sampleRate, 1, 1);
    crossFeed_ = settings().stereo != 0 && canCrossFeed();
    return true;
}

void FlangerEffect::reset()
{
    for (auto& line : lines_)
        std::fill(line.begin(), line.end(), 0.0f);
    write_ = 0;
    modulator_.reset();
    ChannelEffect::reset();
}

FlangerEffect::Settings FlangerEffect::settings() const
{
    std::lock_guard hold(settingsLock_);
    return settings_;
}

void FlangerEffect::setSettings(const Settings& settings)
{
    {
        std::lock_guard hold(settingsLock_);
        settings_ = settings;
    }
    modulator_.setFrequency(settings.frequency);
    modulator_.setFunction(settings.sine ? TransformWave::UnipolarSine : TransformWave::UnipolarTriangle);
    crossFeed_ = settings.stereo != 0 && canCrossFeed();
}

template <bool CrossFeed> void FlangerEffect::flange(float* buffer, int32_t frames, const Settings& s)
{
    const int channels = channelCount;
    const bool left = processLeft_, right = processRight_;
    const int32_t length = lineLength_;
    float* lineLeft = lines_[0].data();
    float* lineRight = lines_[1].data();
    // The lines a channel feeds: its own, or the other one's when crossing.
    float* feedLeft = CrossFeed ? lineRight : lineLeft;
    float* feedRight = CrossFeed ? lineLeft : lineRight;
    const double rate = sampleRate;
    int32_t p = write_;
    for (int32_t n = 0; n < frames; ++n) {
        const double delay = std::max(1.0, (s.variableDelay * sweep_[n] + s.fixedDelay) * rate + 1);
        const auto whole = static_cast<int32_t>(delay);
        const auto fraction = static_cast<float>(delay - whole);
        int32_t i = p - whole;
        if (i < 0)
            i += length;
        int32_t j = i - 1;
        if (j < 0)
            j += length;
        float* frame = buffer + static_cast<int64_t>(n) * channels;
        if (left) {
            const float x = frame[0];
            const float d = (lineLeft[j] - lineLeft[i]) * fraction + lineLeft[i];
            feedLeft[p] = static_cast<float>(d * s.feedback + x);
            frame[0] = static_cast<float>(x * s.sourceVolume + d * s.flangerVolume);
        }
        if (right) {
            const float x = frame[1];
            const float d = (lineRight[j] - lineRight[i]) * fraction + lineRight[i];
            feedRight[p] = static_cast<float>(d * s.feedback + x);
            frame[1] = static_cast<float>(x * s.sourceVolume + d * s.flangerVolume);
        }
        if (++p == length)
            p = 0;
    }
    write_ = p;
}

int32_t FlangerEffect::read(float* buffer, int32_t count)
{
    int32_t got = source->read(buffer, count);
    if (got <= 0 || lineLength_ == 0)
        return got;
    const Settings settings = this->settings();
    modulator_.read(sweep_.get(), got);
    if (crossFeed_)
        flange<true>(buffer, got, settings);
    else
        flange<false>(buffer, got, settings);
    return got;
}

bool FlangerEffect::WriteConfig(Obase::ConfigWrite& stream)
{
    const Settings s = settings();
    const double doubles[]
        = { s.sourceVolume, s.flangerVolume, s.feedback, s.fixedDelay, s.variableDelay, s.frequency };
    if (!stream.writeData(doubles, sizeof doubles) || !stream.writeData(&s.sine, 1) || !stream.writeData(&s.stereo, 1))
        throw Obase::ConfigException();
    return true;
}

bool FlangerEffect::ReadConfig(Obase::ConfigRead& stream)
{
    double doubles[6] {};
    uint8_t bytes[2] {};
    if (!stream.readData(doubles, sizeof doubles) || !stream.readData(bytes, 2))
        return false;
    for (double value : doubles)
        if (!std::isfinite(value))
            return false;
    Settings s;
    s.sourceVolume = std::clamp(doubles[0], -largestFactor, largestFactor);
    s.flangerVolume = std::clamp(doubles[1], -largestFactor, largestFactor);
    s.feedback = std::clamp(doubles[2], -largestFactor, largestFactor);
    s.fixedDelay = std::clamp(doubles[3], 0.0, longestFixed);
    s.variableDelay = std::clamp(doubles[4], 0.0, longestVariable);
    s.frequency = std::clamp(doubles[5], lowestFrequency, highestFrequency);
    s.sine = bytes[0] != 0;
    s.stereo = bytes[1] != 0;
    setSettings(s);
    return true;
}
