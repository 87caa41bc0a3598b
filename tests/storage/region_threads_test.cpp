/*
 * Checks that regions stay correct and their reference counts balance when several threads use
 * them at once. The first test builds four views over a memory store and a file store, and pairs
 * each view with an array model made by the same operation. Two reader threads compare every view
 * with its model for 40 rounds. At the same time, two churn threads keep building and dropping
 * edit lists of sub-parts of those views, until a reader finishes. The second test has one thread
 * append blocks to a growing mono store while another thread follows behind it, reading.
 */
#include "storage/file_storage.h"
#include "storage/memory_storage.h"
#include "storage/virtual_storage.h"
#include "support/frames_model.h"
#include "support/temporary_store_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// Readers on several threads (playback read-ahead, waveform scans,
// recording) share regions with the interface thread, which adds and drops
// references as it edits. Run under ThreadSanitizer to check the counting.
TEST(RegionThreads, ReadersAndReferenceChurnShareRegions)
{
    TemporaryStoreFolder folder;
    // A fixed seed makes the frames, and so the models, the same on every run.
    std::mt19937 random(17);
    Frames stereo = randomFrames(2, 50000, random);
    // MemoryStorage takes the channel count first. FileStorage below takes the length first, then
    // the channels and the rate.
    RegionRef memory = makeRegion<MemoryStorage>(2, stereo.length(), false);
    fill(*memory, stereo);
    RegionRef file = makeRegion<FileStorage>(stereo.length(), 2, 44100, false, folder.path());
    fill(*file, stereo);

    struct Shared {
        RegionRef region;
        Frames model;
    };
    // The vector is const and fully built before any thread starts, so threads only read it. Each
    // entry's RegionRef is the single reference the final refCount check expects to remain.
    const std::vector<Shared> shared = {
        {memory->part(1000, 30000), slice(stereo, 1000, 30000)},
        {file->channel(1, 0, 40000), channelOf(stereo, 1, 0, 40000)},
        {memory->stereoToMono(5, 20000), stereoToMonoOf(stereo, 5, 20000)},
        {file->channelAsStereo(0, 100, 9000), channelAsStereoOf(stereo, 0, 100, 9000)},
    };

    // The first reader to finish its 40 rounds sets stop. The churn threads then leave their
    // loops, so the reference churn overlaps at least one reader's whole run.
    std::atomic<bool> stop{false};
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int reader = 0; reader < 2; ++reader) {
        // Capturing reader by value gives seeds 0 and 1. Each thread therefore owns its generator
        // and never touches the other's.
        threads.emplace_back([&, reader] {
            std::mt19937 local(reader);
            for (int round = 0; round < 40; ++round)
                for (const Shared& item : shared)
                    if (!(readAll(*item.region, local, 5000) == item.model))
                        ++mismatches;
            stop = true;
        });
    }
    for (int churn = 0; churn < 2; ++churn) {
        threads.emplace_back([&, churn] {
            std::mt19937 local(100 + churn);
            while (!stop) {
                VirtualStorage list;
                for (const Shared& item : shared) {
                    // Trimming one frame from each end makes a smaller view, so a new object takes
                    // a reference on the shared view. A whole-length part would be the view
                    // itself. For the first view, length 30000 gives part(1, 29998).
                    RegionRef view = item.region->part(1, item.region->length() - 2);
                    // The list takes its own reference. When the loop iteration ends, view drops
                    // the local one, so the list is the only holder of each new part.
                    list.insertRegion(view.get(), 0);
                }
                // The copy shares the list's regions, so both lists add and drop references while
                // the other thread does the same on the same views.
                VirtualStorage copy = list;
                copy.removeRange(10, 20000);
                // Clearing the list and destroying the copy at the end of the loop body release
                // every reference made in this round.
                list.clear();
            }
        });
    }
    // Only after all four threads have joined can the counts be checked. A count of 1 means every
    // reference the churn threads took was given back.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, 0);
    for (const Shared& item : shared)
        EXPECT_EQ(item.region->refCount(), 1);
}

// A growing memory store (a recording) read while it is written.
TEST(RegionThreads, GrowingMemoryStoreIsReadWhileWritten)
{
    // Arguments 1, 0 and true give a mono store that starts with no frames and grows as it is
    // written.
    RegionRef store = makeRegion<MemoryStorage>(1, 0, true);
    // A length of 40 store blocks makes the writes and reads cross many block boundaries.
    const int64_t total = 40 * MemoryStorage::blockFrames;
    std::atomic<int> mismatches{0};

    std::thread writer([&] {
        std::vector<float> block(4096);
        for (int64_t position = 0; position < total; position += 4096) {
            // Each sample holds its own frame position, so the reader can check any frame without
            // knowing how the writes were chunked.
            for (int i = 0; i < 4096; ++i)
                block[i] = static_cast<float>(position + i);
            store->write(block.data(), position, 4096);
        }
    });
    std::thread reader([&] {
        std::vector<float> buffer(8192);
        int64_t position = 0;
        while (position < total) {
            // The loop relies on read answering with only the frames written so far, which can be
            // fewer than 8192 or zero. In that case it asks again from the same position.
            int32_t got = store->read(buffer.data(), position, 8192);
            for (int32_t i = 0; i < got; ++i)
                if (buffer[i] != static_cast<float>(position + i))
                    ++mismatches;
            position += got;
        }
    });
    writer.join();
    reader.join();
    EXPECT_EQ(mismatches, 0);
    // Once the writer has joined, the store's length must be exactly the frames written.
    EXPECT_EQ(store->length(), total);
}
