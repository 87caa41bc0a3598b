/*
 * Two transforms change a sound's length by a ratio of output to input frames. TransformVocoder
 * gathers one input hop per channel, runs it through a per-channel vocoder and hands out the
 * synthesised hop, padding the start with silence or dropping early output so the two line up.
 * TransformSimilarity keeps input in doubled rings and overlaps faded windows, each taken at the
 * natural continuation or at the nearby input most like it. Once the source ends, both cap output
 * at input frames times the ratio, and both map output frames back to input time for position.
 */
#include "effects/time_transforms.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

constexpr int32_t mostFramesARead = 8192;

// Splits interleaved frames into one array per channel.
void deinterleave(const float* frames, int32_t count, int channels, std::array<std::vector<float>, 2>& into, int at)
{
    // Frames land at offset at, so a hop gathered in several reads lines up.
    if (channels == 1) {
        std::copy_n(frames, count, into[0].data() + at);
        return;
    }
    float* left = into[0].data() + at;
    float* right = into[1].data() + at;
    for (int32_t i = 0; i < count; ++i) {
        left[i] = frames[2 * i];
        right[i] = frames[2 * i + 1];
    }
}

} // namespace

TransformVocoder::TransformVocoder(double speed, int log2Size, int overlapPercent, double pitch)
    : log2Size_(std::clamp(log2Size, 8, 14))
    , overlapFactor_(std::max(1, overlapFactorOf(overlapPercent)))
    , pitch_(pitch)
{
    // With log2Size 11 (M 2048), an overlap factor of 4 and speed 1.5: 4 × 1.5 is 6 so the factor
    // stays, hopIn is 512, hopOut rounds 341.3 to 341, and ratio_ is 0.666, taken from the rounded
    // hops.
    speed = speed > 0 ? speed : 1.0;
    // Fewer than two frames overlapping an output frame leave gaps.
    if (overlapFactor_ * speed < 2)
        overlapFactor_ *= 2;
    const int m = 1 << log2Size_;
    overlapFactor_ = std::min(overlapFactor_, m);
    hopIn_ = m / overlapFactor_;
    hopOut_ = std::clamp(static_cast<int>(std::lround(hopIn_ / speed)), 1, m);
    ratio_ = static_cast<double>(hopOut_) / hopIn_;
}

bool TransformVocoder::link(Ofx::Transform* from)
{
    if (!Ofx::Transform::link(from) || !from)
        return false;
    channelCount = std::clamp(channelCount, 1, 2);
    block_.assign(static_cast<size_t>(std::min(hopIn_, mostFramesARead)) * channelCount, 0.0f);
    for (int c = 0; c < channelCount; ++c) {
        staged_[c].assign(hopIn_, 0.0f);
        synthesised_[c].assign(hopOut_, 0.0f);
    }
    setupVocoders();
    return true;
}

void TransformVocoder::setupVocoders()
{
    for (int c = 0; c < channelCount; ++c) {
        vocoders_[c].setWindow(FourierWindow::Kaiser);
        vocoders_[c].setup(log2Size_, overlapFactor_, ratio_, 1);
        vocoders_[c].setPitch(static_cast<float>(pitch_ > 0 ? pitch_ : 0));
    }
    framesIn_ = framesOut_ = 0;
    outputAt_ = outputEnd_ = 0;
    sourceEnded_ = false;
    // Where in the input the first frame given out lies: overlap-add (of
    // spectra or of oscillators) gives out the first hop whose frames reach
    // past M. Silence ahead of the sound and frames dropped from the output
    // put it at 0.
    const int m = 1 << log2Size_;
    // Example: M 2048, hopIn 256, hopOut 640 (speed 0.4, the factor doubled to 8) gives firstHop 4
    // and start 1024 − 1433.6 = −409.6; no silence is fed ahead, and llround(409.6 × 2.5) = 1024
    // output frames are dropped.
    const int firstHop = (m + hopOut_ - 1) / hopOut_;
    double start = firstHop * static_cast<double>(hopIn_) - 0.5 * m * (1 + 1 / ratio_);
    leadLeft_ = start > 0 ? static_cast<int>(std::ceil(start)) : 0;
    start -= leadLeft_;
    dropLeft_ = std::llround(-start * ratio_);
}

void TransformVocoder::reset()
{
    Ofx::Transform::reset();
    setupVocoders();
}

double TransformVocoder::position()
{
    const double start = source ? source->startTime() : 0.0;
    return start + static_cast<double>(framesOut_) / std::max(sampleRate, 1) / ratio_;
}

int64_t TransformVocoder::limit() const
{
    // Silence fed ahead is not counted in framesIn_, so only real input sets the length.
    return std::llround(static_cast<double>(framesIn_) * ratio_);
}

bool TransformVocoder::gather()
{
    int done = std::min(leadLeft_, hopIn_);
    leadLeft_ -= done;
    for (int c = 0; c < channelCount; ++c)
        std::fill_n(staged_[c].data(), done, 0.0f);
    while (done < hopIn_ && !sourceEnded_) {
        const int32_t want = std::min(hopIn_ - done, mostFramesARead);
        const int32_t got = source->read(block_.data(), want);
        // A zero or failed read ends the source; only a failure returns false, and the rest of the
        // hop is zeros either way.
        if (got <= 0) {
            sourceEnded_ = true;
            if (got < 0)
                return false;
            break;
        }
        deinterleave(block_.data(), got, channelCount, staged_, done);
        done += got;
        framesIn_ += got;
    }
    for (int c = 0; c < channelCount; ++c)
        std::fill(staged_[c].begin() + done, staged_[c].end(), 0.0f);
    return true;
}

int32_t TransformVocoder::read(float* buffer, int32_t count)
{
    if (!source || staged_[0].empty())
        return 0;
    int32_t done = 0;
    while (done < count) {
        if (outputAt_ < outputEnd_) {
            const int32_t n = std::min(outputEnd_ - outputAt_, count - done);
            const int from = outputAt_;
            if (channelCount == 1) {
                std::copy_n(synthesised_[0].data() + from, n, buffer + done);
            } else {
                const float* left = synthesised_[0].data() + from;
                const float* right = synthesised_[1].data() + from;
                float* out = buffer + static_cast<int64_t>(done) * 2;
                for (int32_t i = 0; i < n; ++i) {
                    out[2 * i] = left[i];
                    out[2 * i + 1] = right[i];
                }
            }
            outputAt_ += n;
            done += n;
            framesOut_ += n;
            continue;
        }
        // After the source ends, zero hops are still pushed through until the output reaches
        // limit(), draining what the vocoders hold.
        if (sourceEnded_ && framesOut_ >= limit())
            break;
        // A failure returns the frames already written this call, or the negative code when there
        // are none.
        if (!gather())
            return done > 0 ? done : -3;
        bool valid = true;
        for (int c = 0; c < channelCount; ++c) {
            vocoders_[c].analyseHop(staged_[c].data());
            valid = vocoders_[c].synthesiseHop(synthesised_[c].data());
        }
        // When valid ends false nothing goes out from this hop and the loop gathers the next.
        if (!valid)
            continue;
        // dropLeft_ may span several hops; each takes up to hopOut frames off its front.
        const auto dropped = static_cast<int32_t>(std::min<int64_t>(dropLeft_, hopOut_));
        dropLeft_ -= dropped;
        // The output never outgrows the input times the ratio; the hop's
        // frames past that are dropped.
        const int64_t allowed = sourceEnded_ ? limit() - framesOut_ : hopOut_;
        outputAt_ = dropped;
        outputEnd_ = dropped + static_cast<int32_t>(std::clamp<int64_t>(allowed, 0, hopOut_ - dropped));
    }
    return done;
}

TransformSimilarity::TransformSimilarity(double speed, double searchRange, double windowSize, int rate)
{
    // Example at 44100 frames a second, window 0.02 s, search 0.01 s, speed 1.25: window_ 882,
    // searchFrames_ 882, hopIn_ 1103, ratio_ 0.7996, step_ 4, ringLength_ 5513.
    speed = speed > 0 ? speed : 1.0;
    rate = std::max(rate, 1);
    searchFrames_ = std::max(1, static_cast<int>(rate * std::max(searchRange, 0.0) * 2));
    window_ = std::max(2, static_cast<int>(rate * std::max(windowSize, 0.0)));
    hopIn_ = std::max(1, static_cast<int>(std::lround(window_ * speed)));
    ratio_ = static_cast<double>(window_) / hopIn_;
    step_ = std::max(1, rate / 11025);
    ringLength_ = 4 * window_ + hopIn_ + searchFrames_;
    const int l = window_;
    // fade_ rises as sin² from 0 over its first L entries and mirrors that to fall over the last
    // L; the rising half weights a window's first L frames, the falling half its last L.
    fade_.assign(2 * static_cast<size_t>(l), 0.0f);
    for (int i = 0; i < l; ++i) {
        const double s = std::sin(std::numbers::pi * i / (2 * l - 1));
        fade_[i] = fade_[2 * l - 1 - i] = static_cast<float>(s * s);
    }
}

bool TransformSimilarity::link(Ofx::Transform* from)
{
    if (!Ofx::Transform::link(from) || !from)
        return false;
    channelCount = std::clamp(channelCount, 1, 2);
    for (int c = 0; c < channelCount; ++c) {
        // Each ring holds its frames twice, so a window read through at() runs contiguous for up
        // to ringLength_ frames without wrapping.
        rings_[c].assign(2 * static_cast<size_t>(ringLength_), 0.0f);
        out_[c].assign(2 * static_cast<size_t>(window_), 0.0f);
    }
    block_.assign(static_cast<size_t>(mostFramesARead) * channelCount, 0.0f);
    started_ = false;
    return true;
}

void TransformSimilarity::reset()
{
    Ofx::Transform::reset();
    started_ = false;
}

double TransformSimilarity::position()
{
    const double start = source ? source->startTime() : 0.0;
    return start + static_cast<double>(framesOut_) / std::max(sampleRate, 1) / ratio_;
}

const float* TransformSimilarity::at(int channel, int64_t frame) const
{
    return rings_[channel].data() + frame % ringLength_;
}

void TransformSimilarity::fillTo(int64_t until)
{
    while (filled_ < until) {
        const int32_t want = static_cast<int32_t>(std::min<int64_t>(until - filled_, mostFramesARead));
        int32_t got = 0;
        // Leading silence goes in before any source frame and is not counted in framesIn_.
        if (leadLeft_ > 0) {
            got = std::min(want, leadLeft_);
            leadLeft_ -= got;
            std::fill_n(block_.data(), static_cast<size_t>(got) * channelCount, 0.0f);
        } else if (!sourceEnded_) {
            got = source->read(block_.data(), want);
            if (got > 0)
                framesIn_ += got;
        }
        if (got <= 0) {
            // Past the end (or after a failure, which ends the stream too)
            // the rings fill with silence.
            sourceEnded_ = true;
            std::fill_n(block_.data(), static_cast<size_t>(want) * channelCount, 0.0f);
            got = want;
        }
        for (int c = 0; c < channelCount; ++c) {
            float* ring = rings_[c].data();
            const float* from = block_.data() + c;
            for (int32_t i = 0; i < got; ++i) {
                const int64_t index = (filled_ + i) % ringLength_;
                ring[index] = ring[index + ringLength_] = from[static_cast<int64_t>(i) * channelCount];
            }
        }
        filled_ += got;
    }
}

void TransformSimilarity::start()
{
    filled_ = framesIn_ = framesOut_ = 0;
    outputHalf_ = 0;
    ready_ = 0;
    sourceEnded_ = false;
    // A window laid out at output kL spans 2L output frames, whose middle
    // should come from input (kL + L) / ratio: it starts at k hopIn + hopIn
    // - L. When that is before the sound, the rings begin with silence.
    const int lead = std::max(0, window_ - hopIn_);
    leadLeft_ = lead;
    nominal_ = hopIn_ - window_ + lead;
    // The first window continues the sound's start, faded in over frames
    // that were never faded out.
    matched_ = lead;
    firstBlock_ = true;
    fillTo(nominal_ + searchFrames_ + 3 * static_cast<int64_t>(window_));
    for (int c = 0; c < channelCount; ++c) {
        const float* ring = at(c, lead);
        for (int i = 0; i < window_; ++i)
            out_[c][i] = ring[i] * fade_[window_ + i];
    }
    started_ = true;
}

int64_t TransformSimilarity::choose()
{
    // The natural continuation serves while it is no further ahead of the
    // nominal position than the search would look; the candidates start at
    // the nominal position and look forward only, so the output never goes
    // back over input it has already used.
    const int64_t ahead = matched_ - nominal_;
    // Continuing the example (window 882, hopIn 1103, search 882): the first block takes matched_
    // 0; the next has nominal_ 1324 and matched_ 882, 442 behind, so the 882 candidates from 1324
    // are searched.
    if (firstBlock_ || (ahead >= 0 && ahead <= searchFrames_)) {
        firstBlock_ = false;
        lastOffset_ = ahead;
        return matched_;
    }
    const int64_t first = nominal_;
    // The window most like the one that would have followed the last: the
    // left channel decides for both, so they stay together.
    const float* reference = at(0, matched_);
    const int span = 2 * window_;
    // best starts at window_ × 10000, so nominal_ is taken if no sum falls under it. The inner
    // loop compares every step_-th of the 2L frames and stops once a sum passes best.
    double best = static_cast<double>(window_) * 10000.0;
    int64_t chosen = nominal_;
    for (int64_t candidate = first; candidate < first + searchFrames_; ++candidate) {
        const float* other = at(0, candidate);
        double sum = 0;
        for (int k = 0; k < span && sum <= best; k += step_) {
            const double d = reference[k] - other[k];
            sum += d * d;
        }
        if (sum < best) {
            best = sum;
            chosen = candidate;
        }
    }
    lastOffset_ = chosen - nominal_;
    return chosen;
}

void TransformSimilarity::makeBlock()
{
    // The rising half of the chosen window is added into the half being given out, which holds the
    // previous window's falling half; the falling half overwrites the other half of out_ for the
    // next block.
    fillTo(nominal_ + searchFrames_ + 3 * static_cast<int64_t>(window_));
    const int64_t chosen = choose();
    const int l = window_;
    const int half = outputHalf_;
    const float* rise = fade_.data();
    for (int c = 0; c < channelCount; ++c) {
        const float* ring = at(c, chosen);
        float* out = out_[c].data();
        for (int i = 0; i < l; ++i)
            out[half + i] += ring[i] * rise[i];
        float* next = out + (l - half);
        for (int i = l; i < 2 * l; ++i)
            next[i - l] = ring[i] * rise[i];
    }
    nominal_ += hopIn_;
    // matched_ is where the chosen window's falling half begins, so a next window from there
    // overlays the same frames.
    matched_ = chosen + l;
    ready_ = l;
}

int32_t TransformSimilarity::read(float* buffer, int32_t count)
{
    if (!source || rings_[0].empty())
        return 0;
    if (!started_)
        start();
    int32_t done = 0;
    while (done < count) {
        if (ready_ == 0)
            makeBlock();
        int64_t n = std::min(ready_, count - done);
        // After the source ends, output stops at framesIn_ times ratio, so the silence filling the
        // rings past the end goes out only up to that count.
        if (sourceEnded_)
            n = std::min<int64_t>(n, std::llround(static_cast<double>(framesIn_) * ratio_) - framesOut_);
        if (n <= 0)
            break;
        // out_ holds two halves of L frames; outputHalf_ names the one being read and ready_
        // counts down from L within it, after which the halves swap.
        const int from = outputHalf_ + (window_ - ready_);
        for (int c = 0; c < channelCount; ++c) {
            const float* out = out_[c].data() + from;
            float* to = buffer + static_cast<int64_t>(done) * channelCount + c;
            for (int64_t i = 0; i < n; ++i)
                to[i * channelCount] = out[i];
        }
        ready_ -= static_cast<int32_t>(n);
        done += static_cast<int32_t>(n);
        framesOut_ += n;
        if (ready_ == 0)
            outputHalf_ = window_ - outputHalf_;
    }
    return done;
}
