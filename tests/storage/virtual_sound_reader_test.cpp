/*
 * Tests VirtualSound::Reader over documents made of linked regions. They cover reading across
 * links and clamping at the end, and an overlay region whose frames replace the document's frames
 * from a given position, including a recording that grows after the overlay is set. The last test
 * runs 3000 random inserts, replacements, removals and crops on a stereo document. It repeats each
 * edit on an interleaved array and compares reads from one reader made before any edit. The ramp
 * helper gives frames whose values show where they came from.
 */
#include "storage/virtual_sound.h"
#include "storage/memory_storage.h"
#include "storage/region_mono_pair.h"
#include "storage/region_silence.h"
#include "storage/storage_context.h"
#include "support/frames_model.h"
#include "support/stores.h"
#include "support/temporary_store_folder.h"

#include <gtest/gtest.h>

namespace {

// A mono document whose frames are their own positions: 0, 1, 2, …
Frames ramp(int64_t from, int64_t count)
{
    // The mono ramp has value from + i at frame i.
    Frames frames{1, {}};
    for (int64_t i = 0; i < count; ++i)
        frames.samples.push_back(static_cast<float>(from + i));
    return frames;
}

Frames readDocument(VirtualSound::Reader& reader, int64_t position, int32_t count, int channels)
{
    // The buffer is sized for the frames asked for, then shrunk to the frames the reader returned.
    // A negative answer counts as none, so a clamped read gives fewer frames rather than garbage.
    // For example, 100 frames at 290 of 300 leaves 10.
    Frames frames{channels, std::vector<float>(static_cast<size_t>(count) * channels)};
    int32_t got = reader.read(frames.samples.data(), position, count);
    frames.samples.resize(static_cast<size_t>(std::max(got, 0)) * channels);
    return frames;
}

void append(Frames& to, const Frames& piece)
{
    // The append helper joins raw samples, so both pieces must have the same channel count.
    to.samples.insert(to.samples.end(), piece.samples.begin(), piece.samples.end());
}

} // namespace

TEST(Reader, ReadsAcrossThreeLinksInOneCall)
{
    Frames all = ramp(0, 300);
    StorageContext storage;
    VirtualSound document(storage, 1, 44100);
    for (int piece = 0; piece < 3; ++piece) {
        RegionRef store = memoryStoreOf(slice(all, piece * 100, 100));
        // Each 100-frame store is appended at the current length, making links for frames 0 to 99,
        // 100 to 199 and 200 to 299.
        document.insertRegion(store.get(), document.length());
    }
    VirtualSound::Reader reader(document);
    // Frames 50 to 269 span all three links in a single read.
    EXPECT_EQ(readDocument(reader, 50, 220, 1), slice(all, 50, 220));
    EXPECT_EQ(readDocument(reader, 290, 100, 1), slice(all, 290, 10)) << "clamped to the length";
    // A read that starts exactly at the length returns no frames.
    EXPECT_EQ(readDocument(reader, 300, 10, 1).length(), 0);
    EXPECT_EQ(readDocument(reader, 0, 5, 1), slice(all, 0, 5)) << "reading backwards finds the link again";
}

TEST(Reader, OverlayTakesThePlaceOfTheSoundsFrames)
{
    StorageContext storage;
    VirtualSound document(storage, 1, 44100);
    RegionRef sound = memoryStoreOf(ramp(0, 5000));
    document.insertRegion(sound.get(), 0);
    // The recording holds -100 to -1, so any negative value read must come from the overlay.
    // Placed at 1000, it covers document frames 1000 to 1099.
    RegionRef recording = memoryStoreOf(ramp(-100, 100));
    document.setOverlay(recording.get(), 1000);
    VirtualSound::Reader reader(document);

    // Reading frames 950 to 1149 gives 50 sound frames, then the 100 overlay frames, then 50 sound
    // frames.
    Frames expected = ramp(950, 50);
    append(expected, ramp(-100, 100));
    append(expected, ramp(1100, 50));
    EXPECT_EQ(readDocument(reader, 950, 200, 1), expected);

    struct Case {
        const char* name;
        int64_t position;
        int32_t count;
        Frames expected;
    } cases[] = {
        {"before the overlay", 800, 200, ramp(800, 200)},
        {"inside the overlay", 1020, 30, ramp(-80, 30)},
        {"from the overlay's end", 1100, 20, ramp(1100, 20)},
        {"after it", 3000, 10, ramp(3000, 10)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readDocument(reader, c.position, c.count, 1), c.expected) << c.name;

    document.clearOverlay();
    // Once the overlay is cleared, the same range reads the plain ramp again.
    EXPECT_EQ(readDocument(reader, 950, 200, 1), ramp(950, 200));
}

TEST(Reader, ARecordingGrowingUnderTheOverlayIsSeen)
{
    StorageContext storage;
    VirtualSound document(storage, 1, 44100);
    RegionRef sound = memoryStoreOf(ramp(0, 1000));
    document.insertRegion(sound.get(), 0);
    // The overlay starts empty, so it hides nothing until frames are written to it.
    RegionRef recording = makeRegion<MemoryStorage>(1, 0, true);
    document.setOverlay(recording.get(), 500);
    VirtualSound::Reader reader(document);

    EXPECT_EQ(readDocument(reader, 490, 20, 1), ramp(490, 20)) << "nothing recorded yet";
    Frames recorded = ramp(-10, 10);
    recording->write(recorded.samples.data(), 0, 10);
    // Only the 10 frames written so far cover the sound, at 500 to 509. The 20-frame read is 10
    // sound frames followed by those 10 recorded frames.
    Frames expected = ramp(490, 10);
    append(expected, recorded);
    EXPECT_EQ(readDocument(reader, 490, 20, 1), expected);
}

// A few thousand random edits on a document and the same edits on a plain
// array: after every step, reads through one long-lived reader must give
// exactly the array's frames.
TEST(Reader, RandomEditScriptMatchesTheArrayModel)
{
    TemporaryStoreFolder folder;
    std::mt19937 random(31337);
    struct Material {
        RegionRef region;
        Frames model;
    };
    std::vector<Material> material;
    Frames stereo = randomFrames(2, 40000, random);
    Frames mono = randomFrames(1, 30000, random);
    RegionRef stereoStore = memoryStoreOf(stereo);
    RegionRef monoStore = memoryStoreOf(mono);
    // The file store is created empty and then filled, unlike the memory stores, which come
    // already holding their frames.
    RegionRef fileStore = createStorage(0, 2, TempFileKind, true, 44100, folder.path());
    Frames filed = randomFrames(2, 25000, random);
    fill(*fileStore, filed);
    material.push_back({stereoStore, stereo});
    material.push_back({fileStore, filed});
    // Every material entry is stereo: the mono sources are widened first, so any piece fits the
    // stereo document.
    material.push_back({monoStore->monoToStereo(0, 30000), monoToStereoOf(mono, 0, 30000)});
    material.push_back({stereoStore->channelAsStereo(1, 0, 40000), channelAsStereoOf(stereo, 1, 0, 40000)});
    material.push_back({makeRegion<RegionSilence>(20000, 2), Frames{2, std::vector<float>(40000)}});
    {
        // The left channel view goes out of scope once the pair is built, so the pair must keep
        // its own sources to stay readable.
        RegionRef left = stereoStore->channel(0, 0, 40000);
        material.push_back({makeRegion<RegionMonoPair>(monoStore.get(), 100, left.get(), 7, 25000),
                            joined(mono, 100, channelOf(stereo, 0, 0, 40000), 7, 25000)});
    }

    VirtualSound document(folder.storage(), 2, 44100);
    // The model is interleaved stereo, so frame i is held in samples 2i and 2i + 1. That is why
    // every index below is doubled.
    Frames model{2, {}};
    // This one reader is made before any edit and reused throughout, so it must see every later
    // change to the document.
    VirtualSound::Reader reader(document);
    // The position helper draws from 0 to upTo inclusive.
    auto position = [&](int64_t upTo) { return std::uniform_int_distribution<int64_t>(0, upTo)(random); };

    for (int step = 0; step < 3000; ++step) {
        int operation = std::uniform_int_distribution<int>(0, 9)(random);
        // While the document is shorter than 2000 frames only inserts happen, so it grows before
        // removals and crops can shrink it.
        if (model.length() < 2000)
            operation = 0;
        int64_t start = position(model.length());
        // The end can run up to 500 frames past the length, which tests clamping. For example,
        // with length 2500 and start 2400, end can reach 2400 + 100 + 500 = 3000.
        int64_t end = start + position(std::min<int64_t>(model.length() - start, 3000) + 500);
        // Operations 0 to 3 insert, 6 replaces, 4, 5, 7 and 8 remove, and 9 crops.
        if (operation <= 3 || operation == 6) {
            const Material& source = material[position(material.size() - 1)];
            int64_t from = position(source.model.length() - 1);
            // The count runs from 1 to min(length - from, 4001), so the piece always lies inside
            // its source.
            int64_t count = 1 + position(std::min<int64_t>(source.model.length() - from - 1, 4000));
            RegionRef piece = source.region->part(from, count);
            Frames pieceModel = slice(source.model, from, count);
            auto first = model.samples.begin();
            if (operation == 6) {
                // In the model, a replace is an erase up to the clamped end followed by the same
                // insert at start that the insert case uses.
                document.replaceRange(piece.get(), start, end);
                int64_t clampedEnd = std::min(end, model.length());
                model.samples.erase(first + start * 2, first + clampedEnd * 2);
            } else {
                document.insertRegion(piece.get(), start);
            }
            model.samples.insert(model.samples.begin() + start * 2, pieceModel.samples.begin(), pieceModel.samples.end());
        } else if (operation <= 8) {
            document.removeRange(start, end);
            int64_t clampedEnd = std::min(end, model.length());
            model.samples.erase(model.samples.begin() + start * 2, model.samples.begin() + clampedEnd * 2);
        } else {
            // cropEnd is never below start, because start never exceeds the length. A start at the
            // very end therefore crops the document to nothing.
            int64_t cropEnd = std::min(model.length(), start + 5000 + position(20000));
            document.cropRange(start, cropEnd);
            model = slice(model, start, cropEnd - start);
        }
        ASSERT_EQ(document.length(), model.length()) << "step " << step;

        int64_t readAt = position(model.length());
        int32_t count = static_cast<int32_t>(position(8192));
        // readAt never exceeds the length, so the expected count is between 0 and count.
        int64_t expected = std::min<int64_t>(count, model.length() - readAt);
        ASSERT_EQ(readDocument(reader, readAt, count, 2), slice(model, readAt, expected)) << "step " << step;
    }

    Frames whole{2, {}};
    // A full pass in 8192-frame chunks checks that the pieces join with no gap or overlap.
    for (int64_t at = 0; at < model.length(); at += 8192)
        append(whole, readDocument(reader, at, 8192, 2));
    EXPECT_EQ(whole, model);
    for (const auto& link : document.links())
        EXPECT_GT(link.length(), 0);

    // Clearing drops every link, so the pieces the edits made with part are released.
    document.clear();
    EXPECT_EQ(stereoStore->refCount(), 4) << "only the material's own views hold it";
}
