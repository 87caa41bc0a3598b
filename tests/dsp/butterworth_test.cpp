#include "dsp/butterworth.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Butterworth;

// A section whose pole lies outside the unit circle doubles its output every
// sample; the cut keeps it at the limit instead of letting it overflow.
TEST(FilterSections, AnUnstableSectionIsHeldAtTheLimit)
{
    Biquad growing;
    growing.b = { 1, 0, 0 };
    growing.a = { 1, -2, 0 };
    SectionState<2> state;
    std::vector<double> samples(64, 0.0);
    samples[0] = 1;
    runSection(growing, state, samples.data(), static_cast<int32_t>(samples.size()));
    EXPECT_EQ(samples[10], 1024.0);
    EXPECT_EQ(samples[11], outputLimit);
    EXPECT_EQ(samples.back(), outputLimit);
    samples.assign(4, -1e9);
    runSection(growing, state, samples.data(), 4);
    EXPECT_EQ(samples[3], -outputLimit);
}

// Blocks of any length give what one long block gives: the states carry
// over, also across a redesign with the same coefficients.
TEST(FilterSections, BlocksCarryTheirStates)
{
    std::vector<double> input(1000);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = (i * 7919 % 101) / 50.0 - 1.0;
    Cascade<4> whole;
    whole.design(bandDesign(6, 0.1, 0.2, true));
    std::vector<double> expected = input;
    whole.run(0, expected.data(), static_cast<int32_t>(expected.size()));

    Cascade<4> pieces;
    pieces.design(bandDesign(6, 0.1, 0.2, true));
    std::vector<double> got = input;
    const int32_t lengths[] = { 1, 7, 300, 192, 500 };
    int32_t at = 0;
    for (int32_t length : lengths) {
        pieces.run(1, got.data() + at, length);
        pieces.design(bandDesign(6, 0.1, 0.2, true));
        at += length;
    }
    EXPECT_EQ(got, expected);
    pieces.clear();
    std::vector<double> again = input;
    pieces.run(1, again.data(), static_cast<int32_t>(again.size()));
    EXPECT_EQ(again, expected);
}
