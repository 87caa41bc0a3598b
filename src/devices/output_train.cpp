/*
 * Builds and steers the play train that the output device reads: the source, a read-ahead worker,
 * a rate converter for the speed, a mono-to-stereo stage for sources with fewer than two channels,
 * and a gain stage, appended in that order. The train keeps raw pointers to the stages it adjusts
 * later. The source is told which train holds it at construction and is detached in the
 * destructor, after the read-ahead worker is gone.
 */
#include "devices/output_train.h"

#include "base/errors.h"
#include "pipeline/channel_transforms.h"
#include "pipeline/rate_conversion.h"
#include "pipeline/transform_thread.h"

#include <algorithm>

// Balance only lowers the far side: balance 0.5 with volume 0.8 gives left 0.4 and right 0.8, and
// balance −0.5 gives left 0.8 and right 0.4.
void PlayGainTransform::setGain(float balance, float volume)
{
    volume_ = volume;
    left_ = volume * (balance > 0 ? 1.0f - balance : 1.0f);
    right_ = volume * (balance < 0 ? 1.0f + balance : 1.0f);
}

int32_t PlayGainTransform::read(float* buffer, int32_t count)
{
    int32_t got = source->read(buffer, count);
    if (got <= 0)
        return got;
    if (channelCount == 2) {
        // Frames are interleaved left, right; when both gains are 1 the samples are left
        // untouched.
        if (left_ != 1.0f || right_ != 1.0f) {
            for (int32_t i = 0; i < got; ++i) {
                buffer[2 * i] *= left_;
                buffer[2 * i + 1] *= right_;
            }
        }
    } else if (volume_ != 1.0f) {
        for (int32_t i = 0; i < got; ++i)
            buffer[i] *= volume_;
    }
    return got;
}

OutputTrain::OutputTrain(OwnedTransform<DevicePlayTransform> source, double latencySeconds)
    : source_(source.get())
{
    appendOwn(std::move(source));
    const int32_t rate = source_->rate();
    const int32_t channels = source_->channels();
    // Read-ahead size in frames, clamped to between 1 and 1e8: 0.2 s at 44100 Hz gives 8820
    // frames.
    auto frames = static_cast<int32_t>(std::clamp(latencySeconds * rate, 1.0, 1e8));
    readAhead_ = &appendOwn(makeTransform<TransformThread>(source_, frames, channels));
    // Starts at 1:1; setRateFactor later changes its input rate.
    rateConverter_ = &appendOwn(makeTransform<TransformRate>(rate, rate));
    if (channels < 2)
        appendOwn(makeTransform<TransformToStereo>());
    gain_ = &appendOwn(makeTransform<PlayGainTransform>());
    source_->attachTrain(this);
}

OutputTrain::~OutputTrain()
{
    // The read-ahead worker ends first, so the source is no longer read
    // when the document forgets the train.
    if (readAhead_) {
        takeTransform(readAhead_, false).reset();
        readAhead_ = nullptr;
    }
    source_->attachTrain(nullptr);
}

double OutputTrain::currentTime()
{
    // Frames the converter has taken, turned into seconds: 88200 frames at 44100 Hz is 2.0 s.
    return static_cast<double>(rateConverter_->consumed()) / source_->rate();
}

bool OutputTrain::setReverse(bool reverse)
{
    // exchange returns the previous flag, so the result is true only when the direction actually
    // changed.
    return source_->reverse.exchange(reverse, std::memory_order_relaxed) != reverse;
}

void OutputTrain::setRateFactor(int32_t perMille)
{
    perMille = std::clamp(perMille, 10, 100000);
    if (perMille == rateFactor_)
        return;
    rateFactor_ = perMille;
    // int64 keeps rate × perMille from overflowing, since 44100 × 100000 is past the int32 range.
    // For example, 1500 per mille at 44100 Hz takes 66150 input frames for every 44100 output
    // frames.
    const int64_t rate = source_->rate();
    rateConverter_->setRates(static_cast<int32_t>(rate * perMille / 1000), static_cast<int32_t>(rate));
}

void OutputTrain::setGain(float balance, float volume)
{
    gain_->setGain(std::clamp(balance, -1.0f, 1.0f), volume);
}

void OutputTrain::seekTo(double time)
{
    // The source moves first, then every stage goes back to its start, so no stage keeps audio
    // from before the seek.
    source_->seekTo(time);
    reset();
}

void OutputTrain::restart()
{
    reset();
}
