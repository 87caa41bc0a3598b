/*
 * Cuts a selection down to its loud part in two stages. scan reads the source forward to the first
 * loud passage and backward from the end to the last one, then stores a frame range widened by an
 * eighth of a second on each side. read then discards the frames before that range and stops at
 * its end. loud keeps a run counter between calls, so frames must reach it in order.
 */
#include "effects/auto_trim.h"

#include "pipeline/transform_buffer.h"

#include <algorithm>
#include <cmath>
#include <memory>

constexpr EffectDescriptor autoTrimDescriptor { "Обрезать",
    Ofx::NeedsScan | Ofx::NotInChains | Ofx::ChangesLength | Ofx::TrimsSilence | Ofx::ShiftsTime, 1350, {},
    []() -> Ofx::Effect* { return new AutoTrimEffect; } };

AutoTrimEffect::AutoTrimEffect()
    : ChannelEffect(autoTrimDescriptor)
{
}

void AutoTrimEffect::reset()
{
    consumed_ = 0;
    ChannelEffect::reset();
}

// Loudness is the magnitude: a waveform's negative half is as loud as its
// positive one.
bool AutoTrimEffect::loud(const float* frame)
{
    const bool isLoud
        = (processLeft_ && std::abs(frame[0]) >= loudLevel) || (processRight_ && std::abs(frame[1]) >= loudLevel);
    if (!isLoud) {
        loudCount_ = 0;
        return false;
    }
    return ++loudCount_ >= loudRun;
}

bool AutoTrimEffect::scan(Ofx::Progress& given)
{
    struct Release {
        void operator()(Ofx::Progress* progress) const { progress->release(); }
    };
    // Releases the progress on every return, including the early one when there is no source.
    std::unique_ptr<Ofx::Progress, Release> progress(&given);
    if (!source)
        return false;
    const double rate = sampleRate;
    const double start = source->startTime(), end = source->endTime();
    const int64_t total = static_cast<int64_t>((end - start) * rate + 0.5);
    const int channels = channelCount;
    progress->setup("AutoTrim Scan", 0, static_cast<double>(total));
    progress->begin();
    TransformBuffer buffer;
    bool cancelled = false, failed = false;

    // Forward: the frames up to and with the first that completes a loud
    // passage.
    int64_t first = 0;
    bool found = false;
    if (!source->seek(start))
        failed = true;
    while (!failed && !found) {
        int32_t got = source->read(buffer.data(), blockFrames);
        if (got < 0)
            failed = true;
        if (got <= 0)
            break;
        for (int32_t i = 0; i < got && !found; ++i) {
            ++first;
            found = loud(buffer.data() + static_cast<int64_t>(i) * channels);
        }
        // Forward progress fills the first half of the bar: first = total shows total / 2.
        if (!progress->update(static_cast<double>(first / 2))) {
            cancelled = true;
            break;
        }
    }

    // Backward, a block at a time from the end: each block read whole (a
    // read may come back short), its frames tested last first.
    int64_t last = total;
    const int64_t a = static_cast<int64_t>(start * rate + 0.5);
    int64_t b = static_cast<int64_t>(end * rate + 0.5);
    found = false;
    // Each step moves b back a block. Once less than a block remains, count shrinks to what is
    // left and b stops at a, so with one and a half blocks left the second read is the half block.
    while (!failed && !cancelled && !found && b > a) {
        b -= blockFrames;
        int32_t count = blockFrames;
        if (b < a) {
            count = static_cast<int32_t>(b - a + blockFrames);
            b = a;
        }
        if (!source->seek(static_cast<double>(b) / rate)) {
            failed = true;
            break;
        }
        int32_t got = readFully(*source, buffer.data(), count);
        if (got < 0)
            failed = true;
        if (got <= 0)
            break;
        for (int32_t i = got - 1; i >= 0 && !found; --i) {
            --last;
            found = loud(buffer.data() + static_cast<int64_t>(i) * channels);
        }
        // Backward progress fills the second half of the bar: last = total shows total / 2, and
        // last = 0 shows total.
        if (!progress->update(static_cast<double>((2 * total - last) / 2)))
            cancelled = true;
    }

    // Integer division, so 44100 Hz gives 5512 frames on each side.
    const int64_t margin = sampleRate / 8;
    first_ = std::max<int64_t>(first - margin, 0);
    end_ = last + margin;
    // With no loud passage the two passes can leave the range reversed; in that case only frame 0
    // is kept.
    if (end_ < first_) {
        first_ = 0;
        end_ = 1;
    }
    progress->end();
    progress.reset();
    reset();
    return !cancelled && !failed;
}

int32_t AutoTrimEffect::read(float* buffer, int32_t count)
{
    // Skip the lead-in first.
    while (consumed_ < first_) {
        // Lead-in frames go into the caller's buffer and are dropped, never more than count at a
        // time; an error or the end of the source returns at once.
        const auto skip = static_cast<int32_t>(std::min<int64_t>(blockFrames, first_ - consumed_));
        const auto wanted = std::min(skip, count);
        int32_t got = source->read(buffer, wanted);
        if (got <= 0)
            return got;
        consumed_ += got;
    }
    const auto wanted = static_cast<int32_t>(std::min<int64_t>(count, end_ - consumed_));
    if (wanted <= 0)
        return 0;
    int32_t got = source->read(buffer, wanted);
    if (got > 0)
        consumed_ += got;
    return got;
}
