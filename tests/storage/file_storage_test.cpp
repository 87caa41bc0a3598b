/*
 * Tests the temporary-file store: its header and little-endian frame layout, checked byte by byte
 * and through a separate Python reader, and how its file is named, placed, protected and deleted.
 * It also covers capacity limits and offsets past 32 bits. makeRegion<FileStorage> takes capacity,
 * channels, rate, a growable flag and a folder. The last tests check that chooseTemporaryFolder
 * falls back to the system folder and that createStorage builds the storage kind it is asked for.
 */
#include "base/errors.h"
#include "storage/file_storage.h"
#include "storage/memory_storage.h"
#include "storage/region_silence.h"
#include "storage/store_factory.h"
#include "storage/temporary_files.h"
#include "support/error_code.h"
#include "support/frames_model.h"
#include "support/temporary_store_folder.h"
#include "support/required_tools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

// Returns up to count bytes as two lowercase hex digits each, so a file shorter than count yields
// a shorter string and the tests see its exact size. The cast to unsigned char keeps bytes of 0x80
// and above from printing as sign-extended ffffff digits.
std::string hexBytesOf(const std::string& path, size_t count)
{
    std::ifstream in(path, std::ios::binary);
    std::string hex;
    char byte;
    while (count-- > 0 && in.get(byte)) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(byte));
        hex += digits;
    }
    return hex;
}

// The caller must know the region is a FileStorage; static_cast does no check.
FileStorage& asFileStorage(const RegionRef& region)
{
    return static_cast<FileStorage&>(*region);
}

} // namespace

TEST(FileStorage, HeaderNamesMagicRateAndChannels)
{
    TemporaryStoreFolder folder;
    RegionRef store = makeRegion<FileStorage>(0, 2, 44100, true, folder.path());
    // A fresh store is the 12-byte header alone, since nothing has been written.
    EXPECT_EQ(hexBytesOf(asFileStorage(store).fileName(), 64), "4f56544d44ac000002000000");

    float frame[2] = {1.0f, -0.5f};
    // Frame 0 is written straight after the header as two floats.
    store->write(frame, 0, 1);
    // Frame 0 follows the 12-byte header as little-endian floats.
    EXPECT_EQ(hexBytesOf(asFileStorage(store).fileName(), 64), "4f56544d44ac0000020000000000803f000000bf");
}

// Python's struct module, not our code, reads the file back.
TEST(FileStorage, IsReadableByAnIndependentReader)
{
    SKIP_WITHOUT(requireTool("python3"));
    TemporaryStoreFolder folder;
    RegionRef store = makeRegion<FileStorage>(0, 2, 48000, true, folder.path());
    float frames[6] = {0.25f, -1.0f, 0.5f, 0.125f, -0.75f, 1.0f};
    store->write(frames, 0, 3);
    // The format '<4sIHH' reads the header as a 4-byte magic, a little-endian 32-bit rate, 16-bit
    // channels and a 16-bit zero, and every later 4 bytes as one float.
    std::string script = "import struct,sys\n"
                         "data=open(sys.argv[1],'rb').read()\n"
                         "magic,rate,channels,zero=struct.unpack('<4sIHH',data[:12])\n"
                         "count=(len(data)-12)//4\n"
                         "print(magic.decode(),rate,channels,zero,*struct.unpack('<%df'%count,data[12:]))\n";
    // The script is wrapped in double quotes for the shell, so it must contain no double quote of
    // its own.
    std::string command = "python3 -c \"" + script + "\" " + asFileStorage(store).fileName();
    FILE* output = ::popen(command.c_str(), "r");
    ASSERT_NE(output, nullptr);
    char line[256] = {};
    ASSERT_NE(std::fgets(line, sizeof line, output), nullptr);
    ::pclose(output);
    // These values are exact in binary, so Python prints them exactly as written here.
    EXPECT_EQ(std::string(line), "OVTM 48000 2 0 0.25 -1.0 0.5 0.125 -0.75 1.0\n");
}

TEST(FileStorage, IsCreatedPrivatelyWithItsPrefixInTheChosenFolder)
{
    TemporaryStoreFolder folder;
    RegionRef store = makeRegion<FileStorage>(0, 1, 8000, true, folder.path());
    std::filesystem::path name = asFileStorage(store).fileName();
    EXPECT_EQ(name.parent_path(), folder.path());
    EXPECT_EQ(name.filename().string().substr(0, 3), "ovt");
    EXPECT_EQ(name.extension(), ".tmp");
    struct stat status;
    ASSERT_EQ(::stat(name.c_str(), &status), 0);
    // Mode 0600 gives read and write to the owner only.
    EXPECT_EQ(status.st_mode & 0777, 0600);
}

TEST(FileStorage, FallsBackToTheSystemFolderWhenTheChosenOneIsGone)
{
    TemporaryFolder system;
    // The fallback folder follows TMPDIR, so the test points TMPDIR at its own folder and puts
    // back the old value afterwards for later tests.
    std::string previousTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    ::setenv("TMPDIR", system.path().c_str(), 1);
    {
        // The inner scope destroys the store before chosen is removed and before TMPDIR is
        // restored.
        TemporaryFolder chosen;
        RegionRef store = makeRegion<FileStorage>(0, 1, 8000, true, chosen.path() + "/missing");
        EXPECT_EQ(std::filesystem::path(asFileStorage(store).fileName()).parent_path(), system.path());
    }
    if (previousTmp.empty())
        ::unsetenv("TMPDIR");
    else
        ::setenv("TMPDIR", previousTmp.c_str(), 1);
}

TEST(FileStorage, LastReleaseDeletesTheFile)
{
    TemporaryStoreFolder folder;
    RegionRef store = makeRegion<FileStorage>(0, 2, 44100, true, folder.path());
    // Even a zero-length part holds a reference to the store.
    RegionRef view = store->part(1, 0);
    EXPECT_EQ(folder.storeFileCount(), 1u);
    store = RegionRef();
    EXPECT_EQ(folder.storeFileCount(), 1u) << "the view still holds the store";
    view = RegionRef();
    EXPECT_EQ(folder.storeFileCount(), 0u);
}

TEST(FileStorage, WriteBeyondAFixedCapacityIsOutOfRange)
{
    TemporaryStoreFolder folder;
    RegionRef store = makeRegion<FileStorage>(10, 1, 8000, false, folder.path());
    float samples[11] = {};
    EXPECT_EQ(codeOf([&] { store->write(samples, 0, 10); }), 0);
    // With capacity 10, frames 0 to 9 fit; 6 frames from 5 need frame 10, so the write is refused
    // and the length stays 10.
    EXPECT_EQ(codeOf([&] { store->write(samples, 5, 6); }), Oerr::OutOfRange);
    EXPECT_EQ(store->length(), 10);
}

TEST(FileStorage, AddressesFramesBeyondFourGigabytes)
{
    TemporaryStoreFolder folder;
    RegionRef store = makeRegion<FileStorage>(0, 2, 44100, true, folder.path());
    // Frame 700 million of a stereo store starts at byte 5.6e9: past 32-bit
    // offsets and past 2^31 bytes in both directions of the arithmetic.
    const int64_t farFrame = 700'000'000;
    std::mt19937 random(11);
    Frames frames = randomFrames(2, 1000, random);
    store->write(frames.samples.data(), farFrame, 1000);
    EXPECT_EQ(store->length(), farFrame + 1000);
    // The file is the header plus every frame up to the end: 12 + 700001000 × 8 bytes, at two
    // floats per stereo frame.
    EXPECT_EQ(std::filesystem::file_size(asFileStorage(store).fileName()), 12 + (farFrame + 1000) * 8);

    Frames back{2, std::vector<float>(2000)};
    EXPECT_EQ(store->read(back.samples.data(), farFrame, 1000), 1000);
    EXPECT_EQ(back, frames);
    float hole[4] = {1, 1, 1, 1};
    // Frames never written read back as zeros, not as the buffer's old ones; hole covers frames 5
    // and 6, and hole[3] is the right sample of frame 6.
    EXPECT_EQ(store->read(hole, 5, 2), 2);
    EXPECT_EQ(hole[0], 0.0f);
    EXPECT_EQ(hole[3], 0.0f);
}

TEST(TemporaryFolderChoice, TakesTheFirstFolderThatExists)
{
    TemporaryFolder configured;
    // An existing configured folder wins; an empty or missing one falls back to the system folder.
    EXPECT_EQ(chooseTemporaryFolder(configured.path()), configured.path());
    std::string system = systemTemporaryFolder();
    EXPECT_EQ(chooseTemporaryFolder(""), system);
    EXPECT_EQ(chooseTemporaryFolder(configured.path() + "/not-there"), system);
}

TEST(CreateStorage, MakesTheKindAsked)
{
    TemporaryStoreFolder folder;
    // Memory and temp-file stores start empty, and silence has the 500 frames asked for;
    // DefaultKind and the unknown kind 9 give no region.
    struct Case {
        int kind;
        bool made;
        int64_t length;
    } cases[] = {
        {MemoryKind, true, 0}, {TempFileKind, true, 0}, {SilenceKind, true, 500}, {DefaultKind, false, 0}, {9, false, 0},
    };
    for (const Case& c : cases) {
        RegionRef region = createStorage(500, 2, c.kind, true, 44100, folder.path());
        ASSERT_EQ(static_cast<bool>(region), c.made) << c.kind;
        if (!region)
            continue;
        EXPECT_EQ(region->length(), c.length) << c.kind;
        EXPECT_EQ(region->channels(), 2) << c.kind;
        // The caller gets the only reference.
        EXPECT_EQ(region->refCount(), 1) << c.kind;
    }
    // Not growable, so the capacity is exactly the length asked for instead of a whole number of
    // blocks.
    RegionRef fixed = createStorage(70000, 1, MemoryKind, false, 44100, folder.path());
    EXPECT_EQ(static_cast<MemoryStorage&>(*fixed).capacity(), 70000);
}
