#include "dsp/vocoder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "dsp/vector_math.h"

namespace {

constexpr double twoPi = 2 * std::numbers::pi;

// Lobes weaker than this, on the forward transform's 1/M scale, are not
// sounded.
constexpr float quietest = 5e-8f;

// Bin by bin: the magnitude, and the true frequency from the phase turned
// since the last hop in which the bin sounded (held as a unit phasor in
// previousRe, previousIm) beyond the turn of the bin's centre frequency (expected). A
// silent bin keeps its phasor and reads as its centre frequency.
[[gnu::always_inline]] inline void measureBins(
    float* d, float* previousRe, float* previousIm, const float* expected, int count, float perRadian, float binWidth)
{
    constexpr auto twoPiF = static_cast<float>(twoPi);
    for (int i = 0; i < count; ++i) {
        const float re = d[2 * i], im = d[2 * i + 1];
        const float pr = previousRe[i], pi = previousIm[i];
        const float magnitude = std::sqrt(re * re + im * im);
        // -arg(X conj(P)): the phase turned, in this code's sign.
        float delta = -quickAtan2(im * pr - re * pi, re * pr + im * pi) - expected[i];
        delta -= twoPiF * nearestWhole(delta * static_cast<float>(1 / twoPi));
        const bool sounding = magnitude != 0;
        const float inverse = 1.0f / (sounding ? magnitude : 1.0f);
        previousRe[i] = sounding ? re * inverse : pr;
        previousIm[i] = sounding ? im * inverse : pi;
        d[2 * i] = magnitude;
        d[2 * i + 1] = (sounding ? delta * perRadian : 0.0f) + binWidth * static_cast<float>(i);
    }
}

// Bin by bin, each bin's synthesis phase (in turns) advanced by its
// frequency over the output hop; the magnitude then turned to it.
[[gnu::always_inline]] inline void turnBins(float* d, double* turns, int count, double turnsPerUnit)
{
    for (int i = 0; i < count; ++i) {
        double turn = turns[i] + turnsPerUnit * d[2 * i + 1];
        turn -= nearestWhole(turn);
        turns[i] = turn;
        const auto r = static_cast<float>(turn);
        const float magnitude = d[2 * i];
        d[2 * i] = magnitude * cosTurn(r);
        d[2 * i + 1] = -magnitude * sinTurn(r);
    }
}

void measureBinsPlain(
    float* d, float* previousRe, float* previousIm, const float* expected, int count, float perRadian, float binWidth)
{
    measureBins(d, previousRe, previousIm, expected, count, perRadian, binWidth);
}

void turnBinsPlain(float* d, double* turns, int count, double turnsPerUnit)
{
    turnBins(d, turns, count, turnsPerUnit);
}

#ifdef OSTREVAN_WIDE_LOOPS
OSTREVAN_WIDE_TARGET void measureBinsWide(
    float* d, float* previousRe, float* previousIm, const float* expected, int count, float perRadian, float binWidth)
{
    measureBins(d, previousRe, previousIm, expected, count, perRadian, binWidth);
}

OSTREVAN_WIDE_TARGET void turnBinsWide(float* d, double* turns, int count, double turnsPerUnit)
{
    turnBins(d, turns, count, turnsPerUnit);
}
#endif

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
    // Phase 0 before the first hop.
    previousRe_.assign(n + 1, 1.0f);
    previousIm_.assign(n + 1, 0.0f);
    expected_.resize(n + 1);
    for (int i = 0; i <= n; ++i)
        expected_[i] = static_cast<float>(twoPi * ((static_cast<int64_t>(i) * hopIn_) % m) / m);
    synthesisTurns_.assign(n + 1, 0);
    oscillatorsReady_ = false;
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
    // A sine of amplitude A puts (A / 2M)² M Σ w² into its lobe.
    double squares = 0;
    for (int i = 0; i < m; ++i)
        squares += static_cast<double>(analysisWindow_[i]) * analysisWindow_[i];
    lobeGain_ = static_cast<float>(2.0 * std::sqrt(m / squares));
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
    takeHop(input);
    const int m = size();
    const auto binWidth = static_cast<float>(static_cast<double>(rate_) / m);
    const auto perRadian = static_cast<float>(rate_ / (hopIn_ * twoPi));
#ifdef OSTREVAN_WIDE_LOOPS
    if (widerVectors())
        return measureBinsWide(
            data(), previousRe_.data(), previousIm_.data(), expected_.data(), points() + 1, perRadian, binWidth);
#endif
    measureBinsPlain(data(), previousRe_.data(), previousIm_.data(), expected_.data(), points() + 1, perRadian, binWidth);
}

bool Vocoder::synthesiseHop(float* output)
{
    return pitch_ > 0 ? soundOscillators(output) : overlapAdd(output);
}

bool Vocoder::overlapAdd(float* output)
{
    const double turnsPerUnit = static_cast<double>(hopOut_) / rate_;
#ifdef OSTREVAN_WIDE_LOOPS
    if (widerVectors()) {
        turnBinsWide(data(), synthesisTurns_.data(), points() + 1, turnsPerUnit);
        return synthesiseSpectrum(output);
    }
#endif
    turnBinsPlain(data(), synthesisTurns_.data(), points() + 1, turnsPerUnit);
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

bool Vocoder::soundOscillators(float* output)
{
    const int n = points();
    if (!oscillatorsReady_) {
        oscillators_.setup(analysisWindow_);
        oscillatorsReady_ = true;
    }
    const float* d = data();
    const double perUnit = pitch_ * size() / static_cast<double>(rate_);
    // One oscillator per partial, at the bin of its peak, as loud as its
    // whole lobe: the bins beside a peak have oscillators of the same
    // frequency whose phases, run apart by the frequencies measured while a
    // sound starts, would cancel the partial. The energy of a lobe gives the
    // partial's amplitude wherever between two bins it lies (Parseval).
    partials_.clear();
    int lobeStart = 0;
    for (int j = 0; j < n; ++j) {
        const float m = d[2 * j];
        const float before = j > 0 ? d[2 * (j - 1)] : -1.0f;
        const float after = d[2 * (j + 1)];
        if (m >= before && m > after) {
            // The lobe runs from the lowest point below the peak to the one
            // above it.
            int lobeEnd = j + 1;
            while (lobeEnd < n && d[2 * (lobeEnd + 1)] < d[2 * lobeEnd])
                ++lobeEnd;
            float energy = 0;
            for (int k = lobeStart; k < lobeEnd; ++k)
                energy += d[2 * k] * d[2 * k];
            lobeStart = lobeEnd;
            const float amplitude = std::sqrt(energy) * lobeGain_;
            const double position = perUnit * d[2 * j + 1];
            // Partials shifted to or past the highest frequency are left out.
            if (amplitude >= quietest * n && position > 0 && position < n)
                partials_.push_back({ j, position, amplitude, previousRe_[j], previousIm_[j] });
        } else if (m < before && m <= after) {
            lobeStart = std::max(lobeStart, j);
        }
    }
    oscillators_.render(partials_, hopOut_, data());
    return synthesiseSpectrum(output);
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
