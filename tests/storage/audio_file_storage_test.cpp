/*
 * Tests the store that reads a source audio file in place, and openSourceStore, which either wraps
 * the file in that store or, for formats flagged DecodeWhole, decodes it into a temporary store.
 * Before each test the fixture writes 5000 random stereo frames as raw floats. It then opens them
 * through a RawFloatFile whose seek and read errors and release flag can be set, so tests can see
 * how the store reports failures and when it lets the file go. The storage registry is checked by
 * path through findFileStore and detachSourceFile.
 */
#include "storage/audio_file_storage.h"
#include "storage/store_factory.h"
#include "support/error_code.h"
#include "support/fake_audio_file.h"
#include "support/frames_model.h"
#include "support/temporary_store_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Writes only the interleaved samples, with no header, in the layout a RawFloatFile of the same
// channel count reads; trunc lets a later call shrink the file, as the empty-file and overwrite
// tests do.
void writeRawFile(const std::string& path, const Frames& frames)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(frames.samples.data()),
              static_cast<std::streamsize>(frames.samples.size() * sizeof(float)));
}

// Returns a reference that owns the new file; the raw pointer goes out through object so a test
// can set its error fields while a store holds it. Open is checked with EXPECT because gtest's
// ASSERT macros cannot be used in a function that returns a value.
Referencer<Oap::AudioFile> openRaw(const std::string& path, int channels, RawFloatFile** object = nullptr)
{
    auto* file = new RawFloatFile(channels);
    EXPECT_EQ(file->Open(path.c_str(), nullptr), 0);
    if (object)
        *object = file;
    return Referencer<Oap::AudioFile>(file);
}


class SourceStores : public ::testing::Test {
protected:
    // Members are initialized in declaration order, so folder and random must stay above soundPath
    // and frames, which use them.
    TemporaryStoreFolder folder;
    // A fixed seed gives the same frames on every run.
    std::mt19937 random{99};
    std::string soundPath = folder.path() + "/sound.f32";
    Frames frames = randomFrames(2, 5000, random);

    void SetUp() override { writeRawFile(soundPath, frames); }

    // formatFlags reach FakeFormat so tests can ask for DecodeWhole or InexactLength, and kind is
    // the storage kind passed in the request; each call opens a fresh RawFloatFile on soundPath.
    RegionRef open(int formatFlags = 0, Ofx::Progress* progress = nullptr, int kind = TempFileKind)
    {
        FakeFormat format(2, 44100, formatFlags);
        SourceStoreRequest request{soundPath, kind, progress, nullptr, nullptr};
        return openSourceStore(folder.storage(), openRaw(soundPath, 2), format, request);
    }
};

} // namespace

TEST_F(SourceStores, ReadsTheFileInPlace)
{
    RegionRef store = open();
    ASSERT_NE(dynamic_cast<AudioFileStorage*>(store.get()), nullptr);
    EXPECT_EQ(readAll(*store, random), frames);
    EXPECT_EQ(folder.storeFileCount(), 0u) << "nothing is copied";
}

TEST_F(SourceStores, RefusesEveryWrite)
{
    RegionRef store = open();
    float frame[2] = {};
    // A write inside the file and one at its end (frame 5000) are both refused, so the refusal
    // does not depend on the range.
    EXPECT_EQ(codeOf([&] { store->write(frame, 0, 1); }), Oerr::CannotWrite);
    EXPECT_EQ(codeOf([&] { store->write(frame, 5000, 1); }), Oerr::CannotWrite);
}

TEST_F(SourceStores, FileErrorsBecomeExceptions)
{
    RawFloatFile* raw = nullptr;
    // Built directly instead of through openSourceStore, so the test keeps the RawFloatFile
    // pointer and can inject errors while the store reads.
    RegionRef store = makeRegion<AudioFileStorage>(folder.storage(), soundPath, openRaw(soundPath, 2, &raw), 2);
    float buffer[20];
    // A failing seek must come out of read as a thrown CannotSeek, which codeOf catches, rather
    // than as a short count.
    raw->seekError = 1;
    EXPECT_EQ(codeOf([&] { store->read(buffer, 10, 5); }), Oerr::CannotSeek);
    // The seek error is cleared first so the second check sees only the read failure, set to
    // strike from frame 0.
    raw->seekError = 0;
    raw->readError = Oerr::Corrupt;
    raw->failAtFrame = 0;
    EXPECT_EQ(codeOf([&] { store->read(buffer, 10, 5); }), Oerr::Corrupt);
}

TEST_F(SourceStores, SameFileSharesOneStoreAndItsLists)
{
    VectorCueList cues;
    Oap::CuePoint cue{1.5, "Verse", "first verse"};
    cues.Add(&cue);
    ArrayInfoList info;
    info.Set(6, "Title");
    FakeFormat format(2, 44100, 0);
    // The request carries a cue list and an info list; the test later reads them back through
    // restoreLists on the store found by path.
    RegionRef first = openSourceStore(folder.storage(), openRaw(soundPath, 2), format, {soundPath, TempFileKind, nullptr, &cues, &info});

    // Looking the path up returns the very store opened above, not a new one.
    RegionRef again = folder.storage().findFileStore(soundPath);
    EXPECT_EQ(again.get(), first.get());
    VectorCueList restoredCues;
    ArrayInfoList restoredInfo;
    static_cast<AudioFileStorage&>(*again).restoreLists(&restoredCues, &restoredInfo);
    ASSERT_EQ(restoredCues.count, 1);
    EXPECT_EQ(restoredCues.Get(0)->position, 1.5);
    EXPECT_STREQ(restoredCues.Get(0)->name, "Verse");
    EXPECT_STREQ(restoredCues.Get(0)->text, "first verse");
    EXPECT_STREQ(restoredInfo.Get(6), "Title");
    // Only slot 6 was set; slot 0 comes back null.
    EXPECT_EQ(restoredInfo.Get(0), nullptr);

    // Lookup is by exact path, so a longer name finds nothing.
    EXPECT_FALSE(folder.storage().findFileStore(soundPath + "x"));
}

TEST_F(SourceStores, TheFileIsReleasedWithTheLastStoreReference)
{
    bool released = false;
    auto* raw = new RawFloatFile(2);
    raw->released = &released;
    raw->Open(soundPath.c_str(), nullptr);
    RegionRef store = makeRegion<AudioFileStorage>(folder.storage(), soundPath, Referencer<Oap::AudioFile>(raw), 2);
    // The part keeps the store alive, and through it the file.
    RegionRef view = store->part(10, 10);
    store = {};
    EXPECT_FALSE(released) << "the view still reads the file";
    view = {};
    EXPECT_TRUE(released);
    // The registry entry goes with the store, so the path finds nothing afterwards.
    EXPECT_FALSE(folder.storage().findFileStore(soundPath));
}

TEST_F(SourceStores, OverwritingAFileStillReadLeavesTheOldAudioPlayable)
{
    RegionRef store = open();
    // Detaching returns 0 here and frees the source path while the store keeps reading the same
    // audio from a moved file.
    ASSERT_EQ(folder.storage().detachSourceFile(soundPath), 0);
    EXPECT_FALSE(std::filesystem::exists(soundPath)) << "the name is free for the new file";
    // The moved file lies in the store folder and carries the same ovt prefix as temporary stores.
    std::string movedTo = static_cast<AudioFileStorage&>(*store).fileName();
    EXPECT_EQ(std::filesystem::path(movedTo).parent_path(), folder.path());
    EXPECT_EQ(std::filesystem::path(movedTo).filename().string().substr(0, 3), "ovt");

    Frames replacement = randomFrames(2, 700, random);
    writeRawFile(soundPath, replacement);
    // The shorter file now written at the old path does not change reads: the store still yields
    // the original 5000 frames.
    EXPECT_EQ(readAll(*store, random), frames);
    EXPECT_FALSE(folder.storage().findFileStore(soundPath)) << "the store now reads the moved copy";

    store = {};
    // Releasing the store deletes the moved copy but leaves the replacement at the original path
    // intact, still 700 stereo float frames in size.
    EXPECT_FALSE(std::filesystem::exists(movedTo)) << "the moved copy dies with the store";
    EXPECT_EQ(std::filesystem::file_size(soundPath), replacement.samples.size() * sizeof(float));
}

TEST_F(SourceStores, DetachingAFileNobodyReadsChangesNothing)
{
    // With no store reading the path, detaching leaves the file in place and creates no ovt copy.
    EXPECT_EQ(folder.storage().detachSourceFile(soundPath), 0);
    EXPECT_TRUE(std::filesystem::exists(soundPath));
    EXPECT_EQ(folder.filesStartingWith("ovt").size(), 0u);
}

TEST_F(SourceStores, DecodesWholeIntoATemporaryStoreAndClosesTheFile)
{
    ScriptedProgress progress;
    // With DecodeWhole, the result is a temporary store rather than an AudioFileStorage, so
    // nothing is registered under the path and one store file appears in the folder.
    RegionRef store = open(Oap::DecodeWhole | Oap::InexactLength, &progress);
    EXPECT_EQ(dynamic_cast<AudioFileStorage*>(store.get()), nullptr);
    EXPECT_EQ(readAll(*store, random), frames);
    EXPECT_EQ(folder.storeFileCount(), 1u);
    EXPECT_EQ(progress.title, "Декомпрессия файла");
    EXPECT_EQ(progress.begun, 1);
    EXPECT_EQ(progress.ended, 1);
    // The last progress position is in seconds: 5000 frames at 44100 Hz, about 0.1134.
    EXPECT_DOUBLE_EQ(progress.lastPosition, 5000.0 / 44100);
    EXPECT_FALSE(folder.storage().findFileStore(soundPath));
}

TEST_F(SourceStores, CancelledDecodingLeavesNothingBehind)
{
    // 5000 frames in pieces of 32768 need one update; cancel it.
    ScriptedProgress progress(1);
    // Cancelling comes out as a thrown Cancelled; the temporary store is gone, and the progress is
    // still ended once.
    EXPECT_EQ(codeOf([&] { open(Oap::DecodeWhole, &progress); }), Oerr::Cancelled);
    EXPECT_EQ(folder.storeFileCount(), 0u);
    EXPECT_EQ(progress.ended, 1);
}

TEST_F(SourceStores, DecodingErrorsPassOnAndLeaveNothingBehind)
{
    auto* raw = new RawFloatFile(2);
    raw->Open(soundPath.c_str(), nullptr);
    raw->readError = Oerr::Corrupt;
    raw->failAtFrame = 0;
    FakeFormat format(2, 44100, Oap::DecodeWhole);
    // Only the path is given; the other request fields take their defaults.
    SourceStoreRequest request{soundPath};
    // A read failure at the first frame passes out of openSourceStore as the file's own code.
    EXPECT_EQ(codeOf([&] { openSourceStore(folder.storage(), Referencer<Oap::AudioFile>(raw), format, request); }), Oerr::Corrupt);
    EXPECT_EQ(folder.storeFileCount(), 0u);
}

TEST_F(SourceStores, AnEmptyFileGivesNoStore)
{
    // With zero frames, both the in-place path and the decode-whole path return an empty
    // reference, register no store and leave no temporary file.
    writeRawFile(soundPath, Frames{2, {}});
    EXPECT_FALSE(open());
    EXPECT_FALSE(open(Oap::DecodeWhole));
    EXPECT_FALSE(folder.storage().findFileStore(soundPath));
    EXPECT_EQ(folder.storeFileCount(), 0u);
}
