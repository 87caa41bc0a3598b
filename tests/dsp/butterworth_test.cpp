#include "dsp/butterworth.h"

#include <gtest/gtest.h>

#include <array>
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

namespace {

// Direct form I one sample at a time, each output cut at the limit: what
// every run must give, whether it cuts as it goes or only when needed.
template <int Order> std::vector<double> plainRecursion(const Section<Order>& s, std::vector<double> samples)
{
    std::array<double, Order> x {}, y {};
    for (double& sample : samples) {
        double sum = s.b[0] * sample;
        for (int j = 0; j < Order; ++j)
            sum += s.b[j + 1] * x[j];
        for (int j = Order - 1; j > 0; --j)
            sum -= s.a[j + 1] * y[j];
        const double out = limited(sum - s.a[1] * y[0]);
        for (int j = Order - 1; j > 0; --j) {
            x[j] = x[j - 1];
            y[j] = y[j - 1];
        }
        x[0] = sample;
        y[0] = out;
        sample = out;
    }
    return samples;
}

// Noise with a burst far past the limit in its middle.
std::vector<double> noiseWithBurst(int32_t length, unsigned seed)
{
    std::vector<double> samples(length);
    for (int32_t i = 0; i < length; ++i)
        samples[i] = ((i * 7919 + seed * 104729) % 2003) / 1001.0 - 1.0;
    for (int32_t i = length / 2; i < length / 2 + 40; ++i)
        samples[i] *= 1e5;
    return samples;
}

template <int Order> void expectEveryRunCuts(const char* name, const Section<Order>& section)
{
    const int32_t length = 1500; // several chunks and a short last one
    const std::vector<double> left = noiseWithBurst(length, 1), right = noiseWithBurst(length, 2);
    const std::vector<double> leftExpected = plainRecursion(section, left);
    const std::vector<double> rightExpected = plainRecursion(section, right);

    Cascade<Order> one;
    one.design({ section });
    std::vector<double> alone = left;
    one.run(0, alone.data(), length);
    EXPECT_EQ(alone, leftExpected) << name << ": one channel";

    Cascade<Order> both;
    both.design({ section });
    std::vector<double> l = left, r = right;
    both.runBoth(l.data(), r.data(), 700);
    both.runBoth(l.data() + 700, r.data() + 700, length - 700);
    EXPECT_EQ(l, leftExpected) << name << ": left of a pair";
    EXPECT_EQ(r, rightExpected) << name << ": right of a pair";
}

} // namespace

// Sections run without the cut and repeat a stretch with it only when an
// output passed the limit; the outputs and states must be those of a
// recursion that cuts every sample, for stable designs and runaway ones.
TEST(FilterSections, EveryRunGivesTheCutRecursion)
{
    Biquad growing;
    growing.b = { 1, 0, 0 };
    growing.a = { 1, -1.01, 0 };
    Quad growingQuad;
    growingQuad.b = { 0.5, 0.1, 0, 0, 0 };
    growingQuad.a = { 1, -1.01, 0, 0, 0 };
    expectEveryRunCuts("low-pass", passDesign(2, 0.1, false)[0]);
    expectEveryRunCuts("growing biquad", growing);
    expectEveryRunCuts("band-pass", bandDesign(2, 0.1, 0.2, true)[0]);
    expectEveryRunCuts("band-stop", bandDesign(2, 0.1, 0.2, false)[0]);
    expectEveryRunCuts("growing fourth order", growingQuad);
}
