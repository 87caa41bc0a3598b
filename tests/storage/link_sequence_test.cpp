/*
 * Tests LinkSequence, an ordered container of region links whose locate finds the link holding a
 * frame and that link's start. A long random run of inserts and erases is compared with a vector
 * of lengths. Two smaller tests check that iterators survive edits to other links, and that
 * copying a sequence adds region references while moving one does not.
 */
#include "storage/link_sequence.h"
#include "storage/region_silence.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// A silent mono region, so only its length matters.
RegionLink linkOf(int64_t frames)
{
    return RegionLink(makeRegion<RegionSilence>(frames, 1));
}

std::vector<int64_t> lengthsOf(const LinkSequence& sequence)
{
    std::vector<int64_t> lengths;
    for (const RegionLink& link : sequence)
        lengths.push_back(link.length());
    return lengths;
}

} // namespace

// Random inserts and erases at random places, checked against a vector after
// every step: the order of links, the total, and where every frame lives.
TEST(LinkSequence, MatchesAVectorThroughRandomInsertsAndErases)
{
    std::mt19937 random(8);
    LinkSequence sequence;
    std::vector<int64_t> model;
    for (int step = 0; step < 4000; ++step) {
        // index may equal the size, which inserts at the end; an erase needs index below it.
        size_t index = std::uniform_int_distribution<size_t>(0, model.size())(random);
        auto at = sequence.begin();
        std::advance(at, index);
        bool erase = !model.empty() && index < model.size() && random() % 3 == 0;
        if (erase) {
            auto next = sequence.erase(at);
            model.erase(model.begin() + index);
            // erase returns the iterator after the removed link, which is end exactly when the
            // last link was removed.
            ASSERT_EQ(next == sequence.end(), index == model.size());
        } else {
            int64_t frames = std::uniform_int_distribution<int64_t>(1, 1000)(random);
            auto inserted = sequence.insert(at, linkOf(frames));
            model.insert(model.begin() + index, frames);
            ASSERT_EQ(inserted->length(), frames);
        }
        ASSERT_EQ(sequence.size(), model.size());
        // The full check is costly, so it runs only on every 97th step, starting at step 0.
        if (step % 97 != 0)
            continue;
        ASSERT_EQ(lengthsOf(sequence), model) << "step " << step;
        int64_t start = 0;
        auto link = sequence.begin();
        for (int64_t frames : model) {
            // The first, middle and last frame of each link must all map to that link and its
            // start.
            for (int64_t position : {start, start + frames / 2, start + frames - 1}) {
                auto [found, foundStart] = sequence.locate(position);
                ASSERT_TRUE(found == link) << "position " << position;
                ASSERT_EQ(foundStart, start);
            }
            start += frames;
            ++link;
        }
        ASSERT_EQ(sequence.frames(), start);
        // The frame just past the total lies in no link.
        ASSERT_TRUE(sequence.locate(start).first == sequence.end());
    }
}

TEST(LinkSequence, IteratorsSurviveEditsOfOtherLinks)
{
    LinkSequence sequence;
    auto kept = sequence.insert(sequence.end(), linkOf(5));
    for (int i = 0; i < 200; ++i)
        sequence.insert(i % 2 ? sequence.end() : sequence.begin(), linkOf(1));
    for (auto link = sequence.begin(); link != sequence.end();)
        link = link == kept ? std::next(link) : sequence.erase(link);
    EXPECT_EQ(lengthsOf(sequence), std::vector<int64_t>{5});
    EXPECT_EQ(kept->length(), 5);
    EXPECT_TRUE(--sequence.end() == kept);
}

TEST(LinkSequence, CopiesShareRegionsAndMovesTakeThem)
{
    RegionRef region = makeRegion<RegionSilence>(10, 2);
    LinkSequence sequence;
    for (int i = 0; i < 3; ++i)
        sequence.insert(sequence.end(), RegionLink(region));
    // Three links plus the local reference make 4.
    EXPECT_EQ(region->refCount(), 4);
    {
        LinkSequence copy = sequence;
        EXPECT_EQ(region->refCount(), 7);
        EXPECT_EQ(copy.frames(), 30);
        LinkSequence moved = std::move(copy);
        // Moving hands over the links without taking new references.
        EXPECT_EQ(region->refCount(), 7);
        EXPECT_EQ(moved.size(), 3u);
    }
    EXPECT_EQ(region->refCount(), 4);
    sequence.clear();
    EXPECT_EQ(region->refCount(), 1);
}
