/*
 * Tests the pass, band, equaliser and parametric EQ effects by linking each to a seeded stereo
 * noise source and reading it to the end. NoiseSource gives a repeatable signal that restarts on
 * reset, drain reads an effect through in blocks of a chosen size, and allFinite checks the
 * samples. The tests count designs before and after draining to see when filters are redesigned.
 * They also compare outputs across block sizes and channel masks, and call setSettings from a
 * second thread while reading.
 */
#include "effects/band_filter.h"
#include "effects/equalizer.h"
#include "effects/parametric_eq.h"
#include "effects/pass_filter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <cmath>
#include <thread>
#include <vector>

namespace {

// A stereo source of a fixed number of frames of noise, with the times a
// selection's reader gives.
class NoiseSource final : public Ofx::Transform {
public:
    explicit NoiseSource(int64_t frames, int rate = 44100)
        : frames_(frames)
    {
        channelCount = 2;
        sampleRate = rate;
        // Mask 3 filters both channels; the last test sets 1 or 2 to filter one channel alone.
        mask = 3;
    }
    int32_t read(float* buffer, int32_t count) override
    {
        // Clamps to the frames left: with 100000 frames and blocks of 4096, reads give 24 full
        // blocks, then 1696, then 0, which ends drain.
        const auto frames = static_cast<int32_t>(std::min<int64_t>(count, frames_ - at_));
        for (int32_t i = 0; i < 2 * frames; ++i) {
            state_ = state_ * 1664525u + 1013904223u;
            // The top 24 bits of the 32-bit state over 2^24 lie in [0, 1), shifted here to [-0.5,
            // 0.5).
            buffer[i] = static_cast<float>(state_ >> 8) / 16777216.0f - 0.5f;
        }
        at_ += frames;
        return frames;
    }
    void reset() override
    {
        at_ = 0;
        // Restoring the seed with the position makes a read after reset give the same noise again.
        state_ = 1;
    }
    bool seek(double seconds) override
    {
        // Only the frame position moves; the generator state is left as it is.
        at_ = static_cast<int64_t>(seconds * sampleRate);
        return true;
    }
    double position() override { return static_cast<double>(at_) / sampleRate; }
    double startTime() override { return 0; }
    double endTime() override { return static_cast<double>(frames_) / sampleRate; }

private:
    int64_t frames_;
    int64_t at_ = 0;
    uint32_t state_ = 1;
};

// Keeps 2 × got samples of each block because the source is stereo, and stops when read returns 0
// or less.
std::vector<float> drain(Ofx::Transform& effect, int32_t block = 4096)
{
    std::vector<float> all, buffer(static_cast<size_t>(block) * 2);
    for (int32_t got; (got = effect.read(buffer.data(), block)) > 0;)
        all.insert(all.end(), buffer.begin(), buffer.begin() + 2 * got);
    return all;
}

bool allFinite(const std::vector<float>& samples)
{
    for (float sample : samples)
        if (!std::isfinite(sample))
            return false;
    return true;
}

} // namespace

TEST(PassFilter, EqualCutoffsNeverRedesignWhileProcessing)
{
    NoiseSource source(100000);
    PassEffect pass;
    ASSERT_TRUE(pass.link(&source));
    // The count taken after link is the baseline, so only redesigns made while reading are
    // compared.
    const int designs = pass.designs();
    drain(pass);
    EXPECT_EQ(pass.designs(), designs);
}

// A sweep designs at most once a block, from cutoffs in steps of 1 mHz: a
// sweep of 1 mHz over many blocks redesigns once.
TEST(PassFilter, SweepsRedesignOnlyWhenTheQuantisedCutoffMoves)
{
    struct Case {
        double initial, final;
        int most;
        int least;
    };
    // 1000.001 is one 1 mHz step from 1000, so exactly one redesign; 1000.0004 rounds to the same
    // step, so none. 500 to 5000 over 100000 frames in blocks of 4096 spans 25 blocks, so at most
    // 25 redesigns.
    const Case cases[] = {
        { 1000, 1000.001, 1, 1 },
        { 1000, 1000.0004, 0, 0 },
        { 500, 5000, 25, 20 },
    };
    for (const Case& c : cases) {
        NoiseSource source(100000);
        PassEffect pass;
        pass.setSettings({ c.initial, c.final, 4, 0 });
        ASSERT_TRUE(pass.link(&source));
        const int designs = pass.designs();
        const auto out = drain(pass);
        EXPECT_LE(pass.designs() - designs, c.most) << c.final;
        EXPECT_GE(pass.designs() - designs, c.least) << c.final;
        EXPECT_TRUE(allFinite(out));
    }
}

// A design for a cutoff that rounds to nothing would be 0/0; the effect
// designs at its smallest step instead.
TEST(PassFilter, ACutoffBelowOneStepStaysFinite)
{
    for (uint8_t high : { 0, 1 }) {
        NoiseSource source(20000);
        PassEffect pass;
        pass.setSettings({ 0.0, 0.0, 3, high });
        ASSERT_TRUE(pass.link(&source));
        EXPECT_TRUE(allFinite(drain(pass))) << int(high);
    }
}

// The page redesigns while a preview reads on another thread; the reads and
// the redesigns must not overlap, or a read runs sections being replaced.
TEST(PassFilter, ThePageCanRedesignDuringAPreview)
{
    // 2^30 frames keep the source from running out before the page thread ends.
    NoiseSource source(1 << 30);
    PassEffect pass;
    ASSERT_TRUE(pass.link(&source));
    std::atomic<bool> done = false;
    std::thread page([&] {
        for (int i = 0; i < 200000; ++i)
            pass.setSettings({ 200.0 + i, 9000.0 - i, 1 + i % 20, static_cast<uint8_t>(i % 2) });
        done = true;
    });
    std::vector<float> buffer(2 * 64);
    bool finite = true;
    while (!done) {
        pass.read(buffer.data(), 64);
        for (float sample : buffer)
            finite = finite && std::isfinite(sample);
    }
    page.join();
    EXPECT_TRUE(finite);
}

TEST(BandFilter, NarrowBandsAreWidenedDownwards)
{
    struct Case {
        double from, to;
        int rate;
        BandEffect::Edges expected;
    };
    // Units of 1e-5 of Nyquist, rounded.
    const Case cases[] = {
        { 1000, 1010, 44100,
            { static_cast<int64_t>(990 * 100000.0 / 22050 + 0.5),
                static_cast<int64_t>(1010 * 100000.0 / 22050 + 0.5) } },
        { 250, 500, 44100, { 1134, 2268 } },
        { 5000, 30000, 16000, { 62500, 100000 } },
        { 7990, 9000, 16000, { 99750, 100000 } },
    };
    for (const Case& c : cases) {
        NoiseSource source(1000, c.rate);
        BandEffect band;
        // Both narrow cases come out 20 Hz wide with the top edge kept. 1000 to 1010 becomes 990
        // to 1010. 7990 to 9000 at 16 kHz is first held to Nyquist, 8000, and then becomes 7980 to
        // 8000, which is 99750 units.
        band.setSettings({ c.from, c.to, c.from, c.to, 5, 1, 0 });
        ASSERT_TRUE(band.link(&source));
        EXPECT_EQ(band.designedEdges(), c.expected) << c.from << " to " << c.to;
    }
}

TEST(BandFilter, AStaticFilterDoesNotSweepToItsFinalRange)
{
    for (uint8_t dynamic : { 0, 1 }) {
        NoiseSource source(100000);
        BandEffect band;
        // With the last setting 1, the band sweeps from 250–500 to 2000–4000 and is redesigned
        // more than ten times over 25 blocks. With 0, it keeps the design made at link.
        band.setSettings({ 250, 500, 2000, 4000, 3, 1, dynamic });
        ASSERT_TRUE(band.link(&source));
        const int designs = band.designs();
        drain(band);
        if (dynamic)
            EXPECT_GT(band.designs(), designs + 10);
        else
            EXPECT_EQ(band.designs(), designs);
    }
}

// Splitting the same sound into other blocks gives the same output: the
// filter's state runs on across blocks.
TEST(BandFilter, OutputDoesNotDependOnBlocks)
{
    std::vector<float> outputs[2];
    const int32_t blocks[] = { 8192, 1000 };
    for (int i = 0; i < 2; ++i) {
        NoiseSource source(30000);
        BandEffect band;
        ASSERT_TRUE(band.link(&source));
        outputs[i] = drain(band, blocks[i]);
    }
    // 30000 frames read in blocks of 8192 and of 1000 must match sample for sample.
    EXPECT_EQ(outputs[0], outputs[1]);
}

TEST(Equalizer, BandsInUseFollowTheRate)
{
    struct Case {
        int rate;
        int bands;
        double highPassFrom;
    };
    // 12400 and 12402 lie on either side of the rate at which a seventh band comes into use, and
    // the high-pass start moves with it from 2496 to 6240.
    const Case cases[] = {
        { 8000, 6, 2496 },
        { 12402, 7, 6240 },
        { 12400, 6, 2496 },
        { 44100, 7, 6240 },
        { 2000, 4, 520 },
    };
    for (const Case& c : cases) {
        NoiseSource source(10, c.rate);
        EqualizerEffect equalizer;
        ASSERT_TRUE(equalizer.link(&source));
        EXPECT_EQ(equalizer.bandsInUse(), c.bands) << c.rate;
        EXPECT_DOUBLE_EQ(equalizer.highPassFrom(), c.highPassFrom) << c.rate;
    }
}

TEST(ParametricEQ, OnlyBandsWithGainBelowTheTopAddSections)
{
    using Band = ParametricEQEffect::Band;
    struct Case {
        std::vector<Band> bands;
        int sections;
    };
    // A gain of magnitude 0.0009 adds no section, while 0.001 adds one. 0.999 × 22050 is 22027.95,
    // so a band at 22027 Hz counts and one at 22028 Hz does not.
    const Case cases[] = {
        { {}, 0 },
        { { { 0, 1000, 20 } }, 0 },
        { { { 0.0009, 1000, 20 }, { -0.0009, 1000, 20 } }, 0 },
        { { { 0.001, 1000, 20 } }, 1 },
        { { { 6, 22028, 20 } }, 0 }, // above 0.999 of 22050
        { { { 6, 22027, 20 }, { -3, 100, 30 } }, 2 },
    };
    for (const Case& c : cases) {
        NoiseSource source(1000);
        ParametricEQEffect eq;
        eq.setBands(c.bands);
        ASSERT_TRUE(eq.link(&source));
        EXPECT_EQ(eq.activeSections(), c.sections) << c.bands.size();
    }
}

TEST(ParametricEQ, TheSpectrumIsReadWithoutMovingTheStream)
{
    NoiseSource source(100000);
    ParametricEQEffect eq;
    eq.setBands({ { -100, 5000, 2000 } });
    ASSERT_TRUE(eq.link(&source));
    std::vector<float> buffer(2 * 1000);
    eq.read(buffer.data(), 1000);
    std::vector<float> left, right;
    ASSERT_TRUE(eq.spectrum(1.0, left, right));
    // One read of 1000 frames put the source at 1000/44100 s, and spectrum must leave it there.
    EXPECT_DOUBLE_EQ(source.position(), 1000.0 / 44100);
    ASSERT_EQ(left.size(), 1024u);
    ASSERT_EQ(right.size(), 1024u);
    // The deep cut at 5 kHz reaches the display's floor.
    const int bin = static_cast<int>(5000.0 / 44100 * 2048);
    // 1024 bins in steps of 44100/2048 Hz put 5000 Hz in bin 232; bin 58, near 1245 Hz, is far
    // from the cut.
    EXPECT_NEAR(left[bin], -100, 0.5);
    EXPECT_GT(left[bin / 4], -90);
    EXPECT_NEAR(eq.responseDb(5000), -100, 1e-6);
    EXPECT_NEAR(eq.responseDb(0), 0, 1e-9);
}

// A stereo block runs both channels through each section in one loop; each
// channel must come out exactly as when it is filtered alone.
TEST(Filters, BothChannelsAtOnceEqualEachChannelAlone)
{
    struct Case {
        const char* name;
        std::function<std::unique_ptr<Ofx::Transform>()> make;
    } cases[] = {
        { "pass", [] { return std::make_unique<PassEffect>(); } },
        { "band", [] { return std::make_unique<BandEffect>(); } },
        { "equaliser", [] { return std::make_unique<EqualizerEffect>(); } },
    };
    for (const Case& c : cases) {
        std::vector<float> outputs[4]; // both, left alone, right alone
        // Mask 1 filters only the left channel, 2 only the right, and 3 both; outputs[0] stays
        // empty.
        for (int mask = 1; mask <= 3; ++mask) {
            NoiseSource source(20000);
            source.mask = mask;
            auto effect = c.make();
            ASSERT_TRUE(effect->link(&source)) << c.name;
            outputs[mask] = drain(*effect, 3000);
        }
        ASSERT_EQ(outputs[3].size(), outputs[1].size()) << c.name;
        bool leftSame = true, rightSame = true;
        // Even indices are left and odd are right; each channel of the stereo run is compared with
        // the run that filtered that channel alone.
        for (size_t i = 0; i + 1 < outputs[3].size(); i += 2) {
            leftSame &= outputs[3][i] == outputs[1][i];
            rightSame &= outputs[3][i + 1] == outputs[2][i + 1];
        }
        EXPECT_TRUE(leftSame) << c.name;
        EXPECT_TRUE(rightSame) << c.name;
        // In the left-only run the right channel passes unfiltered, so a difference shows that the
        // stereo run filtered the right channel.
        EXPECT_NE(outputs[3], outputs[1]) << c.name << ": the right channel is filtered too";
    }
}
