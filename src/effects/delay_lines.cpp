/*
 * Runs the echo and the reverb's delay lines, with one ring per stereo channel sized for three
 * seconds at the sample rate. The echo, the plain and low-passed combs and the all-pass all share
 * this ring. link or setFormat fixes the format and calls allocate, which sizes and clears the
 * rings and turns delayTime_ into frames. read pulls a block from the source and runs process on
 * it in place. process sends each selected channel through a processChannel override, every one
 * starting at the same pos_, and only then advances pos_ by the block's length.
 */
#include "effects/delay_lines.h"

#include <algorithm>
#include <cmath>

// Three seconds of any line, two frames to spare.
static int32_t ringFor(int32_t rate)
{
    // At 48000 Hz the ring holds 144002 samples, so setDelayTime allows up to 144000 frames of
    // delay; a rate of zero or less still gets a ring of 5.
    return 3 * std::max(rate, 1) + 2;
}

TransformEcho::TransformEcho(double delayTime, double gain)
    : gain_(gain)
    , delayTime_(delayTime)
{
}

void TransformEcho::setDelayTime(double seconds)
{
    delayTime_ = seconds;
    // Before the first allocate the ring length is zero, so only the seconds are kept and allocate
    // converts them later. Example at 48000 Hz: 0.5 s gives 24000 frames, and 5 s is clamped to
    // 144000.
    if (ringLength_ > 0)
        // At least one frame: a line of none would read the ring's far end.
        delayFrames_ = std::clamp(static_cast<int32_t>(sampleRate * seconds), 1, ringLength_ - 2);
}

bool TransformEcho::link(Ofx::Transform* from)
{
    bool linked = TransformLeftRight::link(from);
    // Reallocates whatever the base link returned, so a relink always starts from cleared rings.
    allocate();
    return linked;
}

void TransformEcho::setFormat(int32_t rate, int32_t channels, int32_t channelMask)
{
    sampleRate = rate;
    setChannels(channelMask, channels);
    allocate();
}

void TransformEcho::allocate()
{
    ringLength_ = ringFor(sampleRate);
    for (auto& ring : rings_)
        ring.assign(static_cast<size_t>(ringLength_), 0.0f);
    // Recomputes delayFrames_ for the new rate and ring length before the rings are cleared.
    setDelayTime(delayTime_);
    clear();
}

void TransformEcho::clear()
{
    for (auto& ring : rings_)
        std::fill(ring.begin(), ring.end(), 0.0f);
    pos_ = 0;
}

void TransformEcho::reset()
{
    TransformLeftRight::reset();
    clear();
}

int32_t TransformEcho::read(float* buffer, int32_t count)
{
    int32_t got = source ? source->read(buffer, count) : 0;
    if (got > 0)
        process(buffer, buffer, got);
    return got;
}

void TransformEcho::process(const float* input, float* output, int32_t count)
{
    // Before allocation there are no rings, and nothing is written to output.
    if (ringLength_ == 0 || count <= 0)
        return;
    const int stride = std::max(channelCount, 1);
    if (stride == 2 && left_ && right_) {
        processStereo(input, output, count);
    } else {
        if (left_)
            processChannel(input, output, count, stride, 0);
        // A mono stream never touches the second ring.
        if (right_ && stride > 1)
            processChannel(input + 1, output + 1, count, stride, 1);
    }
    // Every channel above started from the same pos_, so it moves only here. The sum is widened to
    // 64 bits so that pos_ plus a long block cannot overflow before the modulo.
    pos_ = static_cast<int32_t>((pos_ + static_cast<int64_t>(count)) % ringLength_);
}

void TransformEcho::processStereo(const float* input, float* output, int32_t count)
{
    processChannel(input, output, count, 2, 0);
    processChannel(input + 1, output + 1, count, 2, 1);
}

void TransformEcho::processChannel(const float* input, float* output, int32_t count, int stride, int channel)
{
    float* line = ring(channel);
    const auto gain = static_cast<float>(gain_);
    int32_t p = pos_;
    for (int32_t i = 0; i < count; ++i) {
        // The input is written before the read. Because delayFrames_ is at least one, behind(p) is
        // always another slot. The output is therefore the input of delayFrames_ frames ago times
        // gain, with no dry signal.
        line[p] = input[i * stride];
        output[i * stride] = line[behind(p)] * gain;
        p = advanced(p);
    }
}

void TransformPlainReverb::processChannel(const float* input, float* output, int32_t count, int stride, int channel)
{
    float* line = ring(channel);
    const auto gain = static_cast<float>(gain_);
    int32_t p = pos_;
    for (int32_t i = 0; i < count; ++i) {
        // The slot is read before it is overwritten and serves as the delayed sample. The output
        // is that sample without gain; only what goes back into the line is scaled.
        const float delayed = line[behind(p)];
        line[p] = delayed * gain + input[i * stride];
        output[i * stride] = delayed;
        p = advanced(p);
    }
}

void TransformLowpassReverb::clear()
{
    TransformPlainReverb::clear();
    x1_ = {};
    y1_ = {};
}

void TransformLowpassReverb::processChannel(const float* input, float* output, int32_t count, int stride, int channel)
{
    float* line = ring(channel);
    const double gain = gain_;
    double x1 = x1_[channel];
    double y1 = y1_[channel];
    int32_t p = pos_;
    for (int32_t i = 0; i < count; ++i) {
        const float delayed = line[behind(p)];
        // b1 is negative, so this adds half of the previous y. With delayed = 1, x1 = 0 and y1 =
        // 0.2, y = 0.3 + 0.1 = 0.4.
        const double y = a0 * delayed + a1 * x1 - b1 * y1;
        x1 = delayed;
        y1 = y;
        line[p] = static_cast<float>(y * gain + input[i * stride]);
        output[i * stride] = delayed;
        p = advanced(p);
    }
    // Filter state is kept per channel across blocks, and clear zeroes it.
    x1_[channel] = x1;
    y1_[channel] = y1;
}

void TransformAllpassReverb::processChannel(const float* input, float* output, int32_t count, int stride, int channel)
{
    float* line = ring(channel);
    const auto gain = static_cast<float>(gain_);
    int32_t p = pos_;
    for (int32_t i = 0; i < count; ++i) {
        const float delayed = line[behind(p)];
        // Example with gain 0.5, input 1 and delayed 0: w = 1 goes into the line and the output is
        // −0.5. That sample comes back delayFrames_ later.
        const float w = delayed * gain + input[i * stride];
        output[i * stride] = delayed - gain * w;
        line[p] = w;
        p = advanced(p);
    }
}

void TransformLowpassReverb::processStereo(const float* input, float* output, int32_t count)
{
    float* left = ring(0);
    float* right = ring(1);
    const double gain = gain_;
    double xl = x1_[0], yl = y1_[0];
    double xr = x1_[1], yr = y1_[1];
    int32_t p = pos_;
    for (int32_t i = 0; i < count; ++i) {
        // Both channels share one ring position, so one index serves both lines.
        const int32_t from = behind(p);
        const float dl = left[from];
        const float dr = right[from];
        const double l = a0 * dl + a1 * xl - b1 * yl;
        const double r = a0 * dr + a1 * xr - b1 * yr;
        xl = dl;
        yl = l;
        xr = dr;
        yr = r;
        left[p] = static_cast<float>(l * gain + input[2 * i]);
        right[p] = static_cast<float>(r * gain + input[2 * i + 1]);
        output[2 * i] = dl;
        output[2 * i + 1] = dr;
        p = advanced(p);
    }
    x1_ = { xl, xr };
    y1_ = { yl, yr };
}
