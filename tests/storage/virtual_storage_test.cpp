/*
 * Tests VirtualStorage directly as an edit list. The fixture links two 100-frame mono memory
 * stores at positions 0 and 100. The tests cover splitting at and inside links, finding the link
 * at a position, how removeRange trims and clamps, how copies share and release regions, that
 * empty regions are never linked, and when the generation changes. The framesOf helper reads each
 * link's own region in order, so it checks what the links hold rather than going through a reader.
 */
#include "storage/memory_storage.h"
#include "storage/region_views.h"
#include "storage/virtual_storage.h"
#include "support/frames_model.h"
#include "support/stores.h"

#include <gtest/gtest.h>

namespace {

Frames framesOf(const VirtualStorage& list, int channels)
{
    // Seed 1 makes every call read in the same way.
    std::mt19937 random(1);
    Frames all{channels, {}};
    for (const auto& link : list.links()) {
        Frames piece = readAll(*link.region(), random);
        all.samples.insert(all.samples.end(), piece.samples.begin(), piece.samples.end());
    }
    return all;
}

std::vector<int64_t> linkLengths(const VirtualStorage& list)
{
    std::vector<int64_t> lengths;
    for (const auto& link : list.links())
        lengths.push_back(link.length());
    return lengths;
}

class EditList : public ::testing::Test {
protected:
    // Members initialise in declaration order. random must come before first and second, which
    // draw from it, and they must exist before the stores built from them.
    std::mt19937 random{5};
    Frames first = randomFrames(1, 100, random);
    Frames second = randomFrames(1, 100, random);
    RegionRef firstStore = memoryStoreOf(first);
    RegionRef secondStore = memoryStoreOf(second);
    VirtualStorage list;

    void SetUp() override
    {
        list.insertRegion(firstStore.get(), 0);
        // Inserting at 100, the current length, appends the second store after the first.
        list.insertRegion(secondStore.get(), 100);
    }
};

} // namespace

TEST_F(EditList, SplitAtNeverSplitsAtALinkBoundary)
{
    // At a link boundary splitAt splits nothing. It returns the link starting there, or end() at
    // the total length.
    EXPECT_EQ(list.splitAt(0), list.links().begin());
    EXPECT_EQ(list.splitAt(100)->region(), secondStore.get());
    EXPECT_EQ(list.splitAt(200), list.links().end());
    EXPECT_EQ(linkLengths(list), (std::vector<int64_t>{100, 100}));

    // Splitting at 130 cuts the second link into 30 and 70 frames and returns the right piece. The
    // total length is unchanged.
    auto right = list.splitAt(130);
    EXPECT_EQ(right->length(), 70);
    EXPECT_EQ(linkLengths(list), (std::vector<int64_t>{100, 30, 70}));
    EXPECT_EQ(list.length(), 200);
}

TEST_F(EditList, LocateFindsTheLinkAndItsStart)
{
    struct Case {
        int64_t position;
        int64_t start;
        Region* region;
    } cases[] = {
        {0, 0, firstStore.get()}, {99, 0, firstStore.get()}, {100, 100, secondStore.get()}, {199, 100, secondStore.get()},
        {200, 200, nullptr},      {500, 200, nullptr},
    };
    for (const Case& c : cases) {
        auto [link, start] = list.locate(c.position);
        EXPECT_EQ(start, c.start) << c.position;
        EXPECT_EQ(link == list.links().end() ? nullptr : link->region(), c.region) << c.position;
    }
}

TEST_F(EditList, DeletingInsideOneLinkLeavesTwoViewsOfTheSameStore)
{
    // The range is half-open: frames 30 to 59 go, leaving 30 frames before and 40 after within the
    // first store.
    list.removeRange(30, 60);
    EXPECT_EQ(linkLengths(list), (std::vector<int64_t>{30, 40, 100}));
    auto link = list.links().begin();
    EXPECT_NE(dynamic_cast<RegionPart*>(link->region()), nullptr);
    EXPECT_NE(dynamic_cast<RegionPart*>((++link)->region()), nullptr);
    // The comment on this line counts the references. What it shows is that the cut adds views of
    // the existing store and does not copy the samples.
    EXPECT_EQ(firstStore->refCount(), 3) << "ours and one for each view";

    Frames expected = slice(first, 0, 30);
    for (const Frames& piece : {slice(first, 60, 40), second})
        expected.samples.insert(expected.samples.end(), piece.samples.begin(), piece.samples.end());
    EXPECT_EQ(framesOf(list, 1), expected);
}

TEST_F(EditList, RemovesOnlyWhatTheRangeCovers)
{
    struct Case {
        const char* name;
        int64_t start;
        int64_t end;
        std::vector<int64_t> lengths;
    } cases[] = {
        {"empty range", 50, 50, {100, 100}},
        {"reversed range", 80, 20, {100, 100}},
        {"end beyond the sound", 150, 1000, {100, 50}},
        {"whole first link", 0, 100, {100}},
        {"across the boundary", 90, 110, {90, 90}},
        {"everything", 0, 200, {}},
    };
    for (const Case& c : cases) {
        // Each case edits its own copy, so the cases stay independent of one another.
        VirtualStorage edited = list;
        edited.removeRange(c.start, c.end);
        EXPECT_EQ(linkLengths(edited), c.lengths) << c.name;
        int64_t total = 0;
        for (int64_t length : c.lengths)
            total += length;
        EXPECT_EQ(edited.length(), total) << c.name;
    }
}

TEST_F(EditList, CopiesShareRegionsAndReleaseThem)
{
    {
        VirtualStorage copy = list;
        // The copy adds one reference per link it shares, giving 3: ours, the list's and the
        // copy's.
        EXPECT_EQ(firstStore->refCount(), 3);
        // cropRange keeps only frames 10 to 19 of the copy.
        copy.cropRange(10, 20);
        EXPECT_EQ(copy.length(), 10);
        EXPECT_EQ(list.length(), 200) << "the original is untouched";
    }
    EXPECT_EQ(firstStore->refCount(), 2);
    list.clear();
    EXPECT_EQ(firstStore->refCount(), 1);
    EXPECT_EQ(secondStore->refCount(), 1);
}

TEST_F(EditList, EmptyRegionsAreNeverLinked)
{
    RegionRef empty = firstStore->part(10, 0);
    // An empty region is refused: insertRegion answers 0 and the links stay as they were.
    EXPECT_EQ(list.insertRegion(empty.get(), 50), 0);
    EXPECT_EQ(linkLengths(list), (std::vector<int64_t>{100, 100}));
}

TEST_F(EditList, EditsChangeTheGeneration)
{
    uint64_t before = list.generation();
    // An empty removal leaves the generation alone, while a replace raises it.
    list.removeRange(40, 40);
    EXPECT_EQ(list.generation(), before) << "nothing changed";
    list.replaceRange(secondStore.get(), 10, 20);
    EXPECT_GT(list.generation(), before);
}
