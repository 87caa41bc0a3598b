/*
 * Checks the spectrum transform against spectra worked out by hand: a constant frame, a cosine's
 * magnitudes with and without a decibel floor, and which numbers name a window. Each case builds
 * its own transform, sets its size as a base-2 logarithm, and reads results from data() or from
 * the array that magnitudes returns.
 */
#include "dsp/fourier.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Fourier, AConstantFrameIsAllInBinZero)
{
    Fourier fourier;
    fourier.setSize(6);
    for (int i = 0; i < 64; ++i)
        fourier.data()[i] = 0.25f;
    fourier.forward();
    // Bin 0 holds the mean, not the sum: 64 × 0.25 = 16, divided by the 64 samples, gives the 0.25
    // expected here.
    EXPECT_NEAR(fourier.data()[0], 0.25f, 1e-7);
    for (int k = 1; k < 66; ++k)
        EXPECT_NEAR(fourier.data()[k], 0.0f, 1e-7) << k;
}

// A sine on bin 4 has magnitude 1/4 there with a rectangular window (each
// of the two halves of its spectrum holds half, scaled 1/M).
TEST(Fourier, MagnitudesAndTheirDecibelFloor)
{
    struct Case {
        int floorDb;
        float bin4, bin9;
    } cases[] = {
        { 0, 0.25f, 0.0f }, { 120, 6.0204697f * std::log2(0.25f), 6.0204697f * std::log2(1e-6f) },
        { 30, 6.0204697f * std::log2(0.25f), 6.0204697f * std::log2(0.1f) }, // 30 div 20 is 1
    };
    for (const Case& c : cases) {
        Fourier fourier;
        fourier.setWindow(FourierWindow::Rectangular);
        fourier.setSize(5);
        float samples[32];
        for (int i = 0; i < 32; ++i)
            samples[i] = 0.5f * static_cast<float>(std::cos(2 * M_PI * 4 * i / 32));
        const float* got = fourier.magnitudes(samples, 1, c.floorDb);
        EXPECT_NEAR(got[4], c.bin4, 1e-5) << c.floorDb;
        // Bin 9 holds no signal, so it shows what the floor makes of zero: 0 itself when the floor
        // is 0, otherwise the floored level.
        EXPECT_NEAR(got[9], c.bin9, 1e-4) << c.floorDb;
    }
}

TEST(Fourier, WindowsOutsideTheFourAreRefused)
{
    struct Case {
        int number;
        std::optional<FourierWindow> window;
    } cases[] = {
        { -1, std::nullopt },
        { 0, FourierWindow::Rectangular },
        { 3, FourierWindow::Kaiser },
        { 4, std::nullopt },
    };
    // Only 0 to 3 name a window; the neighbours −1 and 4 map to nullopt.
    for (const Case& c : cases)
        EXPECT_EQ(fourierWindowNumbered(c.number), c.window) << c.number;
    Fourier fourier;
    fourier.setSize(4);
    fourier.setWindow(FourierWindow::Kaiser);
    EXPECT_EQ(fourier.windowType(), FourierWindow::Kaiser);
    EXPECT_TRUE(std::isfinite(fourier.windowGain()));
}

} // namespace
