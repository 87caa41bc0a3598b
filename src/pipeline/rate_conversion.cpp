/*
 * Sample-rate conversion in stages. TransformRate keeps a buffer of input frames, makes each
 * output frame by linear interpolation between the current frame and the next, then steps by a
 * whole part plus a remainder counted in units of 1/to; refill slides what is left to the buffer's
 * start and reads more so that two frames are ready. TransformRateFilter runs a fourth-order IIR
 * low-pass over a window of its input, keeping history input frames behind the window and four
 * past outputs per channel across reads. TransformResample links the two in the order the rates
 * call for.
 */
#include "pipeline/rate_conversion.h"

#include "pipeline/transform_buffer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

int64_t convertedLength(int64_t frames, int32_t fromRate, int32_t toRate)
{
    if (frames <= 0 || fromRate <= 0 || toRate <= 0)
        return 0;
    // The product of a long length and a rate can pass int64, so it is formed in 128 bits and
    // divided once.
    return static_cast<int64_t>(static_cast<__int128>(frames) * toRate / fromRate);
}

TransformRate::TransformRate(int32_t fromRate, int32_t toRate, int64_t targetLength)
    : TransformRate(fromRate, toRate, targetLength, false)
{
}

TransformRate::TransformRate(int32_t fromRate, int32_t toRate, int64_t targetLength, bool customStepping)
    : fromRate_(fromRate)
    , toRate_(toRate)
    , input_(new float[2 * bufferFrames]())
    , targetLength_(targetLength)
    , customStepping_(customStepping)
{
}

void TransformRate::setRates(int32_t fromRate, int32_t toRate)
{
    fromRate_ = fromRate;
    toRate_ = toRate;
    // The interpolation phase restarts at the current frame.
    fraction_ = 0;
    // A to rate of 0 or below leaves the step fields and sampleRate as they were.
    if (toRate_ > 0) {
        // 44100 to 48000 gives whole step 0 and remainder 44100: each output frame adds 44100 to
        // fraction_, moving one frame when it reaches 48000 and keeping the rest; 48000 to 44100
        // gives step 1, remainder 3900.
        wholeStep_ = fromRate_ / toRate_;
        stepRemainder_ = fromRate_ % toRate_;
        inverseTo_ = 1.0f / static_cast<float>(toRate_);
        sampleRate = toRate_;
    }
}

bool TransformRate::link(Ofx::Transform* from)
{
    if (!from)
        return false;
    TransformLeftRight::link(from);
    // setRates then stores the source's rate in toRate_, so a later link keeps it instead of
    // asking the source again.
    int32_t toRate = toRate_ == 0 ? from->rate() : toRate_;
    // Only one or two channels, the widths interpolate is built for.
    if (toRate <= 0 || fromRate_ <= 0 || channelCount < 1 || channelCount > 2)
        return false;
    setRates(fromRate_, toRate);
    produced_ = 0;
    // Both ends start at the source position, so position() reports it until the first refill.
    time0_ = time1_ = from->position();
    return true;
}

void TransformRate::reset()
{
    fraction_ = 0;
    current_ = 0;
    available_ = 0;
    consumed_ = 0;
    produced_ = 0;
    source->reset();
    time0_ = time1_ = source->position();
}

double TransformRate::position()
{
    // Interpolates between the source positions before and after the last block by the share of it
    // used: available_ of blockFrames + 1 gives time0_, 1 gives time1_.
    return time0_ + (time1_ - time0_) * (blockFrames + 1 - available_) / blockFrames;
}

void TransformRate::setTime(double seconds)
{
    // Input frames from the source's start, rounded: 2.0 s with start 0 at 44100 Hz gives 88200.
    consumed_ = static_cast<int64_t>((seconds - source->startTime()) * fromRate_ + 0.5);
    time0_ = time1_ = seconds;
}

int32_t TransformRate::refill()
{
    // One frame is enough while it is copied, not interpolated.
    if (available_ == 1 && fraction_ == 0)
        return 0;
    const int channels = channelCount;
    float* input = input_.get();
    int64_t current = current_;
    // After a step beyond the end, current lies past write by the frames
    // stepped over; they are skipped in what is read next.
    int64_t write = current_ + available_;
    // The previous block's end time becomes the new start.
    time0_ = time1_;
    for (;;) {
        if (current >= write) {
            // Current 5 with write 3 leaves current 2, so the first two frames of the next read
            // are stepped over.
            current -= write;
            write = 0;
        } else if (current > 0) {
            // The one frame left is kept at the start, to interpolate from.
            std::copy_n(input + current * channels, (write - current) * channels, input);
            write -= current;
            current = 0;
        }
        int32_t got = source->read(input + write * channels, blockFrames);
        if (got < 0) {
            // A failed read drops the buffered frames and passes the negative count on.
            current_ = 0;
            available_ = 0;
            return got;
        }
        time1_ = source->position();
        // 0 means the source has ended; what remains is used as it is.
        if (got == 0)
            break;
        write += got;
        // A short read is not the end: read on until there is a pair of frames.
        if (write - current >= 2)
            break;
    }
    current_ = current;
    // Clamped at 0, as current can still lie past write when the source ended during a skip.
    available_ = static_cast<int32_t>(std::max<int64_t>(0, write - current));
    if (available_ == 1 && fraction_ != 0 && targetLength_ >= 0) {
        // The last frame, kept at the start, is held to fill the length.
        std::copy_n(input, channels, input + channels);
        available_ = 2;
    }
    if (available_ < 2 && fraction_ != 0)
        available_ = 0; // the next frame to interpolate towards does not exist
    return 0;
}

template <int Channels> int32_t TransformRate::interpolate(float* buffer, int32_t count)
{
    int32_t made = 0;
    while (made < count && available_ > 0) {
        const float* frame = input_.get() + current_ * Channels;
        float* out = buffer + static_cast<int64_t>(made) * Channels;
        // On an exact frame the next frame is not read, so a lone last frame is still emitted.
        if (fraction_ == 0) {
            for (int c = 0; c < Channels; ++c)
                out[c] = frame[c];
        } else {
            // The weight is fraction_/to, from 0 up to below 1: fraction 24000 with to 48000 puts
            // the output halfway to the next frame.
            float weight = inverseTo_ * static_cast<float>(fraction_);
            for (int c = 0; c < Channels; ++c)
                out[c] = frame[c] + (frame[Channels + c] - frame[c]) * weight;
        }
        ++made;
        if (customStepping_)
            advance();
        else
            step();
        // refill may leave available_ at 0, which ends the loop at the source's end.
        if (available_ < 2) {
            int32_t failed = refill();
            if (failed < 0)
                return failed;
        }
    }
    return made;
}

int32_t TransformRate::read(float* buffer, int32_t count)
{
    count = std::min(count, blockFrames);
    // With a target length, count is capped at what is left: 2 when 98 of 100 are made.
    if (targetLength_ >= 0)
        count = static_cast<int32_t>(std::min<int64_t>(count, targetLength_ - produced_));
    if (count < 1)
        return 0;
    if (available_ < 2) {
        int32_t failed = refill();
        if (failed < 0)
            return failed;
        // Nothing buffered after the refill: the stream has ended.
        if (available_ < 1)
            return 0;
    }
    int32_t made = channelCount == 1 ? interpolate<1>(buffer, count) : interpolate<2>(buffer, count);
    if (made > 0)
        produced_ += made;
    return made;
}

RateFilterDesign designRateFilter(int32_t fromRate, int32_t toRate)
{
    RateFilterDesign design {};
    double low = std::min(fromRate, toRate);
    double high = std::max(fromRate, toRate);
    // Cutoff as a fraction of Nyquist, the lower rate over the higher, at most 0.98; a zero high
    // rate takes the 1.0 case, which the cap turns into 0.98. 48000 and 44100 give 0.91875.
    design.ratio = std::min(high > 0 ? low / high : 1.0, 0.98);
    // Prewarps the cutoff for the bilinear transform.
    double k = std::tan(design.ratio * std::numbers::pi / 2);
    // Two second-order sections from the poles of the analogue prototype at
    // 5π/8 and 7π/8, through the bilinear transform, multiplied into one.
    double b[2][3];
    double a[2][3];
    for (int i = 0; i < 2; ++i) {
        // θ is 5π/8 for i 0 and 7π/8 for i 1.
        double theta = std::numbers::pi / 8 * (4 + 2 * i + 1);
        double g = 1 - 2 * k * std::cos(theta) + k * k;
        b[i][0] = k * k / g;
        // Each section's numerator is k²/g × (1, 2, 1), a double zero at Nyquist.
        b[i][1] = 2 * b[i][0];
        b[i][2] = b[i][0];
        a[i][0] = 1;
        a[i][1] = 2 * (k * k - 1) / g;
        a[i][2] = (k * k + 2 * k * std::cos(theta) + 1) / g;
    }
    // Zeroed because the products below are summed into it.
    design.b.fill(0);
    design.a.fill(0);
    // Multiplying the two quadratics gives the fourth-order coefficients; a[0] comes out as 1 × 1
    // = 1.
    for (int m = 0; m < 3; ++m)
        for (int n = 0; n < 3; ++n) {
            design.b[m + n] += b[0][m] * b[1][n];
            design.a[m + n] += a[0][m] * a[1][n];
        }
    return design;
}

TransformRateFilter::TransformRateFilter(int32_t fromRate, int32_t toRate)
    : fromRate_(fromRate)
    , toRate_(toRate)
    , input_(new float[2 * bufferFrames]())
{
}

void TransformRateFilter::setRates(int32_t fromRate, int32_t toRate)
{
    fromRate_ = fromRate;
    toRate_ = toRate;
}

// Fresh coefficients, zeroed past outputs, and started_ false so the next read rebuilds the input
// history from zeros.
void TransformRateFilter::designAndClear()
{
    design_ = designRateFilter(fromRate_, toRate_);
    for (auto& channel : outputs_)
        std::fill(std::begin(channel), std::end(channel), 0.0);
    window_ = 0;
    available_ = 0;
    started_ = false;
}

bool TransformRateFilter::link(Ofx::Transform* from)
{
    if (!from)
        return false;
    TransformLeftRight::link(from);
    // A to rate below 1 is replaced by the source's and kept for later links.
    if (toRate_ < 1)
        toRate_ = from->rate();
    if (channelCount < 1 || channelCount > 2)
        return false;
    designAndClear();
    return true;
}

void TransformRateFilter::reset()
{
    designAndClear();
    source->reset();
}

template <int Channels> void TransformRateFilter::filter(float* out, int32_t frames)
{
    const double b0 = design_.b[0], b1 = design_.b[1], b2 = design_.b[2], b3 = design_.b[3], b4 = design_.b[4];
    const double a1 = design_.a[1], a2 = design_.a[2], a3 = design_.a[3], a4 = design_.a[4];
    for (int c = 0; c < Channels; ++c) {
        const float* x = input_.get() + static_cast<int64_t>(window_) * Channels + c;
        double y1 = outputs_[c][0], y2 = outputs_[c][1], y3 = outputs_[c][2], y4 = outputs_[c][3];
        for (int32_t i = 0; i < frames; ++i) {
            const float* t = x + static_cast<int64_t>(i) * Channels;
            // t[4 × Channels] is the newest of the five input frames and t[0] the oldest, so
            // output i is the filtered input frame window_ + i + 4.
            double y = b0 * t[4 * Channels] + b1 * t[3 * Channels] + b2 * t[2 * Channels] + b3 * t[Channels] + b4 * t[0]
                - a1 * y1 - a2 * y2 - a3 * y3 - a4 * y4;
            out[static_cast<int64_t>(i) * Channels + c] = static_cast<float>(y);
            y4 = y3;
            y3 = y2;
            y2 = y1;
            y1 = y;
        }
        // Past outputs carry over to the next call, so consecutive blocks join without a jump.
        outputs_[c][0] = y1;
        outputs_[c][1] = y2;
        outputs_[c][2] = y3;
        outputs_[c][3] = y4;
    }
    window_ += frames;
    available_ -= frames;
}

int32_t TransformRateFilter::read(float* buffer, int32_t count)
{
    const int channels = channelCount;
    float* input = input_.get();
    if (!started_) {
        std::fill_n(input, history * channels, 0.0f); // the filter starts at rest
        window_ = 0;
        available_ = history;
        started_ = true;
    }
    count = std::min(count, blockFrames);
    int32_t made = 0;
    while (made < count) {
        // With no more than history + 1 frames left, they slide to the start and the source fills
        // in after them.
        if (available_ <= history + 1) {
            std::copy_n(input + static_cast<int64_t>(window_) * channels, available_ * channels, input);
            window_ = 0;
            int32_t got = source->read(input + static_cast<int64_t>(available_) * channels, blockFrames);
            if (got < 0)
                return got;
            available_ += got;
            // Fewer than history + 1 frames leave no whole window: the read ends with what is
            // made, 0 at the end of the source.
            if (available_ < history + 1)
                break;
        }
        // Each output needs history frames before it, so available_ − history can be made: 8196
        // frames give 8192.
        int32_t frames = std::min(count - made, available_ - history);
        float* out = buffer + static_cast<int64_t>(made) * channels;
        if (channels == 1)
            filter<1>(out, frames);
        else
            filter<2>(out, frames);
        made += frames;
    }
    return made;
}

TransformResample::TransformResample(int32_t fromRate, int32_t toRate, int64_t targetLength)
    : fromRate_(fromRate)
    , toRate_(toRate)
    , rate_(fromRate, toRate, targetLength)
    , filter_(fromRate, toRate)
{
}

bool TransformResample::link(Ofx::Transform* from)
{
    if (!from)
        return false;
    // source is set here rather than by the base link; the stages link to it and to each other.
    source = from;
    int32_t toRate = toRate_ < 1 ? from->rate() : toRate_;
    rate_.setRates(fromRate_, toRate);
    filter_.setRates(fromRate_, toRate);
    // Going down, the filter runs at the higher input rate before the interpolator drops frames;
    // going up, the interpolator adds frames and the filter smooths them at the higher output
    // rate. The cutoff ratio is the same either way.
    if (toRate < fromRate_) {
        if (!filter_.link(from) || !rate_.link(&filter_))
            return false;
        last_ = &rate_;
    } else if (fromRate_ < toRate) {
        if (!rate_.link(from) || !filter_.link(&rate_))
            return false;
        last_ = &filter_;
    } else {
        // Equal rates read the source directly.
        last_ = from;
    }
    // The stream's format is the last stage's.
    mask = last_->channelMask();
    channelCount = last_->channels();
    sampleRate = last_->rate();
    return true;
}

// Speed 1.5 at 44100 gives from 6,615,000 and to 4,410,000, the downward path; a speed of 1 makes
// the rates equal and passes the source through.
TransformResamplePrecision::TransformResamplePrecision(int32_t rate, double speed, int64_t targetLength)
    : TransformResample(static_cast<int32_t>(rate * speed * 100), rate * 100, targetLength)
    , reportedRate_(rate * 100)
{
}
