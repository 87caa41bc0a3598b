/*
 * The flanger reads a block from the source and fills sweep_ with one value of the modulating wave
 * per frame. For each frame it turns that value into a delay in samples, reads the delayed sample
 * from a circular line with linear interpolation, writes input plus feedback into a line, and
 * mixes source and delayed signals into the output. link sizes the lines to the rate, and
 * setSettings keeps the wave and the cross-feed flag in step with the settings. read chooses the
 * crossing or plain loop at compile time.
 */
#include "effects/flanger.h"

#include "effects/settings_block.h"
#include "pipeline/transform_buffer.h"

#include <algorithm>
#include <cmath>

namespace {

using Settings = FlangerEffect::Settings;

// The levels in the page's -200 to 200 %, the delays in seconds.
constexpr double largest = FlangerEffect::largestFactor;
constexpr SettingsField flangerFields[] = {
    numberField<&Settings::sourceVolume>("sourceVolume", -largest, largest, "1", "factor"),
    numberField<&Settings::flangerVolume>("flangerVolume", -largest, largest, "0", "factor"),
    numberField<&Settings::feedback>("feedback", -largest, largest, "0", "factor"),
    numberField<&Settings::fixedDelay>("fixedDelay", 0, FlangerEffect::longestFixed, "0", "s"),
    numberField<&Settings::variableDelay>("variableDelay", 0, FlangerEffect::longestVariable, "0", "s"),
    numberField<&Settings::frequency>(
        "frequency", FlangerEffect::lowestFrequency, FlangerEffect::highestFrequency, "0.01", "Hz"),
    switchField<&Settings::sine>("sine", "1"),
    switchField<&Settings::stereo>("stereo", "0"),
};

} // namespace

constexpr EffectDescriptor flangerDescriptor { "Флэнжер", Ofx::HasSettings, 1100, flangerFields,
    []() -> Ofx::Effect* { return new FlangerEffect; } };

FlangerEffect::FlangerEffect()
    : ChannelEffect(flangerDescriptor)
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
    // The lines only grow. A link at a lower rate keeps the longer lines and their contents; reset
    // clears them.
    if (length > lineLength_) {
        lineLength_ = length;
        for (auto& line : lines_)
            line.assign(static_cast<size_t>(length), 0.0f);
        write_ = 0;
    }
    modulator_.setFormat(sampleRate, 1, 1);
    // This is worked out again here because canCrossFeed depends on the channels that the link has
    // just set.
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

void FlangerEffect::setSettings(const Settings& settings)
{
    settings_.set(settings);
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
        // Delay in samples, plus one and at least 1, so the tap never reads the slot about to be
        // written. Example: fixed 0.005 s, variable 0.002 s, sweep 0.5 at 44100 Hz gives (0.001 +
        // 0.005) * 44100 + 1 = 265.6.
        const double delay = std::max(1.0, (s.variableDelay * sweep_[n] + s.fixedDelay) * rate + 1);
        const auto whole = static_cast<int32_t>(delay);
        const auto fraction = static_cast<float>(delay - whole);
        // i is the slot `whole` samples back and j the one before it, each wrapped into the ring.
        int32_t i = p - whole;
        if (i < 0)
            i += length;
        int32_t j = i - 1;
        if (j < 0)
            j += length;
        float* frame = buffer + static_cast<int64_t>(n) * channels;
        if (left) {
            const float x = frame[0];
            // The fraction moves from slot i towards the older slot j. With whole 265 and fraction
            // 0.6, the tap is 60 % of the way to 266 samples back.
            const float d = (lineLeft[j] - lineLeft[i]) * fraction + lineLeft[i];
            // The tap always comes from the channel's own line, but feedback goes into the other
            // line when crossing.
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
    // A zero line length means no link has succeeded, so the audio passes through unchanged.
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
    writeSettings(flangerDescriptor, settings(), stream);
    return true;
}

bool FlangerEffect::ReadConfig(Obase::ConfigRead& stream)
{
    Settings read;
    if (!readHeldSettings(flangerDescriptor, stream, read, ShortBlock::Refused))
        return false;
    setSettings(read);
    return true;
}
