#pragma once

#include "dsp/vocoder.h"
#include "ostrevan/transform.h"

#include <array>
#include <cstdint>
#include <vector>

// Transforms that change the duration or the pitch of every channel (a
// length that changes would tear a channel left as it was from the other).

// Overlap percentages 75, 88, 90 and 95 as analysis frames per frame length.
inline int overlapFactorOf(int percent)
{
    return percent >= 100 ? 1 : 100 / (100 - percent);
}

// A phase vocoder per channel: each hop of hopIn input frames comes back as
// hopOut frames, so the length is scaled by hopOut / hopIn at the same pitch;
// with a pitch above 0 the bins are resynthesised by oscillators at that
// frequency factor.
class TransformVocoder : public Ofx::Transform {
public:
    // The length is divided by speed; log2Size from 8 to 14.
    TransformVocoder(double speed, int log2Size, int overlapPercent, double pitch);

    bool link(Ofx::Transform* from) override;
    void reset() override;
    double position() override;
    int32_t read(float* buffer, int32_t count) override;

    int hopIn() const { return hopIn_; }
    int hopOut() const { return hopOut_; }
    double ratio() const { return ratio_; }

private:
    void setupVocoders();
    // Reads one hop of input into the staging arrays, zeros past the end.
    bool gather();
    int64_t limit() const;

    int log2Size_;
    int overlapFactor_;
    int hopIn_;
    int hopOut_;
    double ratio_;
    double pitch_;
    std::array<Vocoder, 2> vocoders_;
    std::vector<float> block_; // interleaved source frames
    std::array<std::vector<float>, 2> staged_;
    std::array<std::vector<float>, 2> synthesised_;
    int64_t framesIn_ = 0;
    int64_t framesOut_ = 0;
    int32_t outputAt_ = 0; // the frames of synthesised_ not delivered yet
    int32_t outputEnd_ = 0;
    int leadLeft_ = 0; // frames of silence still to go ahead of the sound
    int64_t dropLeft_ = 0; // frames still to drop from the start of the output
    bool sourceEnded_ = false;
};

// Duration by overlap-add of windows of the input, each taken where it
// best continues the previous one (similarity of waveforms): windows of L
// frames are laid out every L output frames while the input advances by
// round(L × speed), so the pitch stays.
class TransformSimilarity : public Ofx::Transform {
public:
    TransformSimilarity(double speed, double searchRange, double windowSize, int rate);

    bool link(Ofx::Transform* from) override;
    void reset() override;
    double position() override;
    int32_t read(float* buffer, int32_t count) override;

    int window() const { return window_; }
    int hopIn() const { return hopIn_; }
    int step() const { return step_; }
    double ratio() const { return ratio_; }
    // Where the last window was taken, in frames after the nominal position.
    int64_t lastOffset() const { return lastOffset_; }

private:
    void start();
    // Reads input until the ring holds every frame before `until`.
    void fillTo(int64_t until);
    int64_t choose();
    void makeBlock();
    const float* at(int channel, int64_t frame) const;

    int window_;
    int hopIn_;
    int searchFrames_;
    int step_;
    double ratio_;
    int ringLength_;
    std::vector<float> fade_; // 2L: rising, then falling
    std::array<std::vector<float>, 2> rings_; // each held twice over, so spans never wrap
    std::array<std::vector<float>, 2> out_;
    std::vector<float> block_;
    int64_t filled_ = 0; // frames written to the rings, zeros past the end included
    int64_t framesIn_ = 0; // frames the source gave
    int64_t framesOut_ = 0;
    int64_t nominal_ = 0;
    int64_t matched_ = 0;
    int64_t lastOffset_ = 0;
    int outputHalf_ = 0;
    int32_t ready_ = 0; // frames of the current block not yet delivered
    int32_t leadLeft_ = 0; // frames of silence still to go into the rings ahead of the sound
    bool started_ = false;
    bool firstBlock_ = false;
    bool sourceEnded_ = false;
};
