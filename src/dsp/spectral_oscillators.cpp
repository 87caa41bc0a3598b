#include "dsp/spectral_oscillators.h"

#include "dsp/vector_math.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;
constexpr int width = SpectralOscillators::width;
constexpr int below = 3; // of the eight bins, those below the partial's whole bin
constexpr int pad = 4;   // bins kept beyond either end of the spectrum

struct Frame {
    const float* kernel;
    const float* centring;
    const SpectralOscillators::Partial* partials;
    const float* turns;
    const float* amplitudes;
    float* termRe;
    float* termIm;
    float* sumRe; // bin 0
    float* sumIm;
    int count;
    int points; // M / 2
};

// The partials' terms into the sums, the spectrum folded as a real frame's
// is, then turned to the window's centre.
[[gnu::always_inline]] inline void draw(const Frame& f, float* spectrum)
{
    for (int t = 0; t < f.count; ++t) {
        f.termRe[t] = f.amplitudes[t] * cosTurn(f.turns[t]);
        f.termIm[t] = -f.amplitudes[t] * sinTurn(f.turns[t]);
    }
    for (int t = 0; t < f.count; ++t) {
        const double position = f.partials[t].position;
        const auto whole = static_cast<int>(position);
        const auto row = static_cast<int>((position - whole) * SpectralOscillators::rowsPerBin + 0.5);
        const float* kernel = f.kernel + row * width;
        float* re = f.sumRe + whole - below;
        float* im = f.sumIm + whole - below;
        const float termRe = f.termRe[t], termIm = f.termIm[t];
        for (int i = 0; i < width; ++i) {
            re[i] += termRe * kernel[i];
            im[i] += termIm * kernel[i];
        }
    }
    // Terms that fell below bin 0 or above M/2 come back mirrored and
    // conjugated; a window centred between two samples puts a sign on those
    // from above.
    const int n = f.points;
    for (int b = 0; b <= pad; ++b) {
        f.sumRe[b] += f.sumRe[-b];
        f.sumIm[b] -= f.sumIm[-b];
    }
    for (int b = n - pad; b <= n; ++b) {
        f.sumRe[b] -= f.sumRe[2 * n - b];
        f.sumIm[b] += f.sumIm[2 * n - b];
    }
    for (int b = 0; b <= n; ++b) {
        const float c = f.centring[2 * b], s = f.centring[2 * b + 1];
        spectrum[2 * b] = f.sumRe[b] * c - f.sumIm[b] * s;
        spectrum[2 * b + 1] = f.sumRe[b] * s + f.sumIm[b] * c;
    }
}

void drawPlain(const Frame& f, float* spectrum)
{
    draw(f, spectrum);
}

#ifdef OSTREVAN_WIDE_LOOPS
OSTREVAN_WIDE_TARGET void drawWide(const Frame& f, float* spectrum)
{
    draw(f, spectrum);
}
#endif

} // namespace

void SpectralOscillators::setup(const std::vector<float>& window)
{
    size_ = static_cast<int>(window.size());
    const int n = size_ / 2;
    hop_ = 0;
    sumRe_.assign(n + 1 + 2 * pad, 0.0f);
    sumIm_.assign(n + 1 + 2 * pad, 0.0f);
    lastTurns_.assign(n + 1, 0.0);
    lastPosition_.assign(n + 1, 0.0);
    lastHop_.assign(n + 1, -2);
    if (window != window_) {
        window_ = window;
        makeTables();
    }
}

void SpectralOscillators::makeTables()
{
    const std::vector<float>& window = window_;
    const int m = size_;
    const int n = m / 2;
    // A window symmetric about c = (M - 1) / 2 transforms to e^(i pi x (M - 1) / M)
    // times R(x) = (1/M) sum w[k] cos(2 pi x (k - c) / M), a real, even
    // kernel: sampled at 1/64 of a bin, then read between the samples, which
    // stays within -90 dB of its peak.
    constexpr int samplesPerBin = 64;
    const double centre = (m - 1) / 2.0;
    std::vector<double> samples((width / 2 + 2) * samplesPerBin + 2);
    for (size_t t = 0; t < samples.size(); ++t) {
        const double angle = 2 * pi * (static_cast<double>(t) / samplesPerBin) / m;
        const std::complex<double> turn = std::polar(1.0, angle);
        std::complex<double> at = std::polar(1.0, -angle * centre);
        double sum = 0;
        for (int k = 0; k < m; ++k) {
            sum += window[k] * at.real();
            at *= turn;
        }
        samples[t] = sum / m;
    }
    const auto transform = [&](double offset) {
        const double at = std::abs(offset) * samplesPerBin;
        const auto whole = static_cast<size_t>(at);
        return samples[whole] + (at - static_cast<double>(whole)) * (samples[whole + 1] - samples[whole]);
    };
    kernel_.resize(static_cast<size_t>(rowsPerBin + 1) * width);
    for (int q = 0; q <= rowsPerBin; ++q) {
        for (int i = 0; i < width; ++i)
            kernel_[q * width + i] = static_cast<float>(transform(i - below - static_cast<double>(q) / rowsPerBin));
    }
    centring_.resize(2 * static_cast<size_t>(n + 1));
    for (int b = 0; b <= n; ++b) {
        const double angle = pi * b * (m - 1.0) / m;
        centring_[2 * b] = static_cast<float>(std::cos(angle));
        centring_[2 * b + 1] = static_cast<float>(std::sin(angle));
    }
}

void SpectralOscillators::render(const std::vector<Partial>& partials, int hopOut, float* spectrum)
{
    const int m = size_;
    const int n = m / 2;
    ++hop_;
    const auto count = static_cast<int>(partials.size());
    turns_.resize(count);
    amplitudes_.resize(count);
    termRe_.resize(count);
    termIm_.resize(count);
    for (int t = 0; t < count; ++t) {
        const Partial& partial = partials[t];
        const int bin = partial.bin;
        int previous = -1;
        for (int candidate : { bin, bin - 1, bin + 1 }) {
            if (candidate < 0 || candidate > n || lastHop_[candidate] != hop_ - 1)
                continue;
            if (previous < 0
                || std::abs(lastPosition_[candidate] - partial.position)
                    < std::abs(lastPosition_[previous] - partial.position))
                previous = candidate;
        }
        // The phase at the frame's centre, in turns: carried over at the
        // mean of the two hops' frequencies, or as analysed when the partial
        // is new.
        double turns = previous >= 0
            ? lastTurns_[previous] + 0.5 * hopOut * (lastPosition_[previous] + partial.position) / m
            : -std::atan2(partial.im, partial.re) / (2 * pi) + 0.5 * bin * (m - 1.0) / m;
        turns -= nearestWhole(turns);
        lastTurns_[bin] = turns;
        lastPosition_[bin] = partial.position;
        lastHop_[bin] = hop_;
        turns_[t] = static_cast<float>(turns);
        amplitudes_[t] = 0.5f * partial.amplitude;
    }
    const Frame frame { kernel_.data(), centring_.data(), partials.data(), turns_.data(), amplitudes_.data(),
        termRe_.data(), termIm_.data(), sumRe_.data() + pad, sumIm_.data() + pad, count, n };
#ifdef OSTREVAN_WIDE_LOOPS
    if (widerVectors())
        drawWide(frame, spectrum);
    else
        drawPlain(frame, spectrum);
#else
    drawPlain(frame, spectrum);
#endif
    std::fill(sumRe_.begin(), sumRe_.end(), 0.0f);
    std::fill(sumIm_.begin(), sumIm_.end(), 0.0f);
}
