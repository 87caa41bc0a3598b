/*
 * Tests for TransformThread, which reads a source transform on a worker and serves reads from a
 * ring of frames. sizesFor turns a requested size into a ring capacity and a refill threshold.
 * Reads must come back in order even when they cross the end of the ring, end with 0, and give a
 * source's failure as a negative Oerr code that stays until reset. An exception thrown by the
 * source counts as such an error, not as the end. A randomized test resets the thread many times
 * and compares every run with the document, and another destroys threads right after their first
 * read.
 */
#include "pipeline/stream_transforms.h"
#include "pipeline/transform_thread.h"
#include "pipeline_support.h"

#include "base/errors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

TEST(TransformThread, RingSizes)
{
    struct Case {
        int32_t requested, capacity, threshold;
    };
    // The capacity is not always the request: 30000 grows to 32768, 24577 shrinks to 24576, and 0
    // still gives a one-frame ring.
    const Case cases[] = {
        { 30000, 32768, 8192 },
        { 10000, 10000, 2001 },
        { 20000, 20000, 8192 },
        { 24576, 24576, 8192 },
        { 24577, 24576, 8192 },
        { 16383, 16383, 3277 },
        { 100, 100, 21 },
        { 0, 1, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        TransformThread::Sizes sizes = TransformThread::sizesFor(c.requested);
        EXPECT_EQ(sizes.capacity, c.capacity);
        EXPECT_EQ(sizes.refillThreshold, c.threshold);
    }
}

TEST(TransformThread, ReadsStraddlingTheRingsEndComeInOrder)
{
    std::vector<float> samples = noise(2 * 5000, 0.5f, 51);
    // The source gives 37-frame blocks and the test reads 33 at a time; neither divides the
    // 100-frame ring, so reads keep crossing its end.
    ScriptedSource source(samples, 2, 44100, 37);
    TransformThread thread(&source, 100, 2);
    EXPECT_EQ(thread.capacity(), 100);
    EXPECT_EQ(readAll(thread, 33), samples);
    // Position is in seconds once all 5000 frames have been read.
    EXPECT_DOUBLE_EQ(thread.position(), 5000.0 / 44100);
    float buffer[2];
    EXPECT_EQ(thread.read(buffer, 1), 0);
}

TEST(TransformThread, AfterASourceErrorReadsFailAtOnce)
{
    // Blocks of 500 frames, with Oerr::CannotRead raised at frame 1000.
    ScriptedSource source(noise(2 * 5000, 0.5f, 52), 2, 44100, 500, 1000, Oerr::CannotRead);
    TransformThread thread(&source, 30000, 2);
    std::vector<float> buffer(2 * 8192);
    int32_t got;
    int reads = 0;
    do {
        got = thread.read(buffer.data(), 100);
    } while (got > 0 && ++reads < 100);
    EXPECT_EQ(got, -Oerr::CannotRead);
    // The error stays: a later read fails at once with the same code.
    EXPECT_EQ(thread.read(buffer.data(), 100), -Oerr::CannotRead);
    source.setFailAt(-1); // the worker has stopped at the error and leaves the source alone
    thread.reset();        // rewinding clears the error
    EXPECT_EQ(thread.read(buffer.data(), 100), 100);
}

class ThrowingSource : public Ofx::Transform {
public:
    int32_t read(float*, int32_t) override { throw Oerr::Exception(Oerr::CannotSeek); }
};

TEST(TransformThread, ASourcesExceptionIsAnErrorNotAnEnd)
{
    ThrowingSource source;
    TransformThread thread(&source, 1000, 2);
    float buffer[16];
    // The thrown code comes back as a negative count, as a returned error would.
    EXPECT_EQ(thread.read(buffer, 8), -Oerr::CannotSeek);
}

// Random read sizes and a thousand resets at random points: every run from a
// reset must equal the document read directly, byte for byte.
TEST(TransformThread, StressResetsAndRandomReads)
{
    const int64_t frames = 40000;
    std::vector<float> samples = noise(2 * frames, 1.0f, 53);
    auto document = makeDocument(2, 44100, samples, 9999);
    TransformReader reader(*document, 0, frames, -1);
    TransformThread thread(&reader, 20000, 2);
    std::mt19937 random(54);
    std::vector<float> buffer(2 * 8192);
    int64_t total = 0;
    int ends = 0;
    for (int run = 0; run <= 1000; ++run) {
        if (run > 0)
            thread.reset();
        // One run in four aims past the last frame and so must reach the end; the others stop at a
        // random frame.
        int64_t stopAt = random() % 4 == 0 ? frames + 1 : random() % frames;
        int64_t position = 0;
        while (position < stopAt) {
            // Sizes are 1 to 64 or 1 to 8192, so reads are small, large, and cross the ring's end
            // in many ways.
            auto count = static_cast<int32_t>(1 + random() % (random() % 2 ? 64 : 8192));
            int32_t got = thread.read(buffer.data(), count);
            ASSERT_GE(got, 0);
            if (got == 0) {
                // 0 may only come at the true end of the document.
                ASSERT_EQ(position, frames) << "run " << run;
                ++ends;
                break;
            }
            ASSERT_LE(got, count);
            ASSERT_EQ(std::memcmp(buffer.data(), samples.data() + 2 * position, got * 2 * sizeof(float)), 0)
                << "run " << run << " at " << position;
            position += got;
            total += got;
        }
    }
    // Checks that the runs read a fair amount in total and that more than 100 of them reached the
    // end.
    EXPECT_GT(total, 1000 * frames / 4);
    EXPECT_GT(ends, 100);
}

TEST(TransformThread, DestroyedWhileFilling)
{
    std::vector<float> samples = noise(2 * 100000, 1.0f, 55);
    // Fifty times, a thread over a 100000-frame source with a 50000-frame ring is destroyed after
    // a single 16-frame read.
    for (int i = 0; i < 50; ++i) {
        ScriptedSource source(samples, 2, 44100, 100);
        TransformThread thread(&source, 50000, 2);
        float buffer[2 * 16];
        ASSERT_EQ(thread.read(buffer, 16) > 0, true);
    }
}

} // namespace
