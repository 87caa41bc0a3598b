/*
 * Tests the pipeline's transforms: reading a document range, storing into a region, reading a
 * file, reversing, converting and combining channels, gain, the transforms that take a second
 * input (replace, mix, crossfade), and the rules for linking and querying a chain. Each test
 * builds a document or a ScriptedSource, links a transform to it, reads through it (mostly with
 * readAll), and compares the result with values traced by hand or with a model such as
 * combineModel. Several tests check what reset rewinds and whether an input's error is passed on
 * as a negative count.
 */
#include "pipeline/channel_transforms.h"
#include "pipeline/second_input_transforms.h"
#include "pipeline/stream_transforms.h"
#include "pipeline_support.h"
#include "storage/memory_storage.h"

#include "base/errors.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Values start at 1, so sample i holds i + 1 and zero never appears, which lets a test tell
// delivered samples from silence; ramp(3, 2) gives {2, 4, 6}.
std::vector<float> ramp(int64_t samples, float scale = 1.0f)
{
    std::vector<float> result(samples);
    for (int64_t i = 0; i < samples; ++i)
        result[i] = static_cast<float>(i + 1) * scale;
    return result;
}

// The reader returns at most 8192 frames per read, whatever is asked: 20000 frames come out as
// 8192, 8192, then the remaining 20000 − 16384 = 3616, then 0 at the end.
TEST(TransformReader, CutsRequestsToBlocksAndEnd)
{
    auto document = makeDocument(1, 44100, ramp(20000), 7000);
    TransformReader reader(*document, 0, 20000, -1);
    ASSERT_TRUE(reader.link(nullptr));
    std::vector<float> buffer(2 * 8192);
    std::vector<int32_t> counts;
    for (int i = 0; i < 4; ++i)
        counts.push_back(reader.read(buffer.data(), 10000));
    EXPECT_EQ(counts, (std::vector<int32_t> { 8192, 8192, 3616, 0 }));
}

// The range is frames 1000 up to 4000 of a stereo sound, which are interleaved samples 2000 up to
// 8000. Reading in 777-frame pieces, and again after reset, must give the same samples, so reset
// rewinds to the start of the range.
TEST(TransformReader, DeliversTheRangeAcrossRegions)
{
    std::vector<float> samples = ramp(2 * 5000);
    auto document = makeDocument(2, 44100, samples, 1234);
    TransformReader reader(*document, 1000, 4000, -1);
    std::vector<float> expected(samples.begin() + 2000, samples.begin() + 8000);
    EXPECT_EQ(readAll(reader, 777), expected);
    reader.reset();
    EXPECT_EQ(readAll(reader), expected);
}

// At 1000 Hz the range of frames 10 to 50 spans 0.010 to 0.050 s. A seek to the end is accepted,
// but a seek beyond the end or before the start is refused and leaves the position unchanged.
// After seeking to frame 20, one read gives ramp value 21 and moves the position to frame 21,
// which is 0.021 s.
TEST(TransformReader, SeeksWithinItsRangeOnly)
{
    auto document = makeDocument(1, 1000, ramp(100));
    TransformReader reader(*document, 10, 50, -1);
    EXPECT_TRUE(reader.seek(0.050)); // the end itself
    EXPECT_EQ(reader.current(), 50);
    EXPECT_FALSE(reader.seek(0.051));
    EXPECT_EQ(reader.current(), 50);
    EXPECT_FALSE(reader.seek(0.009));
    EXPECT_TRUE(reader.seek(0.020));
    float sample;
    ASSERT_EQ(reader.read(&sample, 1), 1);
    EXPECT_EQ(sample, 21.0f);
    EXPECT_DOUBLE_EQ(reader.position(), 0.021);
    EXPECT_DOUBLE_EQ(reader.startTime(), 0.010);
    EXPECT_DOUBLE_EQ(reader.endTime(), 0.050);
}

// Without the fourth argument, the reader takes its channel mask from the document's
// channelSelection.
TEST(TransformReader, TakesTheDocumentsChannelSelection)
{
    auto document = makeDocument(2, 22050, ramp(20));
    document->channelSelection = 2;
    TransformReader reader(*document, 0, 10);
    EXPECT_EQ(reader.channelMask(), 2);
    EXPECT_EQ(reader.channels(), 2);
    EXPECT_EQ(reader.rate(), 22050);
}

// The source returns at most 70 frames per read. The writer passes them on unchanged while storing
// them, and it holds its own reference to the region, so the count is 2. Reset rewinds the source
// once and zeroes the written count, but the stored samples remain readable.
TEST(TransformWriter, StoresWhatPassesAndRestartsAtZero)
{
    std::vector<float> samples = ramp(2 * 300);
    RegionRef store = makeRegion<MemoryStorage>(2, 0, true);
    ScriptedSource source(samples, 2, 44100, 70);
    TransformWriter writer(store.get());
    ASSERT_TRUE(writer.link(&source));
    EXPECT_EQ(readAll(writer, 100), samples);
    EXPECT_EQ(writer.written(), 300);
    EXPECT_EQ(store->refCount(), 2);
    writer.reset();
    EXPECT_EQ(source.resets, 1);
    EXPECT_EQ(writer.written(), 0);
    std::vector<float> back(samples.size());
    ASSERT_EQ(store->read(back.data(), 0, 300), 300);
    EXPECT_EQ(back, samples);
}

// The source returns 30-frame chunks and fails after 60 frames; the writer passes on the two
// partial reads, then the negated error code.
TEST(TransformWriter, ReportsTheSourcesError)
{
    RegionRef store = makeRegion<MemoryStorage>(1, 0, true);
    ScriptedSource source(ramp(100), 1, 44100, 30, 60, Oerr::CannotRead);
    TransformWriter writer(store.get());
    writer.link(&source);
    std::vector<float> buffer(200);
    EXPECT_EQ(writer.read(buffer.data(), 100), 30);
    EXPECT_EQ(writer.read(buffer.data(), 100), 30);
    EXPECT_EQ(writer.read(buffer.data(), 100), -Oerr::CannotRead);
}

// A file whose reads fail with a code after some frames.
class FailingFile : public Oap::AudioFile {
public:
    // closes points to a counter owned by the test, which Close increments, so the test can see
    // how often the file was closed.
    FailingFile(int64_t length, int64_t failAt, int* closes)
        : length_(length)
        , failAt_(failAt)
        , closes_(closes)
    {
    }
    const char* Name() override { return "failing"; }
    int Open(const char*, Oap::Format*) override { return 0; }
    // Once the position reaches failAt, every read fails. Before that, a read fills up to the
    // smaller of length and failAt: with length 1000 and failAt 600, reads of 500 give 500, then
    // 100, then the error.
    int Read(float* buffer, int frames) override
    {
        if (position_ >= failAt_)
            return -Oerr::CannotRead;
        int got = static_cast<int>(std::min<int64_t>(frames, std::min(length_, failAt_) - position_));
        std::fill_n(buffer, got, 0.25f);
        position_ += got;
        return got;
    }
    // Seek only moves the position, so reset's rewind makes reads succeed again.
    int Seek(int64_t frame) override
    {
        position_ = frame;
        return 0;
    }
    int Close() override
    {
        ++*closes_;
        return 0;
    }
    int Reserved() override { return 0; }
    int Create(const char*, Oap::Format*) override { return 1; }
    int Write(const float*, int) override { return -4; }
    int Finish() override { return 0; }
    int64_t Length() override { return length_; }
    Oap::FormatList* Formats() override { return nullptr; }
    Oap::Format* CurrentFormat() override { return nullptr; }
    Oap::CueList* GetCues() override { return nullptr; }
    Oap::InfoList* GetInfo() override { return nullptr; }
    Oap::Asker* GetAsker() override { return nullptr; }
    void Attach(Oap::CueList*, Oap::InfoList*, Oap::Asker*) override { }

private:
    int64_t length_;
    int64_t failAt_;
    int64_t position_ = 0;
    int* closes_;
};

// At 1000 Hz the error arrives as a negative count rather than an end of stream; the position
// stays at frame 600, which is 0.6 s, and endTime comes from Length 1000. After reset, reading
// works again, and leaving the scope closes the file exactly once.
TEST(FileTransform, ReportsReadErrorsInsteadOfEndingTheStream)
{
    int closes = 0;
    {
        FileTransform transform(Referencer<Oap::AudioFile>(new FailingFile(1000, 600, &closes)));
        transform.sampleRate = 1000;
        transform.channelCount = 1;
        std::vector<float> buffer(1000);
        EXPECT_EQ(transform.read(buffer.data(), 500), 500);
        EXPECT_EQ(transform.read(buffer.data(), 500), 100);
        EXPECT_EQ(transform.read(buffer.data(), 500), -Oerr::CannotRead);
        EXPECT_DOUBLE_EQ(transform.position(), 0.6);
        EXPECT_DOUBLE_EQ(transform.endTime(), 1.0);
        transform.reset();
        EXPECT_DOUBLE_EQ(transform.position(), 0.0);
        EXPECT_EQ(transform.read(buffer.data(), 500), 500);
    }
    EXPECT_EQ(closes, 1);

    // Here failAt lies beyond the length, so after the 300 frames the transform reports 0, an end
    // with no error.
    FileTransform whole(Referencer<Oap::AudioFile>(new FailingFile(300, 1000, &closes)));
    whole.channelCount = 1;
    std::vector<float> buffer(1000);
    EXPECT_EQ(whole.read(buffer.data(), 500), 300);
    EXPECT_EQ(whole.read(buffer.data(), 500), 0); // the real end
}

// Mask -1 reverses whole frames. Mask 1 reverses only the left samples and leaves the right ones
// in order, and mask 2 does the reverse. With one channel, the ten values are ten mono frames and
// are all reversed whatever the mask.
TEST(TransformReverse, ReversesFramesOrOneChannel)
{
    struct Case {
        const char* name;
        int channels;
        int32_t mask;
        std::vector<float> expected;
    };
    std::vector<float> stereo { 1, 10, 2, 20, 3, 30, 4, 40, 5, 50 };
    const Case cases[] = {
        { "both", 2, -1, { 5, 50, 4, 40, 3, 30, 2, 20, 1, 10 } },
        { "left", 2, 1, { 5, 10, 4, 20, 3, 30, 2, 40, 1, 50 } },
        { "right", 2, 2, { 1, 50, 2, 40, 3, 30, 4, 20, 5, 10 } },
        { "mono", 1, 2, { 50, 5, 40, 4, 30, 3, 20, 2, 10, 1 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSource source(stereo, c.channels, 44100);
        source.mask = c.mask;
        TransformReverse reverse;
        ASSERT_TRUE(reverse.link(&source));
        std::vector<float> buffer(stereo.size());
        ASSERT_EQ(reverse.read(buffer.data(), static_cast<int32_t>(stereo.size()) / c.channels),
            static_cast<int32_t>(stereo.size()) / c.channels);
        EXPECT_EQ(buffer, c.expected);
    }
}

// Going from mono to stereo copies each sample to both channels. Going from stereo to mono
// averages each pair: (1 + 0) / 2 = 0.5 and (0.5 − 0.25) / 2 = 0.125.
TEST(ChannelConversion, SpreadsAndPacksInPlace)
{
    ScriptedSource mono({ 1, 2, 3 }, 1, 8000);
    TransformToStereo stereo;
    ASSERT_TRUE(stereo.link(&mono));
    EXPECT_EQ(stereo.channels(), 2);
    EXPECT_EQ(readAll(stereo), (std::vector<float> { 1, 1, 2, 2, 3, 3 }));

    ScriptedSource pair({ 1.0f, 0.0f, 0.5f, -0.25f }, 2, 8000);
    TransformToMono toMono;
    ASSERT_TRUE(toMono.link(&pair));
    EXPECT_EQ(toMono.channels(), 1);
    EXPECT_EQ(readAll(toMono), (std::vector<float> { 0.5f, 0.125f }));
}

// Both channel combination and conversion to mono need a stereo source, conversion to stereo needs
// a mono one, and a null source is refused.
TEST(ChannelConversion, RefusesASourceOfTheWrongWidth)
{
    ScriptedSource mono({ 1 }, 1, 8000);
    ScriptedSource stereo({ 1, 2 }, 2, 8000);
    TransformToStereo toStereo;
    TransformToMono toMono;
    TransformChannelCombine combine(1, 0);
    EXPECT_FALSE(toStereo.link(&stereo));
    EXPECT_FALSE(toMono.link(&mono));
    EXPECT_FALSE(combine.link(&mono));
    EXPECT_FALSE(toStereo.link(nullptr));
}

// Modes 0 to 7 pick, add, subtract or negate the channels. Mode 8 is the geometric mean, with the
// sign kept when both channels share it and 0 otherwise. Any other mode returns previous, which
// the caller sets to the channel's own input sample.
float combineModel(int mode, float left, float right, float previous)
{
    switch (mode) {
    case 0:
        return left;
    case 1:
        return right;
    case 2:
        return (left + right) * 0.5f;
    case 3:
        return left + right;
    case 4:
        return left - right;
    case 5:
        return right - left;
    case 6:
        return -left;
    case 7:
        return -right;
    case 8:
        if (left > 0 && right > 0)
            return std::sqrt(left * right);
        if (left < 0 && right < 0)
            return -std::sqrt(left * right);
        return 0.0f;
    default:
        return previous;
    }
}

// All 100 mode pairs are checked. The frames include both positive, both negative, mixed signs and
// a zero, so each branch of mode 8 is reached; mode 9 must pass the channel through unchanged.
TEST(TransformChannelCombine, EveryPairOfModesAgainstTheFormula)
{
    std::vector<float> frames { 0.5f, 0.125f, -0.5f, -0.125f, 0.5f, -0.25f, 0.0f, 0.75f, -0.3f, 0.2f };
    for (int leftMode = 0; leftMode <= 9; ++leftMode)
        for (int rightMode = 0; rightMode <= 9; ++rightMode) {
            SCOPED_TRACE(testing::Message() << "modes " << leftMode << ", " << rightMode);
            ScriptedSource source(frames, 2, 44100);
            TransformChannelCombine combine(leftMode, rightMode);
            ASSERT_TRUE(combine.link(&source));
            std::vector<float> got = readAll(combine);
            ASSERT_EQ(got.size(), frames.size());
            for (size_t i = 0; i < frames.size(); i += 2) {
                EXPECT_FLOAT_EQ(got[i], combineModel(leftMode, frames[i], frames[i + 1], frames[i]));
                EXPECT_FLOAT_EQ(got[i + 1], combineModel(rightMode, frames[i], frames[i + 1], frames[i + 1]));
            }
        }
}

// The mask chooses which channels are gained, and an unmasked channel keeps its samples. On a mono
// source the four values are four frames, and each is scaled by the left gain.
TEST(TransformVolume, GainsByMaskAndChannels)
{
    struct Case {
        const char* name;
        int channels;
        int32_t mask;
        float leftGain, rightGain;
        std::vector<float> expected;
    };
    std::vector<float> input { 1, 1, 2, 2 };
    const Case cases[] = {
        { "both, different gains", 2, -1, 0.5f, 2.0f, { 0.5f, 2, 1, 4 } },
        { "both, one gain", 2, -1, 3.0f, 3.0f, { 3, 3, 6, 6 } },
        { "left only", 2, 1, 0.5f, 2.0f, { 0.5f, 1, 1, 2 } },
        { "right only", 2, 2, 0.5f, 2.0f, { 1, 2, 2, 4 } },
        { "mono takes the left gain", 1, -1, 0.5f, 2.0f, { 0.5f, 0.5f, 1, 1 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSource source(input, c.channels, 44100);
        source.mask = c.mask;
        TransformVolume volume(c.leftGain, c.rightGain);
        ASSERT_TRUE(volume.link(&source));
        EXPECT_EQ(readAll(volume), c.expected);
    }
}

// Mask 2 sends the second input's samples into the right channel. The second input has only 3
// frames, so frames 4 and 5 get 0 on the right while the left passes through.
TEST(TransformReplaceChannel, SilencesTheChannelWhereTheSecondInputEnded)
{
    ScriptedSource source({ 1, 10, 2, 20, 3, 30, 4, 40, 5, 50 }, 2, 44100);
    source.mask = 2;
    TransformReplaceChannel replace(makeTransform<ScriptedSource>(std::vector<float> { -1, -2, -3 }, 1, 44100));
    ASSERT_TRUE(replace.link(&source));
    std::vector<float> buffer(10);
    ASSERT_EQ(replace.read(buffer.data(), 5), 5);
    EXPECT_EQ(buffer, (std::vector<float> { 1, -1, 2, -2, 3, -3, 4, 0, 5, 0 }));
}

// The second input uses mask 1 (left), so the transform takes the other channel, mask 2, and its
// right samples become 7 and 8.
TEST(TransformReplaceUnusedChannel, ReplacesTheChannelTheSecondInputDoesNotUse)
{
    ScriptedSource source({ 1, 10, 2, 20 }, 2, 44100);
    auto second = makeTransform<ScriptedSource>(std::vector<float> { 7, 8 }, 1, 44100);
    second->mask = 1;
    TransformReplaceUnusedChannel replace(std::move(second));
    ASSERT_TRUE(replace.link(&source));
    EXPECT_EQ(replace.channelMask(), 2);
    EXPECT_EQ(readAll(replace), (std::vector<float> { 1, 7, 2, 8 }));
}

// On masked channels, each sample is the sound mixed into plus 0.5 × source. Unmasked channels
// keep the value of the sound mixed into, which is 0 after its two frames end; for mask 1, frame 3
// is (0.5, 0). The mix takes its mask from mixedInto and owns it through OwnedTransform.
TEST(TransformMix, WhereTheSoundMixedIntoEnds)
{
    struct Case {
        const char* name;
        int32_t mask;
        std::vector<float> expected;
    };
    // Source (1, 2) per frame; the sound mixed into is (10, 20) for 2 of 4 frames.
    const Case cases[] = {
        { "both", -1, { 10.5f, 21, 10.5f, 21, 0.5f, 1, 0.5f, 1 } },
        { "left", 1, { 10.5f, 20, 10.5f, 20, 0.5f, 0, 0.5f, 0 } },
        { "right", 2, { 10, 21, 10, 21, 0, 1, 0, 1 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSource source({ 1, 2, 1, 2, 1, 2, 1, 2 }, 2, 44100);
        auto* mixedInto = new ScriptedSource({ 10, 20, 10, 20 }, 2, 44100);
        mixedInto->mask = c.mask;
        TransformMix mix(OwnedTransform<>(mixedInto), 0.5f);
        ASSERT_TRUE(mix.link(&source));
        EXPECT_EQ(mix.channelMask(), c.mask);
        std::vector<float> buffer(8);
        ASSERT_EQ(mix.read(buffer.data(), 4), 4);
        EXPECT_EQ(buffer, c.expected);
    }
}

// Both inputs come back short and in different chunk sizes; the output must
// still pair frame i of one with frame i of the other.
TEST(SecondInputTransform, StaysInStepWhenReadsComeBackShort)
{
    const int64_t frames = 5000;
    std::vector<float> first = noise(2 * frames, 0.5f, 1);
    std::vector<float> second = noise(2 * frames, 0.5f, 2);
    struct Case {
        const char* name;
        int32_t firstChunk, secondChunk, readSize;
    };
    const Case cases[] = {
        { "source shorter reads", 37, 8192, 1000 },
        { "second input shorter reads", 8192, 53, 1000 },
        { "both short", 101, 29, 4096 },
    };
    // The source's chunk size, the second input's chunk size and the read size all differ, so each
    // read comes back short. The mix must still give second[i] + 0.25 × first[i] for every sample;
    // the replace transform, with mask 1, must take the left channel from the second input and the
    // right channel from the source.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            ScriptedSource source(first, 2, 44100, c.firstChunk);
            TransformMix mix(makeTransform<ScriptedSource>(second, 2, 44100, c.secondChunk), 0.25f);
            ASSERT_TRUE(mix.link(&source));
            std::vector<float> got = readAll(mix, c.readSize);
            ASSERT_EQ(got.size(), first.size());
            for (size_t i = 0; i < got.size(); ++i)
                ASSERT_FLOAT_EQ(got[i], second[i] + 0.25f * first[i]) << i;
        }
        {
            ScriptedSource source(first, 2, 44100, c.firstChunk);
            source.mask = 1;
            TransformReplaceChannel replace(makeTransform<ScriptedSource>(second, 2, 44100, c.secondChunk));
            ASSERT_TRUE(replace.link(&source));
            std::vector<float> got = readAll(replace, c.readSize);
            ASSERT_EQ(got.size(), first.size());
            for (size_t i = 0; i < got.size(); i += 2) {
                ASSERT_EQ(got[i], second[i]) << i;
                ASSERT_EQ(got[i + 1], first[i + 1]) << i;
            }
        }
    }
}

// The second input fails after 20 frames with CannotSeek, and the first read of 100 returns that
// negated code instead of a partial count.
TEST(SecondInputTransform, PassesTheSecondInputsErrorOn)
{
    ScriptedSource source(noise(200, 0.5f, 3), 2, 44100);
    TransformMix mix(makeTransform<ScriptedSource>(noise(200, 0.5f, 4), 2, 44100, 8192, 20, Oerr::CannotSeek), 1.0f);
    mix.link(&source);
    std::vector<float> buffer(200);
    EXPECT_EQ(mix.read(buffer.data(), 100), -Oerr::CannotSeek);
}

// The mix owns the second input, so the raw pointer stays valid for the test; reset must reach
// both the source and the second input.
TEST(SecondInputTransform, ResetRewindsBothInputs)
{
    ScriptedSource source({ 1, 2 }, 1, 44100);
    auto owned = makeTransform<ScriptedSource>(std::vector<float> { 3, 4 }, 1, 44100);
    ScriptedSource* second = owned.get();
    TransformMix mix(std::move(owned), 1.0f);
    mix.link(&source);
    mix.reset();
    EXPECT_EQ(source.resets, 1);
    EXPECT_EQ(second->resets, 1);
}

// At rate 4 with 4 frames the fade spans 4 frames, and frame k has d = k / 4. Curve 1 weighs x,
// curve 2 weighs (10^x − 1) / 9, and any other curve weighs 1. Without direction, the source fades
// out by weight(fadeOut, 1 − d) while the second input fades in; direction swaps the roles. For
// linear at k = 2: 1 × 0.5 + 2 × 0.5 = 1.5. Unknown curves give 1 + 2 = 3 at every frame. Reads of
// 3 cross a read boundary.
TEST(TransformCrossfade, WeightsByCurveAndDirection)
{
    struct Case {
        const char* name;
        bool direction;
        int32_t fadeOut, fadeIn;
    };
    const Case cases[] = {
        { "linear", false, CurveLinear, CurveLinear },
        { "logarithmic", false, CurveLogarithmic, CurveLogarithmic },
        { "mixed, reversed", true, CurveLinear, CurveLogarithmic },
        { "unknown curves keep both", false, 0, 7 },
    };
    auto weight = [](int32_t curve, double x) {
        return curve == 1 ? x : curve == 2 ? (std::pow(10.0, x) - 1) / 9 : 1.0;
    };
    std::vector<float> a { 1, 1, 1, 1 };
    std::vector<float> b { 2, 2, 2, 2 };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSource source(a, 1, 4);
        TransformCrossfade fade(makeTransform<ScriptedSource>(b, 1, 4), c.direction, c.fadeOut, c.fadeIn);
        ASSERT_TRUE(fade.link(&source));
        EXPECT_EQ(fade.fadeLength(), 4);
        std::vector<float> got = readAll(fade, 3);
        ASSERT_EQ(got.size(), 4u);
        for (int k = 0; k < 4; ++k) {
            double d = k / 4.0, e = 1 - d;
            double expected = c.direction ? a[k] * weight(c.fadeIn, d) + b[k] * weight(c.fadeOut, e)
                                          : a[k] * weight(c.fadeOut, e) + b[k] * weight(c.fadeIn, d);
            EXPECT_NEAR(got[k], expected, 1e-6) << k;
        }
    }
}

// At frame 0 the linear fade-in weight is 0 and the fade-out weight is 1, so the output equals the
// source. After 4 frames at rate 4 the position is 1 s.
TEST(TransformCrossfade, FirstFrameIsTheSourceAlone)
{
    ScriptedSource source({ 0.5f, -0.5f, 0.5f, -0.5f, 0.5f, -0.5f, 0.5f, -0.5f }, 2, 4);
    TransformCrossfade fade(makeTransform<ScriptedSource>(
                                std::vector<float> { 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f }, 2, 4),
        false, CurveLinear, CurveLinear);
    fade.link(&source);
    float buffer[8];
    ASSERT_EQ(fade.read(buffer, 4), 4);
    EXPECT_EQ(buffer[0], 0.5f);
    EXPECT_EQ(buffer[1], -0.5f);
    EXPECT_DOUBLE_EQ(fade.position(), 1.0);
    fade.reset();
    EXPECT_DOUBLE_EQ(fade.position(), 0.0);
    EXPECT_EQ(source.resets, 0); // the inputs are rewound by whoever restarts the chain
}

// A transform whose source may not be touched.
class Untouchable : public Ofx::Transform {
public:
    // Any read or query that reaches this transform fails the test, which proves the caller did
    // not consult it.
    int32_t read(float*, int32_t) override
    {
        ADD_FAILURE() << "read";
        return 0;
    }
    int32_t chainQuery(Ofx::Transform*, int32_t) override
    {
        ADD_FAILURE() << "asked";
        return 0;
    }
};

// A transform asked about itself answers 0 without asking its source. A head with no source that
// is asked about another transform answers -1.
TEST(Transform, ChainQueryFindsItselfWithoutAskingItsSource)
{
    Untouchable head;
    TransformVolume volume(1, 1);
    volume.link(&head);
    EXPECT_EQ(volume.chainQuery(&volume, 0), 0);
    ScriptedSource alone({}, 1, 1);
    EXPECT_EQ(alone.chainQuery(&volume, 0), -1); // a head does not follow a null source
    EXPECT_EQ(alone.chainQuery(&alone, 0), 0);
}

// Before linking, a transform reports stereo, 44100 Hz and mask -1; linking copies the channels,
// rate and mask from its source.
TEST(Transform, LinkTakesTheSourcesFormat)
{
    ScriptedSource source({}, 1, 22050);
    source.mask = 1;
    TransformVolume volume(1, 1);
    EXPECT_EQ(volume.channels(), 2);
    EXPECT_EQ(volume.rate(), 44100);
    EXPECT_EQ(volume.channelMask(), -1);
    ASSERT_TRUE(volume.link(&source));
    EXPECT_EQ(volume.channels(), 1);
    EXPECT_EQ(volume.rate(), 22050);
    EXPECT_EQ(volume.channelMask(), 1);
}

} // namespace
