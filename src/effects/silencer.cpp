#include "effects/silencer.h"

#include "effects/settings_block.h"

#include <algorithm>
#include <cmath>
#include <cstring>

constexpr int32_t sourceBlock = 8192;
namespace {

using Settings = SilencerEffect::Settings;
using Silencer = SilencerEffect;

// The block is a version word, which only takes 1, and the record.
constexpr SettingsField silencerFields[] = {
    versionField(Silencer::blockVersion, "1"),
    numberField<&Settings::keepLength>("keepLength", Silencer::shortestLength, Silencer::longestLength, "1", "s"),
    numberField<&Settings::joinLength>(
        "joinLength", Silencer::shortestLength, Silencer::longestLength, "0.25", "s"),
    numberField<&Settings::threshold>("threshold", Silencer::lowestThreshold, 1, "0.003981071705534973", "gain"),
};
constexpr SettingsFields silencerRecord { "Сокращение тишины", std::span(silencerFields).subspan(1) };

} // namespace

constexpr EffectDescriptor silencerDescriptor { "Сокращение тишины",
    Ofx::HasSettings | Ofx::ChangesLength | Ofx::TrimsSilence, 1330, silencerFields,
    []() -> Ofx::Effect* { return new SilencerEffect; } };

SilencerEffect::SilencerEffect()
    : ChannelEffect(silencerDescriptor)
{
}

bool SilencerEffect::held(Settings& settings)
{
    if (!holdSettings(silencerDescriptor.settings, &settings))
        return false;
    // The join is made of the run's first and last frames: it cannot be
    // longer than the run kept whole.
    settings.joinLength = std::min(settings.joinLength, settings.keepLength);
    return true;
}

void SilencerEffect::setSettings(const Settings& settings)
{
    std::lock_guard hold(lock_);
    settings_ = settings;
}

bool SilencerEffect::link(Ofx::Transform* from)
{
    if (!ChannelEffect::link(from))
        return false;
    std::lock_guard hold(lock_);
    // Room for a source upstream that reads two channels before it gives one.
    block_.assign(static_cast<size_t>(sourceBlock) * 2, 0.0f);
    loudFrame_.assign(static_cast<size_t>(std::max(channelCount, 1)), 0.0f);
    keepFrames_ = 0;
    size(settings_);
    clear();
    return true;
}

int64_t SilencerEffect::keepFramesFor(const Settings& settings) const
{
    // A join of one frame would fade over no frames at all.
    return std::max<int64_t>(2, std::llround(std::max(sampleRate, 1) * settings.keepLength));
}

// The buffers for the run's start and end, sized between runs.
void SilencerEffect::size(const Settings& settings)
{
    const int64_t keep = keepFramesFor(settings);
    const int64_t join = std::clamp<int64_t>(std::llround(std::max(sampleRate, 1) * settings.joinLength), 2, keep);
    if (keep == keepFrames_ && join == joinFrames_)
        return;
    keepFrames_ = keep;
    joinFrames_ = join;
    const size_t channels = std::max(channelCount, 1);
    start_.assign(static_cast<size_t>(keep) * channels, 0.0f);
    join_.assign(static_cast<size_t>(join) * channels, 0.0f);
    runLength_ = 0;
    loudCount_ = 0;
    joinAt_ = 0;
}

void SilencerEffect::clear()
{
    runLength_ = 0;
    loudCount_ = 0;
    joinAt_ = 0;
    pending_ = Pending::None;
    pendingAt_ = pendingCount_ = 0;
    loudWaiting_ = false;
    blockAt_ = blockFrames_ = 0;
    ended_ = false;
}

void SilencerEffect::reset()
{
    ChannelEffect::reset();
    std::lock_guard hold(lock_);
    clear();
}

bool SilencerEffect::quiet(const float* frame, float threshold) const
{
    if (processLeft_ && !(std::fabs(frame[0]) < threshold))
        return false;
    if (processRight_ && !(std::fabs(frame[1]) < threshold))
        return false;
    return true;
}

void SilencerEffect::collect(const float* frame)
{
    const int channels = channelCount;
    if (runLength_ < keepFrames_)
        std::memcpy(start_.data() + runLength_ * channels, frame, sizeof(float) * channels);
    std::memcpy(join_.data() + joinAt_ * channels, frame, sizeof(float) * channels);
    joinAt_ = joinAt_ + 1 == joinFrames_ ? 0 : joinAt_ + 1;
    ++runLength_;
}

// A run kept whole goes out from the start buffer; a longer one as the join,
// or at the end of the source as its first frames.
void SilencerEffect::endRun(bool atEnd)
{
    pendingAt_ = 0;
    if (runLength_ < keepFrames_) {
        pending_ = Pending::Start;
        pendingCount_ = runLength_;
    } else {
        pending_ = atEnd ? Pending::Start : Pending::Join;
        pendingCount_ = joinFrames_;
    }
    runLength_ = 0;
    loudCount_ = 0;
}

int32_t SilencerEffect::sendOut(float* out, int32_t room)
{
    const int channels = channelCount;
    const auto frames = static_cast<int32_t>(std::min<int64_t>(room, pendingCount_ - pendingAt_));
    if (pending_ == Pending::Start) {
        std::memcpy(out, start_.data() + pendingAt_ * channels, sizeof(float) * frames * channels);
    } else {
        // From the run's first frames into its last: the ring's oldest
        // frame is where it will write next.
        const double last = static_cast<double>(joinFrames_ - 1);
        for (int32_t f = 0; f < frames; ++f) {
            const int64_t i = pendingAt_ + f;
            int64_t ringIndex = joinAt_ + i;
            if (ringIndex >= joinFrames_)
                ringIndex -= joinFrames_;
            const float* from = start_.data() + i * channels;
            const float* to = join_.data() + ringIndex * channels;
            for (int c = 0; c < channels; ++c)
                out[f * channels + c] = static_cast<float>((from[c] * (last - i) + to[c] * i) / last);
        }
    }
    pendingAt_ += frames;
    if (pendingAt_ == pendingCount_)
        pending_ = Pending::None;
    return frames;
}

int32_t SilencerEffect::read(float* buffer, int32_t count)
{
    if (!source || block_.empty())
        return 0;
    // Held while frames are processed, let go while the source reads, so a
    // page change reaches the next frame even inside a long quiet run.
    std::unique_lock hold(lock_);
    if (runLength_ == 0 && pending_ == Pending::None && !loudWaiting_)
        size(settings_);
    const int channels = channelCount;
    int32_t done = 0;
    while (done < count) {
        float* out = buffer + static_cast<int64_t>(done) * channels;
        if (pending_ != Pending::None) {
            done += sendOut(out, count - done);
            continue;
        }
        if (loudWaiting_) {
            std::memcpy(out, loudFrame_.data(), sizeof(float) * channels);
            loudWaiting_ = false;
            ++done;
            continue;
        }
        // A new length restarts the run: what was gathered goes out as the
        // old length would end it, and the next frames start a run measured
        // by the new one.
        if (keepFramesFor(settings_) != keepFrames_) {
            if (runLength_ > 0) {
                endRun(false);
                continue;
            }
            size(settings_);
        }
        if (blockAt_ == blockFrames_) {
            if (ended_) {
                if (runLength_ > 0) {
                    endRun(true);
                    continue;
                }
                break;
            }
            hold.unlock();
            const int32_t got = source->read(block_.data(), sourceBlock);
            hold.lock();
            if (got < 0)
                return done > 0 ? done : got;
            blockAt_ = 0;
            blockFrames_ = got;
            ended_ = got == 0;
            continue;
        }
        const auto threshold = static_cast<float>(settings_.threshold);
        // Loud frames outside a run go straight out.
        const float* in = block_.data() + static_cast<int64_t>(blockAt_) * channels;
        if (runLength_ == 0) {
            int32_t f = 0;
            const int32_t most = std::min(count - done, blockFrames_ - blockAt_);
            while (f < most && !quiet(in + static_cast<int64_t>(f) * channels, threshold))
                ++f;
            std::memcpy(out, in, sizeof(float) * f * channels);
            done += f;
            blockAt_ += f;
            if (f == most)
                continue;
            in += static_cast<int64_t>(f) * channels;
        }
        // Inside a run: quiet frames, and up to four loud ones in a row,
        // are collected; the next loud one ends it.
        while (blockAt_ < blockFrames_) {
            if (quiet(in, threshold)) {
                loudCount_ = 0;
            } else if (++loudCount_ > toleratedLoudFrames) {
                std::memcpy(loudFrame_.data(), in, sizeof(float) * channels);
                loudWaiting_ = true;
                ++blockAt_;
                endRun(false);
                break;
            }
            collect(in);
            ++blockAt_;
            in += channels;
        }
    }
    return done;
}

bool SilencerEffect::WriteConfig(Obase::ConfigWrite& stream)
{
    writeSettings(silencerDescriptor, settings(), stream);
    return true;
}

bool SilencerEffect::ReadConfig(Obase::ConfigRead& stream)
{
    // Any other version word is refused, an earlier one too.
    int32_t version = 0;
    if (!stream.readData(&version, 4))
        throw Obase::ConfigException();
    if (version != blockVersion)
        return false;
    Settings read;
    if (!readOrRaise(readSettingsBlock(silencerRecord, stream, &read)))
        return false;
    if (!held(read))
        return false;
    setSettings(read);
    return true;
}
