#pragma once

#include "pipeline/channel_transforms.h"

#include <array>
#include <cstdint>
#include <vector>

// Reads a block once more when the first read came short, so that a tail
// of echoes follows the selection in the same block.
template <class ReadOnce>
int32_t readFilledBlock(float* buffer, int32_t count, int channels, ReadOnce readOnce)
{
    int32_t got = readOnce(buffer, count);
    if (got > 0 && got < count) {
        int32_t more = readOnce(buffer + static_cast<int64_t>(got) * channels, count - got);
        if (more > 0)
            got += more;
    }
    return got;
}

// A delay line of up to three seconds on the selected channels, in place:
// each output sample is the input of delayTime earlier, times gain. The
// reverb's combs and all-passes are built on the same ring.
class TransformEcho : public TransformLeftRight {
public:
    explicit TransformEcho(double delayTime = 0.0, double gain = 0.5);

    // Takes over the source's format and (re)allocates cleared rings for it.
    bool link(Ofx::Transform* from) override;
    // Rewinds the source and clears the line.
    void reset() override;
    int32_t read(float* buffer, int32_t count) override;

    // For a line that runs inside another transform: the format it works
    // in, with rings (re)allocated and cleared.
    void setFormat(int32_t rate, int32_t channels, int32_t channelMask);
    // Clears rings and filter state without touching a source.
    virtual void clear();
    // Runs count frames of interleaved samples from input into output (the
    // same buffer or another of the same layout), the selected channels
    // only; the others of output are left as they are.
    void process(const float* input, float* output, int32_t count);

    void setDelayTime(double seconds);
    void setGain(double gain) { gain_ = gain; }
    double delayTime() const { return delayTime_; }
    double gain() const { return gain_; }
    int32_t delayFrames() const { return delayFrames_; }
    int32_t ringLength() const { return ringLength_; }

protected:
    // One channel of one block: samples at a stride, the ring starting at
    // pos_; the caller advances pos_ once all channels are done.
    virtual void processChannel(const float* input, float* output, int32_t count, int stride, int channel);
    // Both channels of a stereo block at once; by default one after the
    // other.
    virtual void processStereo(const float* input, float* output, int32_t count);
    float* ring(int channel) { return rings_[channel].data(); }
    // Index of the sample delayFrames_ before position p.
    int32_t behind(int32_t p) const
    {
        int32_t index = p - delayFrames_;
        return index < 0 ? index + ringLength_ : index;
    }
    int32_t advanced(int32_t p) const { return ++p == ringLength_ ? 0 : p; }

    double gain_;
    int32_t pos_ = 0;

private:
    void allocate();

    double delayTime_;
    int32_t delayFrames_ = 0;
    int32_t ringLength_ = 0;
    std::array<std::vector<float>, 2> rings_;
};

// A comb: the delayed sample is the output and goes back into the line
// through the feedback filter, here a plain gain.
class TransformPlainReverb : public TransformEcho {
public:
    using TransformEcho::TransformEcho;

protected:
    void processChannel(const float* input, float* output, int32_t count, int stride, int channel) override;
};

// A comb whose feedback is low-passed before the gain:
// y = 0.3·x + 0.15·x1 + 0.5·y1, fed back as gain·y.
class TransformLowpassReverb : public TransformPlainReverb {
public:
    using TransformPlainReverb::TransformPlainReverb;
    void clear() override;

    static constexpr double a0 = 0.3;
    static constexpr double a1 = 0.15;
    static constexpr double b1 = -0.5;

protected:
    void processChannel(const float* input, float* output, int32_t count, int stride, int channel) override;
    // The two filters' chains of y interleaved, so that neither waits on
    // the other.
    void processStereo(const float* input, float* output, int32_t count) override;

private:
    std::array<double, 2> x1_ {};
    std::array<double, 2> y1_ {};
};

// An all-pass: w = delayed·gain + input goes into the line, and the output
// is delayed − gain·w.
class TransformAllpassReverb : public TransformEcho {
public:
    using TransformEcho::TransformEcho;

protected:
    void processChannel(const float* input, float* output, int32_t count, int stride, int channel) override;
};
