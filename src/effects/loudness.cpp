/*
 * Normalizes loudness: a scan measures the selected channels with a LoudnessMeter, and processing
 * applies one gain that brings the integrated loudness to the target, adding a TruePeakLimiter
 * only when the gained true peak would pass the ceiling. Settings, figures and compensation share
 * lock_, since the page sets them while another thread reads. restart rebuilds the run's state
 * after link, reset, seek and scan. When the limiter runs, compensate re-measures the limited
 * result and raises the gain until it meets the target. Stereo with one channel selected feeds
 * only that channel to meter and limiter.
 */
#include "effects/loudness.h"

#include "effects/settings_block.h"

#include <algorithm>
#include <cmath>

namespace {

using Settings = LoudnessEffect::Settings;

constexpr SettingsField loudnessFields[] = {
    numberField<&Settings::target>("target", -70, 0, "-23", "LUFS"),
    numberField<&Settings::ceiling>("ceiling", -20, 0, "-1", "dBTP"),
};

constexpr int32_t blockFrames = 8192;

// Decibels to an amplitude ratio: -6 dB gives about 0.501, 0 dB gives 1.
double linear(double decibels)
{
    return std::pow(10.0, decibels / 20);
}

// The limiter aims this far under the ceiling: meters estimate the peaks
// between samples with other filters than its own, and a saved file is
// rounded to its samples' steps.
constexpr double ceilingMargin = 0.1; // dB

// With the default ceiling of -1 dBTP the limiter aims at -1.1 dB, about 0.881.
double limiterCeiling(double ceiling)
{
    return linear(ceiling - ceilingMargin);
}

} // namespace

constexpr EffectDescriptor loudnessDescriptor { "Loudness (LUFS)", Ofx::HasSettings | Ofx::NeedsScan, 1130,
    loudnessFields, []() -> Ofx::Effect* { return new LoudnessEffect; } };

LoudnessEffect::LoudnessEffect()
    : EditorEffect(loudnessDescriptor)
{
}

Settings LoudnessEffect::settings() const
{
    std::lock_guard hold(lock_);
    return settings_;
}

void LoudnessEffect::setSettings(const Settings& settings)
{
    std::lock_guard hold(lock_);
    settings_ = settings;
}

std::optional<LoudnessFigures> LoudnessEffect::measured() const
{
    std::lock_guard hold(lock_);
    return measured_;
}

double LoudnessEffect::gainDecibels() const
{
    std::lock_guard hold(lock_);
    if (!measured_ || !std::isfinite(measured_->integrated))
        return 0;
    // A target of -23 LUFS over a measured -30 LUFS gives +7 dB plus any compensation; silence
    // measures as non-finite and keeps 0 dB.
    return settings_.target - measured_->integrated + compensation_;
}

bool LoudnessEffect::limits() const
{
    // The gain is taken before locking, because gainDecibels locks lock_ itself and std::mutex is
    // not recursive. A true peak of -3 dBTP with +7 dB gives 4 dBTP, above -1.1, so the limiter
    // runs.
    double gain = gainDecibels();
    std::lock_guard hold(lock_);
    return measured_ && std::isfinite(measured_->truePeak)
        && measured_->truePeak + gain > settings_.ceiling - ceilingMargin;
}

bool LoudnessEffect::selected(int channel) const
{
    // Mono is always selected and a negative mask selects all; otherwise bit c selects channel c,
    // so mask 2 selects only the right channel.
    return channelCount < 2 || mask < 0 || (mask & (1 << channel)) != 0;
}

bool LoudnessEffect::link(Ofx::Transform* from)
{
    // More than two channels are refused, since reading and measuring handle at most a stereo
    // pair.
    if (!EditorEffect::link(from) || channelCount < 1 || channelCount > 2)
        return false;
    restart();
    return true;
}

void LoudnessEffect::restart()
{
    // Compensation must come before gain_, which includes it; it runs only after a scan and only
    // when the limiter would work.
    if (source && measured() && limits())
        compensate();
    gain_ = static_cast<float>(linear(gainDecibels()));
    // limits() is asked again with the compensated gain, which decides whether the limiter is
    // built.
    limiter_ = limits()
        ? std::make_unique<TruePeakLimiter>(measuredChannels(), sampleRate, limiterCeiling(settings().ceiling))
        : nullptr;
    sourceEnded_ = false;
    // Samples of the unselected channel queued in the previous run are dropped.
    untouched_.clear();
    untouchedRead_ = 0;
}

void LoudnessEffect::reset()
{
    EditorEffect::reset();
    restart();
}

bool LoudnessEffect::seek(double seconds)
{
    if (!source || !source->seek(seconds))
        return false;
    restart();
    return true;
}

bool LoudnessEffect::scan(Ofx::Progress& progress)
{
    struct Release {
        void operator()(Ofx::Progress* p) const { p->release(); }
    };
    // The progress is released on every return, including the early one without a source.
    std::unique_ptr<Ofx::Progress, Release> owned(&progress);
    if (!source)
        return false;
    {
        std::lock_guard hold(lock_);
        // The old figures go first, so a cancelled or failed scan leaves none and gainDecibels
        // gives 0.
        measured_.reset();
        compensatedFor_.reset();
        compensation_ = 0;
    }
    LoudnessMeter meter(measuredChannels(), sampleRate);
    if (!measurePass(&progress, meter, nullptr))
        return false;
    {
        std::lock_guard hold(lock_);
        measured_ = meter.figures();
    }
    // restart runs compensate, which makes its own passes over the source.
    restart();
    return true;
}

int LoudnessEffect::measuredChannels() const
{
    return channelCount == 2 && selected(0) && selected(1) ? 2 : 1;
}

void LoudnessEffect::compensate()
{
    // Where the limiter takes peaks away the sound ends quieter than the
    // target; the gain before it is raised until the result meets it, each
    // step by what is missing over how much the last step gained (the more
    // the limiter works, the less a decibel of gain adds).
    // The settings come after the scan (the page, a preset, --set), so this
    // runs when processing starts, for the settings it starts with.
    const Settings wanted = settings();
    {
        std::lock_guard hold(lock_);
        // Compensation for the same target and ceiling is kept; a change made after the scan
        // recomputes it from 0.
        if (compensatedFor_ && compensatedFor_->target == wanted.target && compensatedFor_->ceiling == wanted.ceiling)
            return;
        compensation_ = 0;
        compensatedFor_ = wanted;
    }
    double lastCompensation = 0, lastLoudness = 0;
    // Each pass measures the whole selection through gain and limiter, at most 8 passes, stopping
    // once the gain no longer reaches the ceiling.
    for (int pass = 0; pass < 8 && limits(); ++pass) {
        TruePeakLimiter limiter(measuredChannels(), sampleRate, limiterCeiling(wanted.ceiling));
        LoudnessMeter result(measuredChannels(), sampleRate);
        if (!measurePass(nullptr, result, &limiter))
            break;
        const double loudness = result.figures().integrated;
        const double missing = wanted.target - loudness;
        // Within 0.03 dB is close enough; a non-finite result stops too.
        if (!std::isfinite(missing) || std::fabs(missing) < 0.03)
            break;
        std::lock_guard hold(lock_);
        double slope = 1;
        if (pass > 0 && compensation_ != lastCompensation)
            slope = std::clamp((loudness - lastLoudness) / (compensation_ - lastCompensation), 0.05, 1.0);
        lastCompensation = compensation_;
        lastLoudness = loudness;
        // A step raises by at most 12 dB; a negative one, after an overshoot, is not capped.
        compensation_ += std::min(missing / slope, 12.0);
    }
}

bool LoudnessEffect::measurePass(Ofx::Progress* progress, LoudnessMeter& meter, TruePeakLimiter* limiter)
{
    const int channels = channelCount;
    // split is stereo with one channel selected, which is then measured alone as mono.
    const bool split = channels == 2 && !(selected(0) && selected(1));
    const int measuredChannel = selected(0) ? 0 : 1;
    const int measuredChannels = split ? 1 : channels;
    // The gain, with the current compensation, is applied only on limited passes; the scan pass
    // measures the source as it is.
    const float gain = static_cast<float>(linear(gainDecibels()));
    // Rewinding before and after leaves the source at its start for the run that follows.
    source->reset();
    if (progress) {
        progress->setup("Loudness scan", source->startTime(), source->endTime());
        progress->begin();
    }
    std::vector<float> buffer(static_cast<size_t>(blockFrames) * channels);
    std::vector<float> limited(static_cast<size_t>(blockFrames) * measuredChannels);
    // Takes every frame the limiter has ready, since it may hold frames back and release them
    // later.
    auto drain = [&] {
        for (int32_t ready; (ready = limiter->read(limited.data(), blockFrames)) > 0;)
            meter.add(limited.data(), ready);
    };
    bool complete = true;
    for (;;) {
        const int32_t got = source->read(buffer.data(), blockFrames);
        if (got <= 0) {
            complete = got == 0;
            break;
        }
        if (split)
            for (int32_t i = 0; i < got; ++i)
                buffer[i] = buffer[static_cast<size_t>(i) * 2 + measuredChannel];
        if (limiter) {
            for (size_t i = 0; i < static_cast<size_t>(got) * measuredChannels; ++i)
                buffer[i] *= gain;
            limiter->write(buffer.data(), got);
            drain();
        } else {
            meter.add(buffer.data(), got);
        }
        if (progress && !progress->update(source->position())) {
            complete = false;
            break;
        }
    }
    // finish makes the limiter give up the frames it still holds; a cancelled pass skips it since
    // its result is dropped.
    if (complete && limiter) {
        limiter->finish();
        drain();
    }
    if (progress)
        progress->end();
    source->reset();
    return complete;
}

int32_t LoudnessEffect::read(float* buffer, int32_t count)
{
    if (!source)
        return -1;
    const int channels = channelCount;
    // Without a limiter each frame is scaled in place, with no held frames to manage.
    if (!limiter_) {
        int32_t got = source->read(buffer, count);
        // An unselected channel keeps its samples: its gain is 1.
        const float gains[2] = { selected(0) ? gain_ : 1.0f, selected(1) ? gain_ : 1.0f };
        for (int32_t i = 0; i < got; ++i)
            for (int c = 0; c < channels; ++c)
                buffer[static_cast<size_t>(i) * channels + c] *= gains[c];
        return got;
    }
    // The selected channels go through the limiter; an unselected one waits
    // beside it for the frames the limiter gives back.
    const bool split = channels == 2 && !(selected(0) && selected(1));
    const int limitedChannel = selected(0) ? 0 : 1;
    const int limitedChannels = split ? 1 : channels;
    // The limiter returns interleaved frames of only the selected channels, so the buffer is sized
    // for those.
    limited_.resize(static_cast<size_t>(count) * limitedChannels);
    int32_t made = 0;
    while (made < count) {
        // The limiter's frames come out first; the source is read only when it has none ready.
        int32_t ready = limiter_->read(limited_.data(), count - made);
        for (int32_t i = 0; i < ready; ++i, ++made) {
            float* frame = buffer + static_cast<size_t>(made) * channels;
            if (split) {
                frame[limitedChannel] = limited_[i];
                // The unselected sample was queued when its frame went into the limiter, so both
                // leave in the same order.
                frame[1 - limitedChannel] = untouched_[untouchedRead_++];
            } else {
                std::copy_n(limited_.data() + static_cast<size_t>(i) * channels, channels, frame);
            }
        }
        // Stops when the request is met, or when the source has ended and the limiter is drained;
        // the result may then be short or 0.
        if (made == count || (ready == 0 && sourceEnded_))
            break;
        if (ready > 0)
            continue;
        block_.resize(static_cast<size_t>(blockFrames) * channels);
        int32_t got = source->read(block_.data(), blockFrames);
        if (got < 0)
            return got;
        if (got == 0) {
            sourceEnded_ = true;
            // At the source's end the limiter is told to finish, and the loop goes on to collect
            // the frames it releases.
            limiter_->finish();
            continue;
        }
        // The queue is emptied only once every sample in it is consumed, so samples still waiting
        // for limiter frames are kept.
        if (untouchedRead_ == untouched_.size()) {
            untouched_.clear();
            untouchedRead_ = 0;
        }
        for (int32_t i = 0; i < got; ++i) {
            float* frame = block_.data() + static_cast<size_t>(i) * channels;
            if (split) {
                untouched_.push_back(frame[1 - limitedChannel]);
                // In split mode the selected channel is packed, gained, into the front of block_,
                // as in measurePass.
                block_[i] = frame[limitedChannel] * gain_;
            } else {
                for (int c = 0; c < channels; ++c)
                    frame[c] *= gain_;
            }
        }
        limiter_->write(block_.data(), got);
    }
    return made;
}

bool LoudnessEffect::WriteConfig(Obase::ConfigWrite& stream)
{
    writeSettings(loudnessDescriptor, settings(), stream);
    return true;
}

bool LoudnessEffect::ReadConfig(Obase::ConfigRead& stream)
{
    Settings read;
    // The settings change only when the block is read; otherwise the current ones remain.
    if (!readHeldSettings(loudnessDescriptor, stream, read, ShortBlock::Raised))
        return false;
    setSettings(read);
    return true;
}
