#include "base/errors.h"
#include "cdrom/cd_reader_transform.h"
#include "cdrom/cd_status.h"
#include "cdrom/disc_reader.h"
#include "cdrom/image_drive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// A made-up disc whose every frame holds its own number: tracks at 0:02.00
// and 1:00.00, the lead-out at 1:40.00.
constexpr int64_t secondTrack = 4500, leadOut = 7500;

DiscImage testDisc()
{
    return generatedDisc({ 150, secondTrack }, leadOut);
}

struct Reading {
    std::unique_ptr<DiscReader> reader = std::make_unique<DiscReader>();
    ImageDrive* drive = nullptr;

    explicit Reading(ImageFaults faults, DiscImage image = testDisc())
    {
        auto owned = std::make_unique<ImageDrive>(std::move(image), faults);
        drive = owned.get();
        reader->setDrive(std::move(owned));
        reader->settlePause = 0;
    }
};

// The disc frame numbers read from start to end seconds in pieces of
// 8192, and the status that ended it.
std::vector<int64_t> framesRead(DiscReader& reader, double start, double end, int& status)
{
    std::vector<int64_t> frames;
    status = reader.setRange(start, end);
    int64_t left = std::llround(end * 44100) - static_cast<int64_t>(start * 44100);
    std::vector<float> buffer(8192 * 2);
    while (status == 0 && left > 0) {
        int count = static_cast<int>(std::min<int64_t>(left, 8192));
        status = reader.read(buffer.data(), count);
        if (status)
            break;
        for (int i = 0; i < count; ++i) {
            auto low = static_cast<uint16_t>(std::lrint(buffer[2 * i] * 32767.0f));
            auto high = static_cast<uint16_t>(std::lrint(buffer[2 * i + 1] * 32767.0f));
            frames.push_back(low | static_cast<int64_t>(high) << 16);
        }
        left -= count;
    }
    return frames;
}

std::vector<int64_t> expected(double start, double end)
{
    std::vector<int64_t> frames;
    for (int64_t f = static_cast<int64_t>(start * 44100); f < std::llround(end * 44100); ++f)
        frames.push_back(f);
    return frames;
}

TEST(DiscReader, OverlapMatchingKeepsTheStreamWholeOnAMisplacingDrive)
{
    struct Case {
        int sectors, overlap, late;
        bool whole;
    } cases[] = {
        { 12, 3, 0, true }, { 12, 3, 1, true }, // matched at +4 bytes
        { 12, 3, -1, true }, // and at -4 (the disc's last frame cannot be had)
        { 12, 3, 200, true }, { 6, 5, 2, true }, { 27, 25, -3, true }, { 12, 0, 0, true },
        { 12, 0, 1, false }, // without overlap a late drive drops frames
    };
    double start = secondTrack / 75.0, end = leadOut / 75.0; // to the disc's end
    for (const Case& c : cases) {
        ImageFaults faults;
        faults.lateFrames = c.late;
        Reading reading(faults);
        ASSERT_EQ(reading.reader->setBuffers(c.sectors), 0);
        ASSERT_EQ(reading.reader->setOverlap(c.overlap), 0);
        int status = -1;
        std::vector<int64_t> frames = framesRead(*reading.reader, start, end, status);
        SCOPED_TRACE(testing::Message() << c.sectors << "/" << c.overlap << " late " << c.late);
        EXPECT_EQ(status, 0);
        // A drive that delivers early cannot deliver the disc's last frames
        // at all: they come as silence.
        std::vector<int64_t> wanted = expected(start, end);
        std::fill(wanted.end() - std::max(-c.late, 0), wanted.end(), 0);
        EXPECT_EQ(frames == wanted, c.whole);
        EXPECT_EQ(frames.size(), wanted.size());
    }
}

TEST(DiscReader, AStretchShorterThanOneReadAtTheDiscsEndReadsOnlyItsOwnSectors)
{
    // The first read of a stretch has no overlap, so it must not run the
    // overlap's sectors past the stretch (here past the lead-out, which the
    // drive refuses).
    for (int overlap : { 0, 3, 11 }) {
        Reading reading({});
        reading.reader->setOverlap(overlap);
        double start = (leadOut - 5) / 75.0, end = leadOut / 75.0;
        int status = -1;
        std::vector<int64_t> frames = framesRead(*reading.reader, start, end, status);
        EXPECT_EQ(status, 0) << overlap;
        EXPECT_TRUE(frames == expected(start, end)) << overlap;
    }
}

TEST(DiscReader, OverlapsThatNeverMatchEndInTheGapStatus)
{
    // An overlap above two thirds of a read puts the backward candidates
    // before the previous buffer's start; they must not be read.
    for (auto [sectors, overlap] : { std::pair { 12, 11 }, { 6, 5 }, { 12, 3 }, { 27, 25 } }) {
        ImageFaults faults;
        faults.neverMatch = true;
        Reading reading(faults);
        reading.reader->setBuffers(sectors);
        reading.reader->setOverlap(overlap);
        int status = 0;
        framesRead(*reading.reader, 2.0, 60.0, status);
        EXPECT_EQ(status, CdStatus::GapOrOverlap) << sectors << "/" << overlap;
        // One plain read, then five tries at joining the next.
        EXPECT_EQ(reading.drive->reads(), 6);
    }
}

TEST(DiscReader, FailedReadsAreRetriedOnlyWhenOverlapping)
{
    struct Case {
        int overlap, failRead, failFrom, status;
    } cases[] = {
        { 3, 2, 0, 0 }, // an overlapping read is tried again
        { 3, 1, 0, CdStatus::CommandFailed }, // the first read is tried once
        { 0, 2, 0, CdStatus::CommandFailed }, { 3, 0, 2, CdStatus::CommandFailed }, // three tries, then the failure
    };
    for (const Case& c : cases) {
        ImageFaults faults;
        faults.failRead = c.failRead;
        faults.failFrom = c.failFrom;
        Reading reading(faults);
        reading.reader->setOverlap(c.overlap);
        int status = -1;
        std::vector<int64_t> frames = framesRead(*reading.reader, 2.0, 60.0, status);
        EXPECT_EQ(status, c.status) << c.overlap << " " << c.failRead << " " << c.failFrom;
        if (c.status == 0) {
            EXPECT_TRUE(frames == expected(2.0, 60.0));
        }
        if (c.failFrom) {
            EXPECT_EQ(reading.drive->reads(), 4);
        }
    }
}

TEST(DiscReader, AnswersTheDrivesTableSpeedAndPresence)
{
    Reading reading({});
    std::string name;
    EXPECT_EQ(reading.reader->deviceName(0, name), 0);
    EXPECT_EQ(name, "OSTREVANDisc Image      1.0 ");
    EXPECT_EQ(reading.reader->deviceName(1, name), CdStatus::InvalidDevice);
    EXPECT_EQ(reading.reader->testReady(), 0);
    // The drive puts a block descriptor before the capabilities page.
    EXPECT_EQ(reading.reader->maximumSpeed(), 7056);
    EXPECT_EQ(reading.reader->setOverlap(12), CdStatus::OutOfRange);
    DiscTracks tracks;
    uint32_t identifier = 0;
    ASSERT_EQ(reading.reader->readToc(tracks, identifier), 0);
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_DOUBLE_EQ(tracks[1].start, 60.0);
    EXPECT_EQ(tracks[2].number, 0xAA);
    EXPECT_EQ(tracks[0].title, "Track 01");

    ImageFaults gone;
    gone.noDisc = true;
    Reading empty(gone);
    EXPECT_EQ(empty.reader->testReady(), CdStatus::NoDisc);
    EXPECT_EQ(empty.reader->readToc(tracks, identifier), CdStatus::CommandFailed);
    EXPECT_EQ(identifier, 0u);

    DiscReader unset;
    EXPECT_EQ(unset.testReady(), CdStatus::NotInitialised);
}

TEST(DiscReader, EnhancedDiscsEndTheLastAudioTrackWithItsSession)
{
    // Audio at 0:02 and 2:00, data in a second session at 7:00.
    Reading reading({}, generatedDisc({ 150, 9000, 31500 }, 40000, true));
    DiscTracks tracks;
    uint32_t identifier = 0;
    ASSERT_EQ(reading.reader->readToc(tracks, identifier), 0);
    ASSERT_EQ(tracks.size(), 4u);
    EXPECT_TRUE(tracks[2].isData());
    ASSERT_EQ(reading.reader->firstSessionEnd(tracks[1].start, tracks[2].start), 0);
    EXPECT_DOUBLE_EQ(tracks[2].start, (31500 - 11400) / 75.0);
    // The audio up to the session's end reads; the gap after it does not.
    int status = -1;
    EXPECT_EQ(framesRead(*reading.reader, tracks[1].start, tracks[2].start, status).size(),
        expected(tracks[1].start, tracks[2].start).size());
    EXPECT_EQ(status, 0);
    reading.reader->setRange(tracks[1].start, 31500 / 75.0);
    std::vector<float> buffer(8192 * 2);
    int failed = 0;
    for (int i = 0; i < 1000 && failed == 0; ++i)
        failed = reading.reader->read(buffer.data(), 8192);
    EXPECT_EQ(failed, CdStatus::CommandFailed);
}

TEST(CdReaderTransform, AFailureInTheLastPieceEndsTheStretchQuietly)
{
    struct Case {
        int failRead;
        std::vector<int> pieces; // frames asked for
        std::vector<int> answers;
    } cases[] = {
        // 20 sectors from 0:02 without overlap: reads of 12 and 8 sectors.
        { 2, { 7056, 4704 }, { 7056, 0 } },
        { 2, { 7056, 2000 }, { 7056, -Oerr::CannotRead } },
        { 1, { 7056 }, { -Oerr::CannotRead } },
        { 0, { 7056, 4704, 10 }, { 7056, 4704, 0 } },
    };
    for (const Case& c : cases) {
        ImageFaults faults;
        faults.failRead = c.failRead;
        Reading reading(faults);
        reading.reader->setOverlap(0);
        CdReaderTransform transform(*reading.reader, 2.0, 2.0 + 20 / 75.0, CdReadMode::Tracks);
        transform.link(nullptr);
        std::vector<float> buffer(8192 * 2);
        for (size_t i = 0; i < c.pieces.size(); ++i)
            EXPECT_EQ(transform.read(buffer.data(), c.pieces[i]), c.answers[i]) << c.failRead << " piece " << i;
    }
}

TEST(CdReaderTransform, InRangeModeAGapIsAskedAboutAndCanGoOnWithoutOverlap)
{
    for (bool goOn : { true, false }) {
        ImageFaults faults;
        faults.neverMatch = true;
        Reading reading(faults);
        CdReaderTransform transform(*reading.reader, 2.0, 30.0, CdReadMode::Range);
        int asked = 0;
        transform.continueAfterGap = [&] {
            ++asked;
            return goOn;
        };
        transform.link(nullptr);
        std::vector<float> buffer(8192 * 2);
        int32_t first = transform.read(buffer.data(), 8192);
        EXPECT_EQ(first, goOn ? 8192 : -Oerr::Cancelled);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(reading.reader->overlap(), goOn ? 0 : 3);
    }
}

} // namespace
