#include "effects/expander.h"

#include "effects/settings_block.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

namespace {

using Settings = ExpanderEffect::Settings;
using Expander = ExpanderEffect;

// The block is a version word, which only takes 2, and the record; the
// earlier block had no version word and ended after `expand`.
constexpr SettingsField expanderFields[] = {
    versionField(Expander::blockVersion, "2"),
    numberField<&Settings::multiplier>(
        "multiplier", Expander::smallestMultiplier, Expander::largestMultiplier, "1", "gain"),
    numberField<&Settings::threshold>("threshold", Expander::lowestThreshold, 1, "0.1778279410038923", "gain"),
    numberField<&Settings::attack>("attack", 0, Expander::longestTime, "0.1", "s"),
    numberField<&Settings::release>("release", 0, Expander::longestTime, "0.1", "s"),
    switchField<&Settings::expand>("expand", "1"),
    switchField<&Settings::anticipate>("anticipate", "1"),
    switchField<&Settings::smooth>("smooth", "1"),
};
constexpr SettingsFields expanderRecord { "Сужение/Расширение", std::span(expanderFields).subspan(1) };
constexpr SettingsFields earlierExpanderRecord { "Сужение/Расширение", std::span(expanderFields).subspan(1, 5) };
// Versions up to this one are later blocks, refused; a word beyond it is
// the start of an earlier block's first double.
constexpr int32_t latestKnownVersion = 12;

} // namespace

constexpr EffectDescriptor expanderDescriptor { "Сужение/Расширение", Ofx::HasSettings, 1070, expanderFields,
    []() -> Ofx::Effect* { return new ExpanderEffect; } };
// Read blocks of at most this many frames.
constexpr int32_t sourceBlock = 8192;

// The per-block values the settings give.
struct ExpanderEffect::Run {
    int64_t lookAhead;
    double threshold;
    double exponent;
    double attackCoef;
    double releaseCoef;
    bool expand;
    bool smooth;
};

ExpanderEffect::ExpanderEffect()
    : ChannelEffect(expanderDescriptor)
{
}

bool ExpanderEffect::held(Settings& settings)
{
    // The ring holds a second of look-ahead and a block: no longer attack.
    return holdSettings(expanderDescriptor.settings, &settings);
}

double ExpanderEffect::steadyGain(const Settings& settings, double level)
{
    if (settings.expand)
        return level < settings.threshold
            ? std::pow((level + 1e-6) / settings.threshold, 1.0 / settings.multiplier - 1.0)
            : 1.0;
    return level >= settings.threshold ? std::pow(level / settings.threshold, settings.multiplier - 1.0) : 1.0;
}

void ExpanderEffect::Detector::clear()
{
    history.fill(0.0f);
    peak = 0;
    gain = 1.0;
    recent.fill(1.0);
    recentAt = 0;
    recentSum = 15.0;
    lastLevel = -1.0;
    lastTarget = 1.0;
}

// The largest of every `span` magnitudes in a row, with no branch that
// depends on the sound: the magnitudes are cut into runs of `span`, each
// swept forwards and backwards for its running maximum; a window starting
// at k then ends in the next run, and its peak is the larger of the
// backward sweep at k and the forward sweep at its end.
void ExpanderEffect::Detector::take(int32_t count, float* magnitudes, float* peaks, float* work)
{
    const int32_t length = span - 1 + count;
    float* __restrict all = work;
    float* __restrict forward = work + sourceBlock + span;
    float* __restrict backward = forward + sourceBlock + span;
    std::copy(history.begin(), history.end(), all);
    std::copy_n(magnitudes, count, all + span - 1);
    for (int32_t start = 0; start < length; start += span) {
        // Both sweeps in one loop: each waits on its own last value only.
        const int32_t stop = std::min(start + span, length);
        float up = all[start], down = all[stop - 1];
        for (int32_t j = 0; j < stop - start; ++j) {
            forward[start + j] = up = std::max(up, all[start + j]);
            backward[stop - 1 - j] = down = std::max(down, all[stop - 1 - j]);
        }
    }
    for (int32_t k = 0; k < count; ++k)
        peaks[k] = std::max(backward[k], forward[k + span - 1]);
    std::copy_n(all + count, span - 1, history.begin());
    peak = peaks[count - 1];
}

bool ExpanderEffect::link(Ofx::Transform* from)
{
    if (!ChannelEffect::link(from))
        return false;
    const int channels = std::max(channelCount, 1);
    ringFrames_ = static_cast<int64_t>(std::max(sampleRate, 1)) + sourceBlock + 1;
    ring_.assign(static_cast<size_t>(ringFrames_ * channels), 0.0f);
    // Room for a source upstream that reads two channels before it gives one.
    block_.assign(static_cast<size_t>(sourceBlock) * 2, 0.0f);
    work_.assign(static_cast<size_t>(sourceBlock + Detector::span) * 5, 0.0f);
    clear();
    return true;
}

void ExpanderEffect::clear()
{
    inputRead_ = outputDone_ = detected_ = 0;
    ended_ = false;
    for (Detector& detector : detectors_)
        detector.clear();
}

void ExpanderEffect::reset()
{
    ChannelEffect::reset();
    clear();
}

// Reads the source until the ring holds frames up to `wanted` or the
// source ends; false on an error, left in `inputRead_` as its negation.
bool ExpanderEffect::fill(int64_t wanted)
{
    const int channels = channelCount;
    while (!ended_ && inputRead_ < wanted) {
        const int64_t space = ringFrames_ - (inputRead_ - outputDone_);
        const auto ask = static_cast<int32_t>(std::min<int64_t>({ sourceBlock, wanted - inputRead_, space }));
        if (ask <= 0)
            break;
        const int32_t got = source->read(block_.data(), ask);
        if (got < 0) {
            inputRead_ = got;
            return false;
        }
        if (got == 0) {
            ended_ = true;
            break;
        }
        // Copied in at most two pieces around the ring's end.
        const int64_t at = inputRead_ % ringFrames_;
        const int64_t first = std::min<int64_t>(got, ringFrames_ - at);
        std::memcpy(ring_.data() + at * channels, block_.data(), sizeof(float) * first * channels);
        std::memcpy(ring_.data(), block_.data() + first * channels, sizeof(float) * (got - first) * channels);
        inputRead_ += got;
    }
    return true;
}

int32_t ExpanderEffect::read(float* buffer, int32_t count)
{
    if (!source || ring_.empty() || count <= 0)
        return 0;
    // The levels of a block are worked out in arrays of a block.
    count = std::min(count, sourceBlock);
    const Settings settings = this->settings();
    Run run;
    // No further ahead than the ring holds, whatever was set.
    run.lookAhead = static_cast<int64_t>(sampleRate * std::clamp(settings.attack, 0.0, longestTime));
    run.threshold = settings.threshold;
    run.expand = settings.expand != 0;
    run.smooth = settings.smooth != 0;
    run.exponent = run.expand ? 1.0 / settings.multiplier - 1.0 : settings.multiplier - 1.0;
    auto coefficient
        = [this](double seconds) { return seconds > 0.001 ? std::exp(std::log(0.001) / (seconds * sampleRate)) : 0.0; };
    run.attackCoef = coefficient(settings.attack);
    run.releaseCoef = coefficient(settings.release);

    const int64_t readBefore = inputRead_;
    if (!fill(outputDone_ + count + run.lookAhead)) {
        const auto error = static_cast<int32_t>(inputRead_);
        inputRead_ = readBefore;
        return error;
    }
    const auto frames = static_cast<int32_t>(std::min<int64_t>(count, inputRead_ - outputDone_));
    if (frames <= 0)
        return 0;
    const int channels = channelCount;
    // The delayed frames go out as they are; the processed channels are
    // then scaled by their gains.
    const int64_t at = outputDone_ % ringFrames_;
    const int64_t first = std::min<int64_t>(frames, ringFrames_ - at);
    std::memcpy(buffer, ring_.data() + at * channels, sizeof(float) * first * channels);
    std::memcpy(buffer + first * channels, ring_.data(), sizeof(float) * (frames - first) * channels);
    if (processLeft_ && processRight_ && channels > 1)
        processChannels<2>({ 0, 1 }, buffer, frames, run);
    else if (processLeft_ || (processRight_ && channels > 1))
        processChannels<1>({ processLeft_ ? 0 : 1 }, buffer, frames, run);
    // Every channel's detector has taken the same frames.
    detected_ = std::min(std::max(detected_, outputDone_ + frames + run.lookAhead), inputRead_);
    outputDone_ += frames;
    return frames;
}

namespace {

// The detector of one channel moved by one frame: the gain steps towards
// the target its peak gives; the smoothed gain comes back.
template <typename Detector, typename Run>
inline void stepGain(Detector& d, const Run& run, double offset, double level)
{
    const bool active = run.expand ? level < run.threshold : level >= run.threshold;
    double target = 1.0;
    if (active) {
        // The peak holds for many samples: its power is reused.
        if (level != d.lastLevel) {
            d.lastLevel = level;
            d.lastTarget = std::pow((level + offset) / run.threshold, run.exponent);
        }
        target = d.lastTarget;
    }
    d.gain += (1.0 - (active ? run.attackCoef : run.releaseCoef)) * (target - d.gain);
    d.recentSum += d.gain - d.recent[d.recentAt];
    d.recent[d.recentAt] = d.gain;
    d.recentAt = d.recentAt + 1 == static_cast<int>(d.recent.size()) ? 0 : d.recentAt + 1;
}

} // namespace

// N channels side by side in one loop, so that their gains, each waiting on
// its last value, are worked out together.
template <int N>
void ExpanderEffect::processChannels(const int (&channel)[N], float* buffer, int32_t frames, const Run& shared)
{
    // Worked on in copies: stores into the buffer could otherwise be
    // taken to change them, and every field reloaded at every sample.
    Detector local[N];
    int offsets[N];
    for (int n = 0; n < N; ++n) {
        local[n] = detectors_[channel[n]];
        offsets[n] = channel[n];
    }
    const Run run = shared;
    const int channels = channelCount;
    const float* ring = ring_.data();
    const int64_t ringFrames = ringFrames_;
    const double offset = run.expand ? 1e-6 : 0.0;
    float* magnitudes = work_.data();
    float* work = magnitudes + sourceBlock + Detector::span;
    // The magnitudes of `count` frames from `at` into the detector, their
    // peaks into `peaks`.
    auto take = [&](Detector& detector, int n, int64_t at, int32_t count, float* peaks) {
        for (int32_t i = 0; i < count; ++i) {
            magnitudes[i] = std::fabs(ring[at * channels + offsets[n]]);
            at = at + 1 == ringFrames ? 0 : at + 1;
        }
        detector.take(count, magnitudes, peaks, work);
    };
    float levels[N][sourceBlock];
    int64_t fed = detected_;
    // Frames taken before the first one goes out (the first read, or a
    // longer attack than before) each move the gain as a frame delivered does.
    const int64_t firstAhead = std::min(outputDone_ + run.lookAhead, inputRead_);
    while (fed < firstAhead) {
        const auto count = static_cast<int32_t>(std::min<int64_t>(firstAhead - fed, sourceBlock));
        for (int n = 0; n < N; ++n) {
            take(local[n], n, fed % ringFrames, count, levels[n]);
            for (int32_t i = 0; i < count; ++i)
                stepGain(local[n], run, offset, levels[n][i]);
        }
        fed += count;
    }
    // Then each frame delivered takes the frame `lookAhead` ahead of it:
    // none while a shorter attack catches up, none past the source's end,
    // where the detector keeps its peak.
    const auto quietUntil = static_cast<int32_t>(std::clamp<int64_t>(fed - outputDone_ - run.lookAhead, 0, frames));
    const auto takingUntil
        = static_cast<int32_t>(std::clamp<int64_t>(inputRead_ - outputDone_ - run.lookAhead, quietUntil, frames));
    for (int n = 0; n < N; ++n) {
        float* level = levels[n];
        std::fill(level, level + quietUntil, local[n].peak);
        if (takingUntil > quietUntil)
            take(local[n], n, fed % ringFrames, takingUntil - quietUntil, level + quietUntil);
        std::fill(level + takingUntil, level + frames, local[n].peak);
    }
    // The gains of all channels together: each waits on its last value,
    // held with its running sum in locals for the block.
    double gains[N], sums[N], lastLevels[N], lastTargets[N];
    for (int n = 0; n < N; ++n) {
        gains[n] = local[n].gain;
        sums[n] = local[n].recentSum;
        lastLevels[n] = local[n].lastLevel;
        lastTargets[n] = local[n].lastTarget;
    }
    int recentAt = local[0].recentAt;
    constexpr int recentCount = static_cast<int>(std::tuple_size_v<decltype(Detector::recent)>);
    // 15 × (1/15) is 1 exactly: a steady unit gain stays exact.
    constexpr double recentShare = 1.0 / recentCount;
    for (int32_t i = 0; i < frames; ++i) {
        for (int n = 0; n < N; ++n) {
            const double level = levels[n][i];
            const bool active = run.expand ? level < run.threshold : level >= run.threshold;
            double target = 1.0;
            if (active) {
                // The peak holds for many samples: its power is reused.
                if (level != lastLevels[n]) {
                    lastLevels[n] = level;
                    lastTargets[n] = std::pow((level + offset) / run.threshold, run.exponent);
                }
                target = lastTargets[n];
            }
            gains[n] += (1.0 - (active ? run.attackCoef : run.releaseCoef)) * (target - gains[n]);
            double& oldest = local[n].recent[recentAt];
            sums[n] += gains[n] - oldest;
            oldest = gains[n];
            const double gain = run.smooth ? sums[n] * recentShare : gains[n];
            float& sample = buffer[static_cast<int64_t>(i) * channels + offsets[n]];
            sample = static_cast<float>(sample * gain);
        }
        recentAt = recentAt + 1 == recentCount ? 0 : recentAt + 1;
    }
    for (int n = 0; n < N; ++n) {
        local[n].gain = gains[n];
        local[n].recentSum = sums[n];
        local[n].lastLevel = lastLevels[n];
        local[n].lastTarget = lastTargets[n];
        local[n].recentAt = recentAt;
    }
    for (int n = 0; n < N; ++n)
        detectors_[channel[n]] = local[n];
}

bool ExpanderEffect::WriteConfig(Obase::ConfigWrite& stream)
{
    writeSettings(expanderDescriptor, settings(), stream);
    return true;
}

bool ExpanderEffect::ReadConfig(Obase::ConfigRead& stream)
{
    // A version word of 2 precedes the current record; 3 to 12 are later
    // versions; anything else is the first four bytes of the earlier record,
    // which had no look-ahead switch and always smoothed.
    int32_t version = 0;
    if (!stream.readData(&version, 4))
        return false;
    Settings read;
    if (version == blockVersion) {
        if (readSettingsBlock(expanderRecord, stream, &read) != BlockRead::Read)
            return false;
    } else if (version > blockVersion && version <= latestKnownVersion) {
        return false;
    } else {
        unsigned char block[4 * 8 + 1];
        std::memcpy(block, &version, 4);
        if (!stream.readData(block + 4, sizeof block - 4))
            return false;
        auto values = decodeSettings(earlierExpanderRecord, block);
        assignValues(earlierExpanderRecord, *values, &read);
        read.anticipate = 0;
        read.smooth = 1;
    }
    if (!held(read))
        return false;
    setSettings(read);
    return true;
}
