/*
 * Measuring transforms pass each block they read from their source back unchanged and fold it into
 * running per-channel figures, so a scan is one full read of the chain followed by reading the
 * results. TransformScanLevels keeps sums, peaks with the time each was reached, and means.
 * TransformScanAverage keeps the RMS of samples whose short windowed peak passes the gate, with
 * one ShortPeakLevel window per channel. scanToEnd drives such a chain to its end, and the running
 * figures carry over between reads until reset (or link) clears them.
 */
#include "effects/level_scanners.h"

#include "pipeline/transform_buffer.h"

#include <algorithm>
#include <cmath>

void TransformScanLevels::reset()
{
    channels_ = {};
    frames_ = 0;
    if (source)
        source->reset();
}

int32_t TransformScanLevels::read(float* buffer, int32_t count)
{
    int32_t got = source->read(buffer, count);
    if (got <= 0)
        return got;
    const int stride = channelCount;
    // Only the first two channels are measured; with more, the stride still steps over every
    // channel of a frame.
    const int measured = std::min(stride, 2);
    for (int c = 0; c < measured; ++c) {
        Channel& channel = channels_[c];
        double sum = channel.sum;
        double peak = channel.peak;
        // Stays -1 unless this block beats the stored peak, and the strict comparison keeps the
        // first frame where a peak was reached. At 48000 Hz, with 8192 frames already read and a
        // new peak at i = 100, peakTime is 8292 / 48000 ≈ 0.173 s.
        int64_t peakFrame = -1;
        for (int32_t i = 0; i < got; ++i) {
            const double sample = buffer[static_cast<int64_t>(i) * stride + c];
            sum += sample;
            if (std::abs(sample) > peak) {
                peak = std::abs(sample);
                peakFrame = i;
            }
        }
        channel.sum = sum;
        if (peakFrame >= 0) {
            channel.peak = peak;
            channel.peakTime = static_cast<double>(frames_ + peakFrame) / sampleRate;
        }
    }
    frames_ += got;
    for (int c = 0; c < measured; ++c)
        channels_[c].average = channels_[c].sum / static_cast<double>(frames_);
    // A mono source mirrors its figures into the right channel, so right() can be read whatever
    // the source.
    if (stride == 1)
        channels_[1] = channels_[0];
    return got;
}

void ShortPeakLevel::resize(int32_t length)
{
    ring_.assign(static_cast<size_t>(std::max(length, 0)), 0.0f);
    write_ = 0;
    maximum_ = 0;
}

void ShortPeakLevel::clear()
{
    std::fill(ring_.begin(), ring_.end(), 0.0f);
    write_ = 0;
    maximum_ = 0;
}

// With length 3, ring {0.2, 0.5, 0.1}, write_ 1 and maximum_ 1, pushing 0.3 overwrites the
// maximum: the others give 0.2, not above 0.3, so maximum_ stays 1 and 0.3 is returned.
float ShortPeakLevel::push(float sample)
{
    const auto length = static_cast<int32_t>(ring_.size());
    if (length == 0)
        return 0.0f;
    const float magnitude = std::abs(sample);
    // A magnitude above the window's maximum becomes the maximum at the slot about to be written.
    if (magnitude > ring_[maximum_]) {
        maximum_ = write_;
    } else if (write_ == maximum_) {
        // The maximum leaves the window: the largest of the others, or the
        // new magnitude when it is at least as large.
        int32_t best = write_ == 0 ? 1 % length : 0;
        for (int32_t i = 0; i < length; ++i)
            if (i != write_ && ring_[i] > ring_[best])
                best = i;
        maximum_ = length > 1 && ring_[best] > magnitude ? best : write_;
    }
    ring_[write_] = magnitude;
    if (++write_ == length)
        write_ = 0;
    return ring_[maximum_];
}

bool TransformScanAverage::link(Ofx::Transform* from)
{
    if (!TransformLeftRight::link(from))
        return false;
    // The window is 5 ms plus one frame, truncated: at 44100 Hz, 220.5 + 1 gives 221 frames. A
    // mono source gets no right window.
    const auto length = static_cast<int32_t>(sampleRate * 0.005 + 1);
    peaks_[0].resize(length);
    peaks_[1].resize(channelCount > 1 ? length : 0);
    squares_ = {};
    counts_ = {};
    rms_ = {};
    return true;
}

void TransformScanAverage::reset()
{
    for (auto& peak : peaks_)
        peak.clear();
    squares_ = {};
    counts_ = {};
    rms_ = {};
    if (source)
        source->reset();
}

template <int Channels> void TransformScanAverage::measure(const float* buffer, int32_t count)
{
    for (int c = 0; c < Channels; ++c) {
        ShortPeakLevel& peak = peaks_[c];
        double squares = squares_[c];
        int64_t counted = counts_[c];
        for (int32_t i = 0; i < count; ++i) {
            const float sample = buffer[static_cast<int64_t>(i) * Channels + c];
            // The window's peak covers this sample and the ones before it. Only samples it passes
            // add their square, so the RMS is over loud frames alone.
            if (peak.push(sample) > gate) {
                squares += static_cast<double>(sample) * sample;
                ++counted;
            }
        }
        squares_[c] = squares;
        counts_[c] = counted;
        // With no counted sample the previous RMS (0 after reset) is kept instead of dividing by
        // zero.
        if (counted > 0)
            rms_[c] = std::sqrt(squares / static_cast<double>(counted));
    }
}

int32_t TransformScanAverage::read(float* buffer, int32_t count)
{
    int32_t got = source->read(buffer, count);
    if (got <= 0)
        return got;
    if (channelCount == 1) {
        measure<1>(buffer, got);
        rms_[1] = rms_[0];
    } else {
        measure<2>(buffer, got);
    }
    return got;
}

bool scanToEnd(Ofx::Transform& last, Ofx::Progress* progress)
{
    TransformBuffer buffer;
    if (progress)
        progress->begin();
    bool finished = true;
    for (;;) {
        int32_t got = last.read(buffer.data(), blockFrames);
        // A zero read is the end; a negative one is an error and, like a refused update, makes the
        // result false, while progress->end still runs once begun.
        if (got == 0)
            break;
        if (got < 0 || (progress && !progress->update(last.position()))) {
            finished = false;
            break;
        }
    }
    if (progress)
        progress->end();
    return finished;
}
