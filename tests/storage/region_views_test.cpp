/*
 * Unit tests for region views: splitting, whole and partial parts, channel picks, mono and stereo
 * conversions, joining two mono regions into one stereo region, and how views keep their sources
 * alive. The last test applies random chains of these operations to memory, file and silence
 * regions. It checks each result against the same operation done by the frames_model helpers on
 * plain arrays. The helper fileStore builds a filled file store in a test folder. The helper read
 * reads a whole region with a fixed seed so the result repeats.
 */
#include "storage/file_storage.h"
#include "storage/memory_storage.h"
#include "storage/region_mono_pair.h"
#include "storage/region_silence.h"
#include "storage/region_views.h"
#include "support/frames_model.h"
#include "support/stores.h"
#include "support/temporary_store_folder.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

RegionRef fileStore(const Frames& frames, const std::string& folder)
{
    // The file store takes the length before the channel count, the reverse of MemoryStorage's
    // order.
    RegionRef store = makeRegion<FileStorage>(frames.length(), frames.channels, 44100, false, folder);
    fill(*store, frames);
    return store;
}

Frames read(Region& region)
{
    // Seed 1 makes every call read in the same way.
    std::mt19937 random(1);
    return readAll(region, random);
}

} // namespace

TEST(Region, SplitAtZeroGivesAnEmptyLeftAndTheRegionItself)
{
    std::mt19937 random(2);
    RegionRef store = memoryStoreOf(randomFrames(2, 100, random));
    {
        // Splitting at 0 leaves nothing on the left. The right piece is the store object itself
        // rather than a new view.
        auto [left, right] = store->split(0);
        EXPECT_EQ(left->length(), 0);
        EXPECT_EQ(right.get(), store.get());
        EXPECT_EQ(store->refCount(), 3) << "ours, the empty left view's and the right piece's";
    }
    // With both pieces out of scope, only our handle remains, so the split kept no extra reference
    // of its own.
    EXPECT_EQ(store->refCount(), 1);
}

// The list covers every region kind: store, silence, part, channel, channelAsStereo, monoToStereo,
// stereoToMono and a mono pair. Asking any of them for its whole length must return the same
// object. A range one frame shorter must give a new one.
TEST(Region, WholePartIsTheSameObjectForEveryKind)
{
    std::mt19937 random(4);
    RegionRef stereo = memoryStoreOf(randomFrames(2, 50, random));
    RegionRef mono = memoryStoreOf(randomFrames(1, 50, random));
    std::vector<RegionRef> regions = {
        stereo,
        makeRegion<RegionSilence>(50, 2),
        stereo->part(5, 40),
        stereo->channel(1, 0, 50),
        stereo->channelAsStereo(0, 0, 50),
        mono->monoToStereo(0, 50),
        stereo->stereoToMono(0, 50),
        makeRegion<RegionMonoPair>(mono.get(), 0, mono.get(), 10, 40),
    };
    for (size_t i = 0; i < regions.size(); ++i) {
        Region* region = regions[i].get();
        RegionRef whole = region->part(0, region->length());
        EXPECT_EQ(whole.get(), region) << "region " << i;
        RegionRef smaller = region->part(0, region->length() - 1);
        EXPECT_NE(smaller.get(), region) << "region " << i;
    }
}

TEST(Region, ChannelViewsCarryTheRightSamples)
{
    // Interleaved stereo: the left channel is 1, 2, 3, 4 and the right is 10, 20, 30, 40. For
    // example, stereoToMono(2, 2) averages (3, 30) and (4, 40) to give 16.5 and 22.
    Frames stereo{2, {1, 10, 2, 20, 3, 30, 4, 40}};
    RegionRef store = memoryStoreOf(stereo);
    struct Case {
        const char* name;
        std::function<RegionRef()> make;
        Frames expected;
    } cases[] = {
        {"right channel", [&] { return store->channel(1, 1, 3); }, {1, {20, 30, 40}}},
        {"left in both", [&] { return store->channelAsStereo(0, 0, 2); }, {2, {1, 1, 2, 2}}},
        {"average", [&] { return store->stereoToMono(2, 2); }, {1, {16.5f, 22}}},
        {"stereo kept", [&] { return store->monoToStereo(3, 1); }, {2, {4, 40}}},
        {"mono view asked for a stereo channel carries its own channel",
         [&] {
             // The right channel as mono is 10, 20, 30, 40. channelAsStereo(0, 1, 2) takes its
             // frames 1 and 2 and doubles each one.
             RegionRef right = store->channel(1, 0, 4);
             return right->channelAsStereo(0, 1, 2);
         },
         {2, {20, 20, 30, 30}}},
        {"mono-to-stereo of a channel",
         [&] {
             // The left channel is 1, 2, 3, 4. Frames 2 and 3 doubled give 3, 3, 4, 4.
             RegionRef left = store->channel(0, 0, 4);
             return left->monoToStereo(2, 2);
         },
         {2, {3, 3, 4, 4}}},
        {"silence asked for a channel", [] { return RegionSilence(8, 2).channel(1, 2, 3); }, {1, {0, 0, 0}}},
    };
    for (auto& c : cases) {
        // Each view is made and read only inside the loop, so a failure names its case.
        RegionRef view = c.make();
        EXPECT_EQ(read(*view), c.expected) << c.name;
    }
}

TEST(Region, MonoToStereoAskedAgainGivesAPartOfItself)
{
    std::mt19937 random(5);
    RegionRef mono = memoryStoreOf(randomFrames(1, 40, random));
    // monoToStereo on the mono-to-stereo view over its full range returns that view itself. A
    // smaller range still gives a RegionMonoToStereo.
    RegionRef stereo = mono->monoToStereo(0, 40);
    RegionRef again = stereo->monoToStereo(0, 40);
    EXPECT_EQ(again.get(), stereo.get());
    RegionRef inner = stereo->monoToStereo(10, 20);
    EXPECT_NE(dynamic_cast<RegionMonoToStereo*>(inner.get()), nullptr);
}

TEST(RegionMonoPair, StopsWhenTheRightSourceRunsOut)
{
    RegionRef left = memoryStoreOf({1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}});
    RegionRef right = memoryStoreOf({1, {-1, -2, -3, -4, -5, -6}});
    // The left source has 10 frames and the right has 6. Asking for 10 frames yields 6,
    // interleaved left then right.
    RegionMonoPair joined(left.get(), 0, right.get(), 0, 10);
    // The buffer is prefilled with 99 so that written samples stand out. Only the first 12
    // samples, which are 6 stereo frames, are checked.
    std::vector<float> buffer(20, 99.0f);
    EXPECT_EQ(joined.read(buffer.data(), 0, 10), 6);
    EXPECT_EQ(std::vector<float>(buffer.begin(), buffer.begin() + 12),
              (std::vector<float>{1, -1, 2, -2, 3, -3, 4, -4, 5, -5, 6, -6}));
}

TEST(Region, ViewsHoldTheirSourcesUntilReleased)
{
    std::mt19937 random(6);
    RegionRef store = memoryStoreOf(randomFrames(2, 10, random));
    RegionRef left = store->channel(0, 0, 10);
    RegionRef asStereo = left->monoToStereo(0, 5);
    // The expected 3 counts our handle plus one for each of the two views.
    EXPECT_EQ(store->refCount(), 3);
    left = RegionRef();
    store = RegionRef();
    EXPECT_EQ(read(*asStereo).length(), 5) << "the store lives while a view needs it";
}

// Random chains of view operations over stores of every kind, each checked
// against the same operations done on plain arrays.
TEST(Region, RandomViewChainsMatchTheArrayModel)
{
    // The pool starts with six pairs. For one and two channels it holds a 30000-frame memory
    // store, a 20000-frame file store and 15000 frames of silence, whose model is all zeros.
    TemporaryStoreFolder folder;
    std::mt19937 random(2024);
    struct Pair {
        RegionRef region;
        Frames model;
    };
    std::vector<Pair> pool;
    for (int channels : {1, 2}) {
        Frames frames = randomFrames(channels, 30000, random);
        pool.push_back({memoryStoreOf(frames), frames});
        Frames other = randomFrames(channels, 20000, random);
        pool.push_back({fileStore(other, folder.path()), other});
        pool.push_back(
            {makeRegion<RegionSilence>(15000, channels), Frames{channels, std::vector<float>(15000 * channels)}});
    }

    // The loop draws until it finds a non-empty pair with the wanted channel count, where 0 means
    // any. Empty pairs do enter the pool: a split at 0 pushes an empty left piece. Mono pairs are
    // always present, so the loop ends.
    auto pick = [&](int wantChannels) -> Pair& {
        for (;;) {
            Pair& candidate = pool[std::uniform_int_distribution<size_t>(0, pool.size() - 1)(random)];
            if (candidate.model.length() > 0 && (wantChannels == 0 || candidate.model.channels == wantChannels))
                return candidate;
        }
    };
    // The range is never empty and always lies inside the region. For a length of 10, a start of 7
    // allows a count of 1 to 3.
    auto range = [&](int64_t length, int64_t& start, int64_t& count) {
        start = std::uniform_int_distribution<int64_t>(0, length - 1)(random);
        count = std::uniform_int_distribution<int64_t>(1, length - start)(random);
    };

    for (int step = 0; step < 600; ++step) {
        int operation = std::uniform_int_distribution<int>(0, 6)(random);
        int ch = std::uniform_int_distribution<int>(0, 1)(random);
        // Operation 6 joins two mono regions, so its first source must be mono too. The other
        // operations take a source of any width.
        Pair& source = pick(operation == 6 ? 1 : 0);
        int64_t start, count;
        range(source.model.length(), start, count);
        Pair made;
        switch (operation) {
        case 0:
            made = {source.region->part(start, count), slice(source.model, start, count)};
            break;
        case 1:
            made = {source.region->channel(ch, start, count), channelOf(source.model, ch, start, count)};
            break;
        case 2:
            made = {source.region->channelAsStereo(ch, start, count),
                    channelAsStereoOf(source.model, ch, start, count)};
            break;
        case 3:
            made = {source.region->monoToStereo(start, count), monoToStereoOf(source.model, start, count)};
            break;
        case 4:
            made = {source.region->stereoToMono(start, count), stereoToMonoOf(source.model, start, count)};
            break;
        case 5: {
            // The left piece goes into the pool as well, so later steps can build on both halves.
            auto [left, right] = source.region->split(start);
            Pair leftPiece{std::move(left), slice(source.model, 0, start)};
            made = {std::move(right), slice(source.model, start, source.model.length() - start)};
            pool.push_back(std::move(leftPiece));
            break;
        }
        case 6: {
            Pair& other = pick(1);
            int64_t otherStart = std::uniform_int_distribution<int64_t>(0, other.model.length() - 1)(random);
            // The count is clipped so the second source also has that many frames. For example,
            // with an other length of 100, otherStart 90 and count 30, the count becomes 10.
            count = std::min(count, other.model.length() - otherStart);
            made = {makeRegion<RegionMonoPair>(source.region.get(), start, other.region.get(), otherStart, count),
                    joined(source.model, start, other.model, otherStart, count)};
            break;
        }
        }
        // Length, width and content are all checked. ASSERT stops at the first mismatch so the
        // step number points at the chain that broke.
        ASSERT_EQ(made.region->length(), made.model.length()) << "step " << step;
        ASSERT_EQ(made.region->channels(), made.model.channels) << "step " << step;
        ASSERT_EQ(readAll(*made.region, random), made.model) << "step " << step << " operation " << operation;
        // Every result goes back into the pool, so later steps build views of views and the chains
        // grow longer.
        pool.push_back(std::move(made));
    }
}
