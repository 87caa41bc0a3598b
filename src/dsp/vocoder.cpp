#include "dsp/vocoder.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double twoPi = 2 * std::numbers::pi;

double wrapped(double angle)
{
    return angle - twoPi * std::floor(angle / twoPi + 0.5);
}

// atan2 within 7e-7 rad, without a call, so that a loop over the bins runs
// on vectors: atan on [0, 1] as a polynomial, then the octant.
inline float quickAtan2(float y, float x)
{
    constexpr float halfPi = std::numbers::pi_v<float> / 2;
    const float ax = std::abs(x), ay = std::abs(y);
    const float big = std::max(ax, ay), small = std::min(ax, ay);
    const float a = big > 0 ? small / big : 0.0f;
    const float s = a * a;
    float r = -0.0040540580f;
    r = r * s + 0.0218612288f;
    r = r * s - 0.0559098861f;
    r = r * s + 0.0964200441f;
    r = r * s - 0.1390853351f;
    r = r * s + 0.1994653599f;
    r = r * s - 0.3332985605f;
    r = r * s * a + a;
    r = ay > ax ? halfPi - r : r;
    r = x < 0 ? 2 * halfPi - r : r;
    return y < 0 ? -r : r;
}

} // namespace

void Vocoder::setup(int log2Size, int overlap, double stretch, int rate)
{
    setSize(log2Size);
    const int m = size();
    const int n = points();
    rate_ = rate;
    hopIn_ = std::max(1, m / std::max(1, overlap));
    hopOut_ = std::clamp(static_cast<int>(std::lround(hopIn_ * stretch)), 1, m);
    inputRing_.assign(m, 0);
    outputRing_.assign(m, 0);
    lastPhase_.assign(n + 1, 0);
    synthesisPhase_.assign(n + 1, 0);
    bankReady_ = false;
    reset();
    // The analysis window is the transform's, normalised and made symmetric;
    // the synthesis window divides it by the overlap-add sum of its squares
    // at each position, so an unchanged spectrum comes back at unit gain
    // even where that sum ripples (the Kaiser window at 75 %).
    analysisWindow_.assign(m, 0);
    synthesisWindow_.assign(m, 0);
    for (int i = 0; i < n; ++i)
        analysisWindow_[i] = analysisWindow_[m - 1 - i] = windowGain() * window()[i];
    std::vector<double> sums(hopOut_, 0.0);
    for (int i = 0; i < m; ++i)
        sums[i % hopOut_] += static_cast<double>(analysisWindow_[i]) * analysisWindow_[i];
    // A sine of amplitude A puts (A / 2M)² M Σ w² into its lobe; the bank
    // sounds an amplitude times N.
    double squares = 0;
    for (int i = 0; i < m; ++i)
        squares += static_cast<double>(analysisWindow_[i]) * analysisWindow_[i];
    lobeGain_ = static_cast<float>(4.0 / std::sqrt(m * squares));
    for (int i = 0; i < m; ++i) {
        const double sum = sums[i % hopOut_];
        synthesisWindow_[i] = sum > 0 ? static_cast<float>(analysisWindow_[i] / sum) : 0.0f;
    }
}

void Vocoder::reset()
{
    std::fill(inputRing_.begin(), inputRing_.end(), 0.0f);
    std::fill(outputRing_.begin(), outputRing_.end(), 0.0f);
    inputPos_ = outputPos_ = 0;
    primed_ = false;
}

void Vocoder::setPitch(float pitch)
{
    pitch_ = pitch > 0 ? pitch : 0;
}

void Vocoder::takeHop(const float* input)
{
    const int m = size();
    for (int i = 0; i < hopIn_; ++i)
        inputRing_[(inputPos_ + i) & (m - 1)] = input[i];
    inputPos_ = (inputPos_ + hopIn_) & (m - 1);
    // The ring from its oldest sample on, in two straight runs.
    float* d = data();
    const int first = m - inputPos_;
    const float* ring = inputRing_.data();
    const float* window = analysisWindow_.data();
    for (int k = 0; k < first; ++k)
        d[k] = ring[inputPos_ + k] * window[k];
    for (int k = first; k < m; ++k)
        d[k] = ring[k - first] * window[k];
    forward();
}

void Vocoder::analyseSpectrum(const float* input)
{
    takeHop(input);
}

void Vocoder::analyseHop(const float* input)
{
    const int m = size();
    const int n = points();
    takeHop(input);
    float* d = data();
    // The phase advance beyond the one a bin's centre frequency makes over a
    // hop gives the true frequency.
    const double binWidth = static_cast<double>(rate_) / m;
    const double perRadian = rate_ / (hopIn_ * twoPi);
    // Magnitudes and phases first, in a loop of their own that runs on
    // vectors; the phases are then unwrapped in doubles.
    magnitudes_.resize(n + 1);
    phases_.resize(n + 1);
    float* magnitudes = magnitudes_.data();
    float* phases = phases_.data();
    for (int i = 0; i <= n; ++i) {
        const float re = d[2 * i], im = d[2 * i + 1];
        magnitudes[i] = std::sqrt(re * re + im * im);
        phases[i] = -quickAtan2(im, re);
    }
    for (int i = 0; i <= n; ++i) {
        double delta = 0;
        if (magnitudes[i] != 0) {
            const double phase = phases[i];
            delta = wrapped(phase - lastPhase_[i] - twoPi * i * hopIn_ / m);
            lastPhase_[i] = phase;
        }
        d[2 * i] = magnitudes[i];
        d[2 * i + 1] = static_cast<float>(delta * perRadian + binWidth * i);
    }
}

bool Vocoder::synthesiseHop(float* output)
{
    return pitch_ > 0 ? oscillators(output) : overlapAdd(output);
}

bool Vocoder::overlapAdd(float* output)
{
    const int n = points();
    float* d = data();
    const double radiansPerUnit = twoPi * hopOut_ / rate_;
    for (int i = 0; i <= n; ++i) {
        const double phase = wrapped(synthesisPhase_[i] + radiansPerUnit * d[2 * i + 1]);
        synthesisPhase_[i] = phase;
        const float magnitude = d[2 * i];
        d[2 * i] = static_cast<float>(magnitude * std::cos(phase));
        d[2 * i + 1] = static_cast<float>(-magnitude * std::sin(phase));
    }
    return synthesiseSpectrum(output);
}

bool Vocoder::synthesiseSpectrum(float* output)
{
    const int m = size();
    float* d = data();
    inverse();
    // From the ring's position to its end, then from its start.
    const int first = m - outputPos_;
    float* ring = outputRing_.data();
    const float* window = synthesisWindow_.data();
    for (int k = 0; k < first; ++k)
        ring[outputPos_ + k] += d[k] * window[k];
    for (int k = first; k < m; ++k)
        ring[k - first] += d[k] * window[k];
    // The hop on which the ring first wraps is the first complete one.
    const bool valid = primed_ || outputPos_ + hopOut_ >= m;
    for (int k = 0; k < hopOut_; ++k) {
        float& sample = outputRing_[(outputPos_ + k) & (m - 1)];
        if (valid)
            output[k] = sample;
        sample = 0;
    }
    outputPos_ += hopOut_;
    if (outputPos_ >= m) {
        outputPos_ &= m - 1;
        primed_ = true;
    }
    return valid;
}

bool Vocoder::oscillators(float* output)
{
    const int n = points();
    if (!bankReady_) {
        bank_.setup(n);
        bankReady_ = true;
    }
    const int bins = pitch_ > 1 ? static_cast<int>(n / pitch_) : n;
    amplitudes_.resize(n);
    increments_.resize(n);
    oscOut_.resize(OscillatorBank::paddedLength(hopOut_));
    const float* d = data();
    const float perUnit = static_cast<float>(pitch_ * OscillatorBank::turn / rate_);
    // One oscillator per partial, at the bin of its peak, as loud as its
    // whole lobe: the bins beside a peak have oscillators of the same
    // frequency whose phases, run apart by the frequencies measured while a
    // sound starts, would cancel the partial. The energy of a lobe gives the
    // partial's amplitude wherever between two bins it lies (Parseval).
    int lobeStart = 0;
    for (int j = 0; j < bins; ++j) {
        const float m = d[2 * j];
        const float before = j > 0 ? d[2 * (j - 1)] : -1.0f;
        const float after = j + 1 <= n ? d[2 * (j + 1)] : -1.0f;
        amplitudes_[j] = 0;
        increments_[j] = perUnit * d[2 * j + 1];
        if (m >= before && m > after) {
            // The lobe runs from the lowest point below the peak to the one
            // above it.
            int lobeEnd = j + 1;
            while (lobeEnd < n && d[2 * (lobeEnd + 1)] < d[2 * lobeEnd])
                ++lobeEnd;
            float energy = 0;
            for (int k = lobeStart; k < lobeEnd; ++k)
                energy += d[2 * k] * d[2 * k];
            amplitudes_[j] = std::sqrt(energy) * lobeGain_;
            lobeStart = lobeEnd;
        } else if (m < before && m <= after) {
            lobeStart = std::max(lobeStart, j);
        }
    }
    bank_.run(amplitudes_.data(), increments_.data(), bins, hopOut_, static_cast<float>(n), oscOut_.data());
    std::copy_n(oscOut_.data(), hopOut_, output);
    return true;
}

bool Vocoder::modifyAndSynthesise(float* output, const float* values, int mode)
{
    float* d = data();
    const int n = points();
    for (int k = 0; k < n; ++k) {
        float& magnitude = d[2 * k];
        switch (mode) {
        case 1:
            if (magnitude < values[k])
                magnitude = 0;
            break;
        case 2:
            magnitude *= values[k];
            break;
        case 3:
            magnitude = magnitude > values[k] ? magnitude - values[k] : 0;
            break;
        }
    }
    return synthesiseHop(output);
}
