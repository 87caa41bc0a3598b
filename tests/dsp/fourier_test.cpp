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
        fourier.setWindow(0);
        fourier.setSize(5);
        float samples[32];
        for (int i = 0; i < 32; ++i)
            samples[i] = 0.5f * static_cast<float>(std::cos(2 * M_PI * 4 * i / 32));
        const float* got = fourier.magnitudes(samples, 1, c.floorDb);
        EXPECT_NEAR(got[4], c.bin4, 1e-5) << c.floorDb;
        EXPECT_NEAR(got[9], c.bin9, 1e-4) << c.floorDb;
    }
}

TEST(Fourier, WindowsOutsideTheFourAreRefused)
{
    Fourier fourier;
    fourier.setSize(4);
    EXPECT_TRUE(fourier.setWindow(3));
    EXPECT_FALSE(fourier.setWindow(4));
    EXPECT_FALSE(fourier.setWindow(-1));
    EXPECT_EQ(fourier.windowType(), 3);
    EXPECT_TRUE(std::isfinite(fourier.windowGain()));
}

} // namespace
