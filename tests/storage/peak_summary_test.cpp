// Peaks from summaries against a brute-force scan of the frames: every kind
// of region, ranges that start, end and cut through summary blocks, and a
// sound made by a thousand random edits.
#include "storage/region_mono_pair.h"
#include "storage/region_silence.h"
#include "storage/storage_context.h"
#include "storage/virtual_sound.h"
#include "support/stores.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Noise with one loud sample per channel at a place of the caller's choice.
Frames noise(int channels, int64_t length, unsigned seed, int64_t loudAt)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> level(-0.5f, 0.5f);
    Frames frames { channels, {} };
    frames.samples.resize(static_cast<size_t>(length * channels));
    for (float& sample : frames.samples)
        sample = level(random);
    for (int channel = 0; channel < channels; ++channel)
        frames.samples[static_cast<size_t>(loudAt * channels + channel)] = channel ? -0.99f : 0.99f;
    return frames;
}

// The peaks of frames [start, start + count) of a region, read one by one.
FramePeaks bruteForce(Region& region, int64_t start, int64_t count)
{
    FramePeaks peaks;
    // Room for one frame of up to two channels, the most any region here has.
    std::vector<float> frame(2);
    // Stops at the region's end, so a range past the end counts only the frames that exist.
    for (int64_t i = start; i < start + count && i < region.length(); ++i)
        if (region.read(frame.data(), i, 1) == 1)
            peaks.takeFrames(frame.data(), 1, region.channels());
    return peaks;
}

void expectSame(const FramePeaks& got, const FramePeaks& expected, int channels, const std::string& what)
{
    for (int channel = 0; channel < channels; ++channel) {
        EXPECT_EQ(got.low[channel], expected.low[channel]) << what << " channel " << channel;
        EXPECT_EQ(got.high[channel], expected.high[channel]) << what << " channel " << channel;
    }
}

struct RangeCase {
    const char* name;
    int64_t start;
    int64_t count;
};

// 3 coarse blocks and a short last fine block.
constexpr int64_t storeLength = 3 * 65536 + 5 * 256 + 77;

// storeLength is 3 × 65536 + 5 × 256 + 77 = 197965. Each case aims at a different way a range
// meets the blocks; the last one asks for 5000 frames where only 1000 remain.
const RangeCase ranges[] = {
    { "two blocks or fewer, read", 1000, 512 },
    { "inside one coarse block", 300, 20000 },
    { "from a block edge to a block edge", 512, 65536 * 2 - 512 },
    { "across coarse blocks, ragged ends", 17, storeLength - 40 },
    { "the whole store", 0, storeLength },
    { "ending with the short last block", 65536 * 2 + 3, storeLength - 65536 * 2 - 3 },
    { "past the end", storeLength - 1000, 5000 },
};

TEST(PeakSummaries, StoresGiveWhatTheirFramesHold)
{
    for (int channels : { 1, 2 }) {
        // The loud frame at 65536 × 2 + 100 lies in the third coarse block; the seed changes with
        // the channel count.
        RegionRef store = memoryStoreOf(noise(channels, storeLength, channels, 65536 * 2 + 100));
        std::atomic<bool> cancel { false };
        MissingSummaries missing;
        FramePeaks unready;
        // Before a build, peaks returns false and names the store as the one region whose summary
        // is missing.
        EXPECT_FALSE(store->peaks(0, storeLength, unready, missing)) << "no summary yet";
        ASSERT_EQ(missing.size(), 1u);
        EXPECT_EQ(missing[0].get(), store.get());
        // Once the build succeeds, every range is answered at once with nothing missing.
        ASSERT_TRUE(store->buildSummary(cancel));
        for (const RangeCase& range : ranges) {
            FramePeaks peaks;
            MissingSummaries none;
            EXPECT_TRUE(store->peaks(range.start, range.count, peaks, none)) << range.name;
            EXPECT_TRUE(none.empty());
            expectSame(peaks, bruteForce(*store, range.start, range.count), channels,
                std::string(range.name) + ", " + std::to_string(channels) + " channels");
        }
    }
}

TEST(PeakSummaries, ACancelledBuildLeavesNoSummary)
{
    RegionRef store = memoryStoreOf(noise(2, storeLength, 7, 10));
    std::atomic<bool> cancel { true };
    // A cancel flag that is already set makes the build fail and leaves summary() empty.
    EXPECT_FALSE(store->buildSummary(cancel));
    EXPECT_FALSE(store->summary());
}

// Views answer from the summary of what they show, mapping channels; the
// average of two channels and a pair of mono regions have peaks of their own.
TEST(PeakSummaries, EveryKindOfRegionGivesWhatItsFramesHold)
{
    RegionRef stereo = memoryStoreOf(noise(2, storeLength, 11, 70000));
    RegionRef mono = memoryStoreOf(noise(1, storeLength, 12, 140000));
    // channel gives mono, channelAsStereo and monoToStereo give stereo from one channel, and
    // stereoToMono averages the two channels.
    struct Case {
        const char* name;
        RegionRef region;
    } cases[] = {
        { "part", stereo->part(1000, storeLength - 3000) },
        { "part of a part", stereo->part(1000, storeLength - 3000)->part(5000, 100000) },
        { "left channel", stereo->channel(0, 300, 150000) },
        { "right channel", stereo->channel(1, 300, 150000) },
        { "right in both", stereo->channelAsStereo(1, 0, storeLength) },
        { "mono in both", mono->monoToStereo(10, 150000) },
        { "left and right averaged", stereo->stereoToMono(0, storeLength) },
        { "silence", makeRegion<RegionSilence>(200000, 2) },
        { "two mono regions",
            makeRegion<RegionMonoPair>(mono.get(), 500, stereo->channel(1, 0, storeLength).get(), 0, 150000) },
    };
    std::atomic<bool> cancel { false };
    for (const Case& c : cases) {
        for (const RangeCase& range : ranges) {
            FramePeaks peaks;
            MissingSummaries missing;
            // A view may need summaries from the regions beneath it; missing lists them, and once
            // each has been built the same query must succeed.
            if (!c.region->peaks(range.start, range.count, peaks, missing)) {
                ASSERT_FALSE(missing.empty()) << c.name;
                for (const RegionRef& region : missing)
                    ASSERT_TRUE(region->buildSummary(cancel));
                // The retry starts from empty peaks and an empty missing list.
                peaks = {};
                missing.clear();
                ASSERT_TRUE(c.region->peaks(range.start, range.count, peaks, missing)) << c.name;
            }
            // Checked against frames read one at a time; a range past a view's end counts only the
            // frames the view has.
            expectSame(peaks, bruteForce(*c.region, range.start, range.count), c.region->channels(),
                std::string(c.name) + ": " + range.name);
        }
    }
    EXPECT_FALSE(stereo->stereoToMono(0, 1000)->summary()) << "a view made later has no summary yet";
    EXPECT_TRUE(stereo->summary()) << "views of the store asked the store";
}

// Edits move links about; the peaks of any range come from the links'
// summaries and the frames at their edges, equal to reading every frame.
TEST(PeakSummaries, AThousandRandomEditsKeepEveryRangeExact)
{
    std::mt19937 random(2026);
    std::vector<RegionRef> stores = { memoryStoreOf(noise(2, 400000, 21, 123456)),
        memoryStoreOf(noise(2, 90000, 22, 5)), memoryStoreOf(noise(1, 250000, 23, 249999)) };
    StorageContext storage;
    VirtualSound sound(storage, 2, 44100, MemoryKind);
    sound.insertRegion(stores[0].get(), 0);
    // Uniform in [0, below − 1], or 0 when below is 1 or less.
    auto pick = [&](int64_t below) { return std::uniform_int_distribution<int64_t>(0, std::max<int64_t>(0, below - 1))(random); };
    for (int edit = 0; edit < 1000; ++edit) {
        const int64_t length = sound.length();
        // at may equal the length, so inserts at the end happen too.
        const int64_t at = pick(length + 1);
        switch (edit % 5) {
        case 0:
        case 1: { // paste a piece of a store, in some channel layout
            RegionRef& store = stores[static_cast<size_t>(pick(3))];
            const int64_t start = pick(store->length() - 10);
            // count runs from 1 to the smaller of the frames left and 70000, so a piece never runs
            // past its store.
            const int64_t count = 1 + pick(std::min<int64_t>(store->length() - start, 70000));
            // Mono stores are doubled to stereo, and stereo stores give one channel in both sides
            // on every third edit and a plain part otherwise, so every piece is stereo like the
            // sound.
            RegionRef piece = store->channels() == 1 ? store->monoToStereo(start, count)
                : edit % 3 == 0                      ? store->channelAsStereo(edit % 2, start, count)
                                                     : store->part(start, count);
            sound.insertRegion(piece.get(), at);
            break;
        }
        case 2:
            sound.removeRange(at, at + 1 + pick(30000));
            break;
        case 3: {
            RegionRef silence = makeRegion<RegionSilence>(1 + pick(5000), 2);
            // Replaces up to 4999 frames at at with 1 to 5000 frames of stereo silence.
            sound.replaceRange(silence.get(), at, at + pick(5000));
            break;
        }
        case 4:
            // Crops up to 999 frames from each end, and only while the sound is longer than 100000
            // frames.
            if (length > 100000)
                sound.cropRange(pick(1000), length - pick(1000));
            break;
        }
        // Keeps the sound long enough for the next edits to have frames to work on.
        if (sound.length() < 1000)
            sound.insertRegion(stores[0].get(), 0);
    }
    // More than 100 links shows the edits really split the sound into many pieces.
    ASSERT_GT(sound.links().size(), 100u);

    VirtualSound::Reader reader(sound);
    std::atomic<bool> cancel { false };
    const int64_t length = sound.length();
    std::vector<float> all(static_cast<size_t>(length) * 2);
    // read may return fewer frames than asked for, so the loop moves on by what it got.
    for (int64_t at = 0; at < length;)
        at += reader.read(all.data() + at * 2, at, 8192);
    // The sound is split into 7, 100 and 1000 columns, the way a waveform display would do it.
    // Because the bounds come from integer division, neighbouring columns meet with no gap; unlike
    // Region::peaks, the reader takes a start frame and an end frame.
    for (int32_t columns : { 7, 100, 1000 }) {
        for (int32_t column = 0; column < columns; ++column) {
            const int64_t first = length * column / columns, next = length * (column + 1) / columns;
            FramePeaks peaks;
            MissingSummaries missing;
            if (!reader.peaks(first, next, peaks, missing)) {
                for (const RegionRef& region : missing)
                    ASSERT_TRUE(region->buildSummary(cancel));
                peaks = {};
                missing.clear();
                ASSERT_TRUE(reader.peaks(first, next, peaks, missing));
            }
            FramePeaks expected;
            // The expected peaks come from the frames read above, so the summary path must agree
            // with the reader's own frames.
            expected.takeFrames(all.data() + first * 2, static_cast<int32_t>(next - first), 2);
            expectSame(peaks, expected, 2, std::to_string(columns) + " columns, column " + std::to_string(column));
        }
    }
}

} // namespace
