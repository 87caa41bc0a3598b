/*
 * Tests the CD reader dialog against a disc image written to a temporary folder and named through
 * an environment variable, so no drive is needed. TestDisc writes the binary and cue sheet and can
 * return any run of its sectors. waveSamples extracts the samples from a saved WAVE file so they
 * can be compared byte for byte with those sectors. The fixture's Host supplies a fixed save
 * choice and a canned title-lookup reply that records each request, and a preview stub drains what
 * it is asked to play. Together these check track listing, saving, naming options, lookups, range
 * saves and previews.
 */
#include "app/cd_reader_dialog.h"
#include "audiofile/save_format.h"
#include "cdrom/cd_status.h"
#include "cdrom/drive_choice.h"
#include "effects/pages/effect_preview.h"
#include "pipeline/train.h"
#include "support/own_settings.h"
#include "ui_cd_reader.h"
#include "window_test_support.h"
#include "support/test_engine.h"

#include <QTreeWidgetItem>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// A small disc image: three audio tracks of 2 s at 0:00, 0:02 and 0:04 of
// its binary (every byte telling its own place), and with `enhanced` a data
// track in a second session after them.
struct TestDisc {
    TemporaryFolder folder;
    std::string binary = folder.path() + "/disc.bin";

    explicit TestDisc(bool enhanced = false)
    {
        std::ofstream bytes(binary, std::ios::binary);
        // At 2352 bytes per sector and 75 sectors per second, 450 sectors are the 6 s of three
        // tracks, and 525 add the second of the data track.
        for (int i = 0; i < (enhanced ? 525 : 450) * 2352; ++i)
            bytes.put(static_cast<char>(i * 7 + i / 251));
        std::ofstream sheet(folder.path() + "/disc.cue");
        sheet << "FILE \"disc.bin\" BINARY\n";
        // The INDEX times give the tracks 00:00:00, 00:02:00 and 00:04:00, that is, sectors 0, 150
        // and 300.
        for (int track = 1; track <= 3; ++track)
            sheet << "TRACK 0" << track << " AUDIO\nINDEX 01 00:0" << (track - 1) * 2 << ":00\n";
        // The data track starts at 00:06:00, sector 450, right after the audio.
        if (enhanced)
            sheet << "REM SESSION 02\nTRACK 04 MODE1/2352\nINDEX 01 00:06:00\n";
        ::setenv(discImageVariable, (folder.path() + "/disc.cue").c_str(), 1);
    }
    // Removes the variable so no later test reads a disc whose folder is already gone.
    ~TestDisc() { ::unsetenv(discImageVariable); }

    // The bytes of a stretch of the binary in 2352-byte sectors.
    std::string sectors(int first, int count) const
    {
        std::ifstream file(binary, std::ios::binary);
        std::stringstream all;
        all << file.rdbuf();
        // For example, sectors(300, 150) gives bytes 705600 to 1058399, all of track 3.
        return all.str().substr(static_cast<size_t>(first) * 2352, static_cast<size_t>(count) * 2352);
    }
};

// The sample bytes of a 16-bit WAVE file.
std::string waveSamples(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream all;
    all << file.rdbuf();
    std::string bytes = all.str();
    // Takes the first "data" in the file as the chunk header: 4 bytes of id, then a little-endian
    // 32-bit size.
    size_t data = bytes.find("data");
    // Returns empty when there is no chunk or too few bytes for its size field.
    if (data == std::string::npos || data + 8 > bytes.size())
        return {};
    auto size = static_cast<uint32_t>(static_cast<unsigned char>(bytes[data + 4])
        | static_cast<unsigned char>(bytes[data + 5]) << 8 | static_cast<unsigned char>(bytes[data + 6]) << 16
        | static_cast<uint32_t>(static_cast<unsigned char>(bytes[data + 7])) << 24);
    // substr stops at the end of the file if the stated size runs past it.
    return bytes.substr(data + 8, size);
}

struct CdReaderDialogTest : WithApplication, testing::Test {
    TestDocuments documents;
    TemporaryFolder data;
    ScriptedDialogs dialogs;
    TemporaryFolder out;
    CdTrackSaveChoice choice;
    std::vector<std::string> requests;

    CdReaderDialogTest()
    {
        ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
        choice.folder = QString::fromStdString(out.path());
        // The replacement for characters a file name cannot hold: "A/B: C?" is saved as "A_B_
        // C_.wav".
        choice.replacement = '_';
        choice.overwrite = true;
        choice.format = formatFor("Wave", 2, 44100, nullptr);
        choice.extension = "wav";
    }

    CdReaderDialog::Host host()
    {
        CdReaderDialog::Host made;
        made.dialogs = &dialogs;
        made.chooseTrackSave = [this](CdTrackSaveChoice& chosen) {
            chosen = choice;
            return true;
        };
        // Answers every title lookup with a no-match line and records the request, so no network
        // is used.
        made.fetch = [this](const std::string&, const std::string& request, int) {
            requests.push_back(request);
            CddbLookup::Fetched fetched;
            fetched.ok = true;
            fetched.lines = { "202 No match for disc ID 00060603." };
            return fetched;
        };
        return made;
    }
};

TEST_F(CdReaderDialogTest, ShowsTheDiscAndSavesCheckedTracksSkippingASecondOfTheSameName)
{
    TestDisc disc;
    CdReaderDialog dialog(documents, host());
    ASSERT_TRUE(dialog.usable());
    QTreeWidget& list = *dialog.ui->TrackList;
    ASSERT_EQ(list.topLevelItemCount(), 3);
    EXPECT_EQ(list.topLevelItem(0)->text(0), "Track 01");
    EXPECT_EQ(list.topLevelItem(1)->text(1), "0:04.000");
    EXPECT_EQ(list.topLevelItem(2)->text(2), "0:02.000");
    EXPECT_EQ(dialog.ui->Device->currentText(), "OSTREVANDisc Image      1.0 ");
    // Nothing is checked yet, so saving tracks stays disabled.
    EXPECT_FALSE(dialog.ui->SaveTracks->isEnabled());

    list.topLevelItem(0)->setText(0, "Same");
    list.topLevelItem(1)->setText(0, "Same");
    list.topLevelItem(2)->setText(0, "A/B: C?");
    dialog.selectAll();
    EXPECT_TRUE(dialog.ui->SaveTracks->isEnabled());
    dialog.saveTracks();
    QStringList report = dialog.report();
    EXPECT_EQ(report,
        QStringList({ "\"Same.wav\": Another track of this save has the same file name.", "\"Same.wav\": Готово.",
            "\"A_B_ C_.wav\": Готово." }));
    // Compared as a whole: a difference would print megabytes.
    EXPECT_TRUE(waveSamples(out.path() + "/Same.wav") == disc.sectors(0, 150));
    // Track 3 is sectors 300 to 449 of the binary.
    EXPECT_TRUE(waveSamples(out.path() + "/A_B_ C_.wav") == disc.sectors(300, 150));
}

// "PrefixTrack" puts the track number before each name, so the files sort
// in the disc's order; "Swap" reads each sample with its bytes exchanged,
// for drives that give them big-endian.
TEST_F(CdReaderDialogTest, NumberedNamesAndSwappedBytesFollowTheirOptions)
{
    TestDisc disc;
    CdReaderDialog dialog(documents, host());
    QTreeWidget& list = *dialog.ui->TrackList;
    ASSERT_EQ(list.topLevelItemCount(), 3);
    list.topLevelItem(0)->setText(0, "Same");
    list.topLevelItem(1)->setText(0, "Same");
    dialog.ui->PrefixTrack->setChecked(true);
    dialog.ui->Swap->setChecked(true);
    list.topLevelItem(0)->setCheckState(0, Qt::Checked);
    list.topLevelItem(1)->setCheckState(0, Qt::Checked);
    dialog.saveTracks();
    EXPECT_EQ(dialog.report(), QStringList({ "\"01 Same.wav\": Готово.", "\"02 Same.wav\": Готово." }));
    std::string swapped = disc.sectors(150, 150);
    // Builds the expected bytes by exchanging each byte pair of track 2's sectors.
    for (size_t i = 0; i + 1 < swapped.size(); i += 2)
        std::swap(swapped[i], swapped[i + 1]);
    EXPECT_TRUE(waveSamples(out.path() + "/02 Same.wav") == swapped);
}

TEST_F(CdReaderDialogTest, AnEnhancedDiscKeepsItsDataTrackOutOfSaves)
{
    TestDisc disc(true);
    CdReaderDialog dialog(documents, host());
    QTreeWidget& list = *dialog.ui->TrackList;
    ASSERT_EQ(list.topLevelItemCount(), 4);
    EXPECT_EQ(list.topLevelItem(3)->text(0), "Data Track 04");
    // The last audio track ends where its session does.
    EXPECT_EQ(list.topLevelItem(2)->text(2), "0:02.000");
    dialog.selectAll();
    // selectAll checks the audio tracks but not the data track.
    EXPECT_EQ(list.topLevelItem(2)->checkState(0), Qt::Checked);
    EXPECT_EQ(list.topLevelItem(3)->checkState(0), Qt::Unchecked);
    dialog.ui->From->setCurrentIndex(1);
    // The range runs from the second entry to the last, so it takes in the data track and
    // saveRange refuses with the data-track message.
    dialog.ui->To->setCurrentIndex(dialog.ui->To->count() - 1);
    dialog.saveRange();
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_EQ(dialogs.shown.back().toStdString(), CdStatus::text(CdStatus::DataTrackInRange));
}

TEST_F(CdReaderDialogTest, ALookupWithoutMatchShowsTheServersLineAndChangesNothing)
{
    TestDisc disc;
    CdReaderDialog dialog(documents, host());
    dialog.ui->Album->setText("Kept");
    dialog.getTitles();
    ASSERT_EQ(requests.size(), 1u);
    // rfind at position 0 only matches at the start, so this checks that the request begins with
    // the query command.
    EXPECT_EQ(requests[0].rfind("?cmd=cddb+query+", 0), 0u);
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_EQ(dialogs.shown.back(), "Could not retrieve information.\n202 No match for disc ID 00060603.");
    // A failed lookup leaves the album text and track names as they were.
    EXPECT_EQ(dialog.ui->Album->text(), "Kept");
    EXPECT_EQ(dialog.ui->TrackList->topLevelItem(0)->text(0), "Track 01");
}

TEST_F(CdReaderDialogTest, ARangeSavesWithCuesAtTheTrackStartsInside)
{
    TestDisc disc;
    CdReaderDialog::Host made = host();
    std::string path = out.path() + "/range.wav";
    // Supplies the file and format a range save would ask the user for.
    made.chooseTarget = [&](QString& target, Referencer<Oap::Format>& format) {
        target = QString::fromStdString(path);
        format = formatFor("Wave", 2, 44100, nullptr);
        return true;
    };
    CdReaderDialog dialog(documents, std::move(made));
    dialog.ui->From->setCurrentIndex(0);
    dialog.ui->To->setCurrentIndex(2);
    // 4 s of 44100 Hz stereo 16-bit audio is 705600 bytes, shown as 0.7MB.
    EXPECT_EQ(dialog.ui->Length->text(), "0:04.000 (0.7MB)");
    dialog.saveRange();
    EXPECT_TRUE(waveSamples(path) == disc.sectors(0, 300));
    std::ifstream file(path, std::ios::binary);
    std::stringstream all;
    all << file.rdbuf();
    // The "cue " id of a WAVE cue chunk; only its presence is checked, not the points it lists.
    EXPECT_NE(all.str().find("cue "), std::string::npos);
}

// Reads what it is given to play at once, as a device would over time.
struct ReadingPreview : EffectPreview {
    std::vector<int64_t> played; // frames of each play
    int stops = 0;
    bool play(Train& train) override
    {
        // Room for 8192 stereo frames; train.read returns frames read, and 0 or less ends the
        // loop.
        std::vector<float> buffer(8192 * 2);
        int64_t frames = 0;
        for (int32_t got; (got = train.read(buffer.data(), 8192)) > 0;)
            frames += got;
        played.push_back(frames);
        return true;
    }
    void stop() override { ++stops; }
    // Reporting that nothing is ever playing means the dialog never waits on this stub.
    bool playing() const override { return false; }
};

TEST_F(CdReaderDialogTest, PreviewsPlayTheRangeOrItsLastSecondsAndStopBeforeSaving)
{
    TestDisc disc;
    ReadingPreview player;
    CdReaderDialog::Host made = host();
    made.preview = &player;
    CdReaderDialog dialog(documents, std::move(made));
    EXPECT_TRUE(dialog.ui->PreviewFrom->isEnabled());
    dialog.ui->From->setCurrentIndex(1);
    dialog.ui->To->setCurrentIndex(3);
    dialog.preview(false);
    // The last 5 seconds, but not before the first track.
    dialog.preview(true);
    // The first play covers the 4 s range, 176400 frames; the second covers 5 s, 220500 frames,
    // more than the range itself holds.
    EXPECT_EQ(player.played, (std::vector<int64_t> { 4 * 44100, 5 * 44100 }));
    // Two previews lead to one stop, and saving tracks then adds a second.
    EXPECT_EQ(player.stops, 1);
    dialog.selectAll();
    dialog.saveTracks();
    EXPECT_EQ(player.stops, 2);
}

} // namespace
