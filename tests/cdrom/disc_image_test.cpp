/*
 * Tests reading a cue sheet into a DiscImage, checking track start sectors and the lead-out given
 * the binary's size. It also tests refusing sheets that cannot be played or whose binary lies
 * outside the sheet's folder, both from text and when loading from disk. A last test covers
 * parsing the comma-separated image faults list.
 */
#include "cdrom/disc_image.h"
#include "cdrom/image_drive.h"
#include "support/temporary_folder.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace {

// Bytes in one raw sector; binary sizes in the cases are given in sectors and multiplied by this.
constexpr uint64_t sectorBytes = 2352;

TEST(CueSheetImage, ReadsTracksSessionsAndRefusesWhatItCannotPlay)
{
    // In the first case, INDEX 01 03:08:40 lies (3*60+8)*75+40 = 14140 sectors into the binary,
    // and starts come 150 later, giving 14290. The lead-out is the binary's 20000 sectors plus
    // 150, and INDEX 00 does not move a start. In the session case, 00:10:00 is 750 sectors, and
    // the second session shifts its track and the lead-out by a further 11400.
    struct Case {
        const char* sheet;
        uint64_t sectors; // of the binary
        std::vector<int64_t> starts; // empty: refused
        int64_t leadOut;
    } cases[] = {
        { "FILE \"d.bin\" BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n TRACK 02 AUDIO\n  INDEX 00 03:08:00\n"
          "  INDEX 01 03:08:40\n",
            20000, { 150, 14290 }, 20150 },
        { "file d.bin binary\r\ntrack 1 audio\r\nindex 1 00:00:00\r\n", 100, { 150 }, 250 },
        { "REM SESSION 01\nFILE \"d.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nREM SESSION 02\n"
          "TRACK 02 MODE1/2352\nINDEX 01 00:10:00\n",
            1500, { 150, 150 + 750 + 11400 }, 150 + 1500 + 11400 },
        { "TRACK 01 AUDIO\nINDEX 01 00:00:00\n", 100, {}, 0 }, // no FILE
        { "FILE \"d.bin\" BINARY\nTRACK 01 AUDIO\n", 100, {}, 0 }, // no INDEX 01
        { "FILE \"d.bin\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", 100, {}, 0 },
        { "FILE \"d.bin\" BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n", 100, {}, 0 },
        { "FILE \"d.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:60:00\n", 100, {}, 0 },
        { "FILE \"d.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:75\n", 100, {}, 0 },
        { "FILE \"d.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 03 AUDIO\nINDEX 01 00:01:00\n", 100, {}, 0 },
        { "FILE \"d.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:01:00\nTRACK 02 AUDIO\nINDEX 01 00:01:00\n", 100, {}, 0 },
        { "FILE \"d.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:01:00\n", 75, {}, 0 }, // binary ends first
        { "FILE \"d.bin\" BINARY\nFILE \"e.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", 100, {}, 0 },
        { "FILE \"d.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", 100, {}, 0 },
        { "", 100, {}, 0 },
        // The binary must lie in the sheet's folder.
        { "FILE \"../../../../usr/bin/ls\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", 100, {}, 0 },
        { "FILE \"/usr/bin/ls\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", 100, {}, 0 },
        { "FILE \"sub/../../d.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", 100, {}, 0 },
        { "FILE .. BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", 100, {}, 0 },
    };
    // The refused cases include seconds of 60 and frames of 75, a skipped track number, and two
    // tracks starting together. Also refused are a 75-sector binary ending where its only track
    // starts at 00:01:00, more than one FILE, an unclosed quote, WAVE files and 2048-byte modes.
    for (const Case& c : cases) {
        std::string error;
        // "/discs" is the sheet's folder, which the binary's name is resolved against, so each
        // accepted case gives /discs/d.bin. The size is passed in bytes.
        std::optional<DiscImage> image = parseCueSheetImage(c.sheet, "/discs", c.sectors * sectorBytes, error);
        SCOPED_TRACE(c.sheet);
        if (c.starts.empty()) {
            EXPECT_FALSE(image);
            EXPECT_FALSE(error.empty());
            continue;
        }
        ASSERT_TRUE(image) << error;
        std::vector<int64_t> starts;
        for (const DiscImage::Track& track : image->tracks)
            starts.push_back(track.sector);
        EXPECT_EQ(starts, c.starts);
        EXPECT_EQ(image->leadOut, c.leadOut);
        EXPECT_EQ(image->binaryPath, "/discs/d.bin");
    }
}

TEST(CueSheetImage, LoadsOnlyABinaryThatLiesInTheSheetsFolder)
{
    TemporaryFolder folder;
    namespace fs = std::filesystem;
    fs::create_directories(folder.path() + "/disc/data");
    std::ofstream(folder.path() + "/outside.bin") << std::string(sectorBytes * 10, '\x7f');
    std::ofstream(folder.path() + "/disc/data/d.bin") << std::string(sectorBytes * 10, '\0');
    // A link inside the sheet's folder that points outside is refused too, so the check follows
    // links rather than trusting the name.
    fs::create_symlink(folder.path() + "/outside.bin", folder.path() + "/disc/linked.bin");
    struct Case {
        const char* binary;
        bool loads;
    } cases[] = { { "data/d.bin", true }, { "./data/d.bin", true }, { "linked.bin", false },
        { "../outside.bin", false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.binary);
        // Each case rewrites the same sheet, naming a different binary.
        std::ofstream(folder.path() + "/disc/disc.cue")
            << "FILE \"" << c.binary << "\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n";
        std::string error;
        std::optional<DiscImage> image = loadCueSheetImage(folder.path() + "/disc/disc.cue", error);
        EXPECT_EQ(image.has_value(), c.loads) << error;
    }
}

TEST(ImageFaults, AreReadFromTheirList)
{
    // An empty list parses, giving no faults.
    EXPECT_TRUE(parseImageFaults(""));
    // Entries are separated by commas, and nomatch is a flag that takes no value.
    std::optional<ImageFaults> faults = parseImageFaults("late=-2,failfrom=9,nomatch");
    ASSERT_TRUE(faults);
    EXPECT_EQ(faults->lateFrames, -2);
    EXPECT_EQ(faults->failFrom, 9);
    EXPECT_TRUE(faults->neverMatch);
    // Each of these is refused: a key missing its value or given a non-number, a name not on the
    // list, a trailing comma, and 9999 for late, although -2 passes.
    for (const char* bad : { "late", "late=", "late=x", "nodisc=1", "fail=0", "slow", "late=1,", "late=9999" })
        EXPECT_FALSE(parseImageFaults(bad)) << bad;
}

} // namespace
