#include "dsp/fourier.h"
#include "dsp/spectral_oscillators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// One new partial drawn into a spectrum and transformed back is the
// windowed sinusoid it stands for: at its frequency, level and analysed
// phase, also where its bins reach past bin 0 or M/2 and come back mirrored.
TEST(SpectralOscillators, APartialTransformsBackToItsWindowedSinusoid)
{
    constexpr double pi = std::numbers::pi;
    constexpr int log2Size = 10, m = 1 << log2Size, n = m / 2;
    Fourier fourier;
    fourier.setWindow(FourierWindow::Kaiser);
    fourier.setSize(log2Size);
    std::vector<float> window(m);
    for (int i = 0; i < n; ++i)
        window[i] = window[m - 1 - i] = fourier.windowGain() * fourier.window()[i];

    for (double position : { 0.3, 0.6, 1.5, 2.3, 100.37, n - 1.7, n - 0.4 }) {
        SpectralOscillators oscillators;
        oscillators.setup(window);
        const int bin = static_cast<int>(std::lround(position));
        const double phase = 0.7; // at the frame's centre
        const double analysed = pi * bin * (m - 1.0) / m - phase;
        const SpectralOscillators::Partial partial { bin, position, 0.8f, static_cast<float>(std::cos(analysed)),
            static_cast<float>(std::sin(analysed)) };
        oscillators.render({ partial }, m / 8, fourier.data());
        fourier.inverse();

        double error = 0, energy = 0;
        for (int k = 0; k < m; ++k) {
            const double expected = 0.8 * window[k] * std::cos(2 * pi * position * (k - (m - 1) / 2.0) / m + phase);
            error += (fourier.data()[k] - expected) * (fourier.data()[k] - expected);
            energy += expected * expected;
        }
        EXPECT_LT(10 * std::log10(error / energy), -45) << "at bin " << position;
    }
}

} // namespace
