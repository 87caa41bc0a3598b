/*
 * Tests the cue table, the information table and the cue sheet side file. The cue tests compare
 * the table with a plain vector model: `contents` copies the table into owned `ModelCue` values
 * that gtest can compare and print. The cue sheet tests check the written text, parsing, positions
 * kept exactly through repeated write and read cycles, and the messages given through a
 * `ScriptedAsker`. They also check that only a regular side file of at most 1 MB is read.
 */
#include "audiofile/cue_list.h"
#include "audiofile/cue_sheet.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A cue as plain values with its own strings, so the model does not depend on the table's buffers
// staying alive.
struct ModelCue {
    double position;
    std::string name;
    std::string text;
};

// Copies the entries from index 0 up to count in table order, so comparisons also check the order
// of the entries.
std::vector<ModelCue> contents(CueTable& list)
{
    std::vector<ModelCue> out;
    for (int i = 0; i < list.count; ++i)
        out.push_back({ list.Get(i)->position, list.Get(i)->name, list.Get(i)->text });
    return out;
}

// Positions compare exactly, with no tolerance, so the model's arithmetic must give the very same
// doubles as the table's.
bool operator==(const ModelCue& a, const ModelCue& b)
{
    return a.position == b.position && a.name == b.name && a.text == b.text;
}

// Lets gtest print a mismatched cue as position, name and text in failure messages.
void PrintTo(const ModelCue& c, std::ostream* os)
{
    *os << c.position << " " << c.name << " / " << c.text;
}

TEST(CueTable, AddSetRemoveAndBounds)
{
    CueTable list;
    // A cue with no name is refused and the count stays 0. A missing text, as in `a` below, is
    // accepted and stored as an empty string.
    Oap::CuePoint unnamed { 1.0, nullptr, "x" };
    EXPECT_FALSE(list.Add(&unnamed));
    EXPECT_EQ(list.count, 0);
    Oap::CuePoint a { 1.0, "a", nullptr };
    ASSERT_TRUE(list.Add(&a));
    EXPECT_STREQ(list.Get(0)->text, "") << "a missing text is empty";
    // With one entry, index 1 and index -1 are both out of range: Get gives nullptr, and
    // SetPosition and Remove fail. Set still refuses an unnamed cue at a valid index.
    EXPECT_EQ(list.Get(1), nullptr);
    EXPECT_EQ(list.Get(-1), nullptr);
    EXPECT_FALSE(list.SetPosition(1, 2.0));
    EXPECT_FALSE(list.Remove(1));
    EXPECT_FALSE(list.Set(0, &unnamed));

    // Set with the stored pointers keeps the stored buffers.
    Oap::CuePoint* stored = list.Get(0);
    // The entry's own name and text buffers are handed back to Set. The test requires the very
    // same pointers afterwards, so Set must keep these buffers rather than reallocate them.
    const char* name = stored->name;
    const char* text = stored->text;
    Oap::CuePoint same { 5.0, name, text };
    ASSERT_TRUE(list.Set(0, &same));
    EXPECT_EQ(list.Get(0)->name, name);
    EXPECT_EQ(list.Get(0)->text, text);
    EXPECT_EQ(list.Get(0)->position, 5.0);

    // Entries keep their addresses while the list grows past its capacity.
    for (int i = 0; i < 45; ++i) {
        // `n` dies at the end of each pass, so Add must copy the name rather than keep the
        // pointer.
        std::string n = "cue" + std::to_string(i);
        Oap::CuePoint cue { static_cast<double>(i), n.c_str(), "" };
        ASSERT_TRUE(list.Add(&cue));
    }
    // After 45 more Adds there are 46 entries. The first entry's address is unchanged, so entries
    // do not move when the table grows.
    EXPECT_EQ(list.Get(0), stored);
    EXPECT_STREQ(stored->name, "a");
    // Removing index 0 of 46 leaves 45, and the next entry slides down to index 0.
    ASSERT_TRUE(list.Remove(0));
    EXPECT_EQ(list.count, 45);
    EXPECT_STREQ(list.Get(0)->name, "cue0");
}

// The shifts and sort against a plain vector model, on random lists.
TEST(CueTable, ShiftsAndSortMatchAModel)
{
    // A fixed seed makes the 200 rounds the same on every run.
    std::mt19937 random(4);
    // Positions run from 0.0 to 30.0 in steps of 0.1. The length below divides by 20, so it runs
    // from 0.0 to 15.0.
    std::uniform_int_distribution<int> tenths(0, 300);
    for (int round = 0; round < 200; ++round) {
        CueTable list;
        std::vector<ModelCue> model;
        // From 0 to 11 cues, so some rounds use an empty table.
        for (int i = 0, n = random() % 12; i < n; ++i) {
            // Cues with i % 3 == 0 get the text "t", the others an empty text.
            ModelCue cue { tenths(random) / 10.0, "c" + std::to_string(i), i % 3 ? "" : "t" };
            Oap::CuePoint point { cue.position, cue.name.c_str(), cue.text.c_str() };
            list.Add(&point);
            model.push_back(cue);
        }
        double start = tenths(random) / 10.0;
        double length = tenths(random) / 20.0;
        // Round 0 mod 3 deletes a range, 1 inserts one, and 2 sorts.
        switch (round % 3) {
        case 0: {
            list.shiftDeleted(start, length);
            std::vector<ModelCue> next;
            for (ModelCue cue : model) {
                // Cues in [start, start + length) are dropped, cues at or after the end move back
                // by length, and earlier ones stay. For start 10 and length 5, a cue at 12 is
                // dropped and one at 15 becomes 10.
                if (cue.position >= start && cue.position < start + length)
                    continue;
                if (cue.position >= start + length)
                    cue.position -= length;
                next.push_back(cue);
            }
            model = next;
            break;
        }
        case 1: {
            CueTable inserted;
            // The inserted cue's position 0.5 is relative to the start of the inserted range.
            Oap::CuePoint extra { 0.5, "inserted", "i" };
            inserted.Add(&extra);
            list.shiftInserted(start, length, &inserted);
            // Cues at or after start move forward by length. The inserted cue lands at start + 0.5
            // and is expected at the end of the table, not in position order.
            for (ModelCue& cue : model)
                if (cue.position >= start)
                    cue.position += length;
            model.push_back({ 0.5 + start, "inserted", "i" });
            break;
        }
        default:
            list.sort();
            // A stable sort keeps cues with equal positions in their add order, so the table's
            // sort must keep that order too.
            std::stable_sort(model.begin(), model.end(),
                [](const ModelCue& a, const ModelCue& b) { return a.position < b.position; });
        }
        // Stops at the first round that differs and reports its number.
        ASSERT_EQ(contents(list), model) << "round " << round;
    }
}

TEST(CueTable, DeletingARangeKeepsItsEnd)
{
    CueTable list;
    for (double p : { 9.99, 10.0, 15.0 }) {
        Oap::CuePoint cue { p, "c", "" };
        list.Add(&cue);
    }
    // Deleting [10, 15): 9.99 lies before the range and stays. 10.0 lies inside it and is dropped.
    // 15.0 lies at the end, so it is kept and moves back to 10.0.
    list.shiftDeleted(10.0, 5.0);
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(list.Get(0)->position, 9.99);
    EXPECT_EQ(list.Get(1)->position, 10.0);
}

TEST(InfoTable, SetGetAndInformationToLose)
{
    InfoTable info;
    // The table has 11 items, so only indices 0 to 10 are accepted.
    EXPECT_EQ(info.count, 11);
    EXPECT_FALSE(info.Set(11, "x"));
    EXPECT_FALSE(info.Set(-1, "x"));
    EXPECT_EQ(info.Get(11), nullptr);
    EXPECT_FALSE(info.hasInformationToLose());
    ASSERT_TRUE(info.Set(InfoItem::Tool, "Ostrevan"));
    // An empty table and one holding only the tool have nothing to lose; a genre counts.
    EXPECT_FALSE(info.hasInformationToLose()) << "the tool alone is not lost";
    ASSERT_TRUE(info.Set(InfoItem::Genre, "Folk"));
    EXPECT_TRUE(info.hasInformationToLose());
    // Setting an equal text again keeps the stored pointer, and setting nullptr clears the item.
    const char* stored = info.Get(InfoItem::Genre);
    ASSERT_TRUE(info.Set(InfoItem::Genre, "Folk"));
    EXPECT_EQ(info.Get(InfoItem::Genre), stored) << "an equal text keeps the stored one";
    ASSERT_TRUE(info.Set(InfoItem::Genre, nullptr));
    EXPECT_EQ(info.Get(InfoItem::Genre), nullptr);

    InfoTable copy;
    copy.Set(InfoItem::Album, "old");
    // copyFrom replaces the whole table rather than merging: the album set before is gone because
    // the source has none.
    copy.copyFrom(info);
    EXPECT_EQ(copy.Get(InfoItem::Album), nullptr);
    EXPECT_STREQ(copy.Get(InfoItem::Tool), "Ostrevan");
    // Each item in the static table carries its wave tag and its length limit.
    EXPECT_STREQ(InfoItem::items[InfoItem::TrackNumber].waveTag, "itrk");
    EXPECT_EQ(InfoItem::items[InfoItem::Description].limit, 500);
}

TEST(CueSheet, WritesTheSheetFormat)
{
    CueTable cues;
    Oap::CuePoint late { 61.5, "Say \"hi\"", "two\r\nlines\nand one" };
    Oap::CuePoint early { 0.0, "Start", "" };
    // `late` is added first, but the sheet lists Start first, in position order.
    cues.Add(&late);
    cues.Add(&early);
    // Traced: 61.5 s is 01:01 and 0.5 × 75 = 37.5 frames, written as 37. Quotes in the title are
    // doubled. Both CR LF and LF in the text become \n on a REM OV line. An empty text writes no
    // REM line.
    EXPECT_EQ(cueSheetText("/music/song.mp3", "MPEG Audio", cues),
        "FILE \"/music/song.mp3\" MP3\n"
        "  TRACK 01 AUDIO\n"
        "    TITLE \"Start\"\n"
        "    INDEX 01 00:00:00\n"
        "  TRACK 02 AUDIO\n"
        "    TITLE \"Say \"\"hi\"\"\"\n"
        "    INDEX 01 01:01:37\n"
        "    REM OV two\\nlines\\nand one\n");
    // Only the first 19 characters are checked, up to the start of the file type word.
    EXPECT_EQ(cueSheetText("/a.voc", "Sound Blaster", cues).substr(0, 19), "FILE \"/a.voc\" BINAR");
    // Only the last extension of the file name is replaced. A dot in a folder name is not an
    // extension, so ".cue" is appended.
    EXPECT_EQ(cueSheetPath("/music/my.song.wav"), "/music/my.song.cue");
    EXPECT_EQ(cueSheetPath("/music.d/song"), "/music.d/song.cue");
}

// Every 1/75 s position written, read and written again gives the same
// frame: reading gives m x 60 + s + f / 75, which must not write back one
// frame early.
TEST(CueSheet, PositionsDoNotDriftThroughCycles)
{
    // Seconds of 3599 and 7322 give 59:59 and 122:02. Minutes above 99 are printed with three
    // digits by the %02d below.
    for (int seconds : { 0, 1, 59, 61, 3599, 7322 }) {
        for (int frame = 0; frame < 75; ++frame) {
            CueTable cues;
            // The input has no zero padding, such as "0:1:5", which the parser must accept.
            std::string line = "  TRACK 01 AUDIO\n    INDEX 01 " + std::to_string(seconds / 60) + ":"
                + std::to_string(seconds % 60) + ":" + std::to_string(frame) + "\n";
            ASSERT_EQ(parseCueSheet(line, cues), 1);
            // In each of three write and read cycles, the position must stay the identical double
            // and the text must show the same frame.
            for (int cycle = 0; cycle < 3; ++cycle) {
                std::string text = cueSheetText("/x.wav", "Wave", cues);
                CueTable again;
                ASSERT_EQ(parseCueSheet(text, again), 1);
                ASSERT_EQ(again.Get(0)->position, cues.Get(0)->position) << seconds << " s, frame " << frame;
                char expected[32];
                std::snprintf(expected, sizeof expected, "INDEX 01 %02d:%02d:%02d", seconds / 60, seconds % 60, frame);
                ASSERT_NE(text.find(expected), std::string::npos) << text;
            }
        }
    }
}

// One parse case. `name` becomes the test name through the lambda at the end of the suite and
// PrintTo.
struct ParseCase {
    const char* name;
    const char* text;
    std::vector<ModelCue> cues;
};

void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.name;
}

class CueSheetParse : public testing::TestWithParam<ParseCase> { };

TEST_P(CueSheetParse, AddsTheCompletedCues)
{
    // The cue at 100 s is added before parsing and removed with Remove(0) after it. The expected
    // lists then match only if parsing appends after the existing entries without reordering them.
    CueTable cues;
    Oap::CuePoint existing { 100.0, "existing", "" };
    cues.Add(&existing);
    parseCueSheet(GetParam().text, cues);
    cues.Remove(0);
    EXPECT_EQ(contents(cues), GetParam().cues);
}

// Basic traced: 00:01:15 is 1 + 15/75 = 1.2 s. Keywords may be lower case. An unquoted title loses
// its trailing spaces. INDEX 00 is skipped when INDEX 01 follows. \n in REM OV becomes CR LF. A
// track with no title is named by its number, and lines before the first TRACK are ignored.
INSTANTIATE_TEST_SUITE_P(Sheets, CueSheetParse,
    testing::Values(ParseCase { "Basic",
                        "FILE \"x.wav\" WAVE\r\n  TRACK 01 AUDIO\r\n    TITLE \"One\"\r\n    INDEX 01 00:01:15\r\n"
                        "  track 02 audio\n  title Two words  \n  index 00 00:02:00\n  index 01 00:03:00\n"
                        "  REM OV line\\nnext\n",
                        { { 1.2, "One", "" }, { 3.0, "Two words", "line\r\nnext" } } },
        ParseCase { "OnlyIndexZeroAddsNothing", "TRACK 01 AUDIO\nINDEX 00 00:01:00\n", {} },
        ParseCase { "NothingBeforeTheFirstTrack", "TITLE \"x\"\nINDEX 01 00:01:00\nTRACK 01 AUDIO\nINDEX 01 00:02:00\n",
            { { 2.0, "1", "" } } },
        ParseCase { "DoubledQuotes", "TRACK 1\nTITLE \"a \"\"b\"\" c\" trailing\nINDEX 01 01:00:00\n",
            { { 60.0, "a \"b\" c", "" } } },
        ParseCase {
            "MalformedIndexIgnored", "TRACK 1\nINDEX 01 xx\nTRACK 2\nINDEX 1 0:0:1\n", { { 1 / 75.0, "1", "" } } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CueSheet, FileMessagesAndConfirmation)
{
    TempDir dir;
    std::string sound = dir.file("take.au");
    CueTable cues;
    ScriptedAsker asker;
    // With no cues, writing succeeds and creates nothing. The read that follows then fails, and
    // its message names the .cue path derived from take.au.
    EXPECT_TRUE(writeCueSheet(sound, "Sun", cues, &asker, false)) << "no cues writes nothing";
    EXPECT_FALSE(readCueSheet(sound, cues, &asker));
    ASSERT_EQ(asker.questions.size(), 1u);
    EXPECT_EQ(asker.questions[0], dir.file("take.cue") + "\nНе найден файл маркеров.");

    Oap::CuePoint cue { 2.5, "Mark", "Note" };
    cues.Add(&cue);
    // An empty sound path is refused with a message instead of deriving a sheet name.
    EXPECT_FALSE(writeCueSheet("", "Sun", cues, &asker, false));
    EXPECT_EQ(asker.questions.back(), "Sound file currently has no name.  Cue file cannot be created without a name.");
    ASSERT_TRUE(writeCueSheet(sound, "Sun", cues, &asker, false));
    // The sheet now exists. A Cancel answer refuses the overwrite, while the last argument true
    // replaces the sheet without asking.
    ScriptedAsker cancel({ Oap::AnswerCancel });
    EXPECT_FALSE(writeCueSheet(sound, "Sun", cues, &cancel, false));
    EXPECT_EQ(cancel.questions.at(0), "Файл маркеров уже существует. Заменить?");
    ScriptedAsker silent;
    EXPECT_TRUE(writeCueSheet(sound, "Sun", cues, &silent, true));
    EXPECT_TRUE(silent.questions.empty());

    CueTable back;
    ASSERT_TRUE(readCueSheet(sound, back, &asker));
    ASSERT_EQ(back.count, 1);
    EXPECT_STREQ(back.Get(0)->name, "Mark");
    EXPECT_STREQ(back.Get(0)->text, "Note");
    // 2.5 s is written as frame 37, so it reads back as 2 + 37/75 s, not 2.5.
    EXPECT_DOUBLE_EQ(back.Get(0)->position, 2 + 37 / 75.0) << "2.5 s is frame 37.5, written as 37";

    // A sheet holding only a REM line gives no cues, so the read reports a parse failure.
    writeBytes(dir.file("take.cue"), { 'R', 'E', 'M', '\n' });
    EXPECT_FALSE(readCueSheet(sound, back, &asker));
    EXPECT_EQ(asker.questions.back(), dir.file("take.cue") + "\nCould not parse cue file.");
}

// The side file is named after the sound, so anyone who can name a file can
// put something else there: it is read only when it is a regular file of at
// most 1 MB, and never waited on.
TEST(CueSheet, OnlyARegularFileOfSensibleSizeIsRead)
{
    // Each row builds something at the cue path. `said` is the expected message, or null for a
    // sheet that must be read.
    const struct {
        const char* name;
        std::function<void(const std::string& cueFile)> make;
        const char* said;
    } rows[] = {
        { "a link to /dev/zero", [](const std::string& at) { ASSERT_EQ(::symlink("/dev/zero", at.c_str()), 0); },
            "The cue file is not a regular file and is not read." },
        { "a FIFO", [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); },
            "The cue file is not a regular file and is not read." },
        { "a folder", [](const std::string& at) { ASSERT_EQ(::mkdir(at.c_str(), 0700), 0); },
            "The cue file is not a regular file and is not read." },
        { "a file over 1 MB",
            [](const std::string& at) {
                std::string sheet = "TRACK 01 AUDIO\nINDEX 01 00:01:00\n";
                // sheet plus ((1 << 20) - size + 1) newlines is 1,048,577 bytes, one more than the
                // limit. The row below makes exactly 1,048,576 bytes and is read, so the limit is
                // inclusive.
                std::ofstream(at) << sheet << std::string((1 << 20) - sheet.size() + 1, '\n');
            },
            "The cue file is larger than 1 MB and is not read." },
        { "a file of exactly 1 MB",
            [](const std::string& at) {
                std::string sheet = "TRACK 01 AUDIO\nINDEX 01 00:01:00\n";
                std::ofstream(at) << sheet << std::string((1 << 20) - sheet.size(), '\n');
            },
            nullptr },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        std::string sound = dir.file("take.wav");
        row.make(dir.file("take.cue"));
        CueTable cues;
        ScriptedAsker asker;
        bool read = readCueSheet(sound, cues, &asker);
        // Only the row with no message must be read.
        EXPECT_EQ(read, row.said == nullptr);
        if (row.said) {
            ASSERT_EQ(asker.questions.size(), 1u);
            EXPECT_EQ(asker.questions[0], dir.file("take.cue") + "\n" + row.said);
            // A refused file leaves the table empty.
            EXPECT_EQ(cues.count, 0);
        } else {
            EXPECT_EQ(cues.count, 1);
        }
    }
}

} // namespace
