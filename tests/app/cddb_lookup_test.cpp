/*
 * Tests the CDDB lookup end to end against a Python stub server started for each test, along with
 * the parts it relies on: query-answer and address parsing, cache text, and track file naming and
 * save planning. The Lookup fixture points XDG_DATA_HOME into a temporary folder, starts the stub
 * in a named mode and reads the port the stub prints. lookUp then runs CddbLookup with a fetch
 * that goes to that server and a chooser that records the offered matches and picks the second.
 * The stub writes each request it receives as one line of a log file, and the tests read that file
 * back to count and compare requests. start must come before lookUp, because lookUp uses the
 * server address that start builds.
 */
#include "app/cddb_lookup.h"
#include "audiofile/audio_register.h"
#include "audiofile/save_format.h"
#include "base/errors.h"
#include "cdrom/cd_status.h"
#include "cdrom/disc_reader.h"
#include "cdrom/image_drive.h"
#include "cdrom/track_saving.h"
#include "support/required_tools.h"
#include "support/temporary_folder.h"

#include <QApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Builds one QApplication on first use and keeps it for the whole test process; it is never
// deleted.
QApplication& application()
{
    // argc and argv are static because QApplication keeps references to them, so they must outlive
    // the object.
    static int argc = 1;
    static char name[] = "cddb-test";
    static char* argv[] = { name, nullptr };
    static QApplication* made = new QApplication(argc, argv);
    return *made;
}

// The disc of the tests: tracks at 0:02.00, 3:10.40 and 6:00.00, the
// lead-out at 9:00.00.
DiscTracks testTracks()
{
    // Track 0xAA is the lead-out entry. The query line's offsets are these starts in 75ths of a
    // second: 2.0 × 75 = 150, (190 × 75) + 40 = 14290, and 360 × 75 = 27000. The final 540 is the
    // lead-out in seconds.
    DiscTracks tracks;
    for (auto [number, start] : { std::pair { 1, 2.0 }, { 2, 190 + 40 / 75.0 }, { 3, 360.0 }, { 0xAA, 540.0 } }) {
        DiscTrack track;
        track.number = number;
        track.start = start;
        tracks.push_back(track);
    }
    return tracks;
}

// Fits the CDDB disc-ID formula for testTracks. 0x15 = 21 is the digit sum of the start seconds 2,
// 190 and 360 (2 + 10 + 9). 0x021A = 538 is the seconds from the first track to the lead-out. 0x03
// is the track count.
constexpr uint32_t testIdentifier = 0x15021A03;
const std::string queryLine = "GET /~cddb/cddb.cgi?cmd=cddb+query+15021a03+3+150+14290+27000+540"
                              "&hello=anonymous+ostrevan+Ostrevan+0.1&proto=5 HTTP/1.0";

// Returns an empty vector if the file is missing, so a request log that was never written counts
// as zero requests.
std::vector<std::string> fileLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

// A stub server in MODE for one test, stopped with it; its data folder is
// the user's data folder meanwhile.
class Lookup : public testing::Test {
protected:
    // XDG_DATA_HOME is set before the lookup runs so that cddbCacheFolder resolves inside the
    // temporary folder and the user's real data is untouched. The stub is passed its mode and the
    // log path. It answers with its port as its first output line, which the server address is
    // built from. The test fails if nothing arrives within ten seconds.
    void start(const char* mode)
    {
        application();
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(folder.path() + "/data"));
        log = folder.path() + "/requests";
        stub.start(QStringLiteral("/usr/bin/python3"),
            { QStringLiteral(OSTREVAN_CDDB_STUB), QString::fromLatin1(mode), QString::fromStdString(log) });
        ASSERT_TRUE(stub.waitForStarted());
        ASSERT_TRUE(stub.waitForReadyRead(10000));
        server = "127.0.0.1:" + stub.readLine().trimmed().toStdString() + "/~cddb/cddb.cgi";
    }
    // kill and wait are also called by hand between modes in the hostile-server test, so this runs
    // more than once in that test.
    void TearDown() override
    {
        stub.kill();
        stub.waitForFinished();
    }

    // The chooser returns index 1, so whenever several matches are offered the second one is read.
    // The offered texts are kept in choices for the test to inspect.
    CddbLookup::Outcome lookUp()
    {
        CddbLookup lookup;
        lookup.fetch
            = [&](const std::string& request, int status) { return fetchWithWindow(server, request, status, nullptr); };
        lookup.choose = [&](const std::vector<QString>& offered) {
            choices = offered;
            return 1;
        };
        return lookup.run(testIdentifier, testTracks());
    }

    // Every file made in the test folder lies in the cache folder.
    void expectNothingOutsideTheCache()
    {
        // The request log is written by the stub, not by the lookup, so it is skipped. Any other
        // regular file anywhere under the test folder must sit directly in the cache folder.
        std::string cache = cddbCacheFolder().toStdString();
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
            if (!entry.is_regular_file() || entry.path() == log)
                continue;
            EXPECT_EQ(entry.path().parent_path().string(), cache) << entry.path();
        }
    }

    TemporaryFolder folder;
    QProcess stub;
    std::string server, log;
    std::vector<QString> choices;
};

TEST_F(Lookup, SendsTheQueryLineAndReadsTheExactMatchIntoTheCache)
{
    start("exact");
    CddbLookup::Outcome outcome = lookUp();
    ASSERT_TRUE(outcome.found) << outcome.message.toStdString();
    std::vector<std::string> requests = fileLines(log);
    // Exactly two requests are expected: the query, then a read of the single match using its
    // category and identifier.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], queryLine);
    EXPECT_EQ(requests[1],
        "GET /~cddb/cddb.cgi?cmd=cddb+read+rock+15021a03&hello=anonymous+ostrevan+Ostrevan+0.1&proto=5 HTTP/1.0");
    EXPECT_EQ(outcome.info.album, "Artist / Album");
    EXPECT_EQ(outcome.info.year, "1999");
    // The third title is empty, which the file-naming test below turns into "Track 03.wav".
    EXPECT_EQ(outcome.info.titles, (std::vector<std::string> { "First", "A/B: C?", "" }));
    std::optional<Cddb::DiscInfo> cached = readCddbCache(testIdentifier, 3);
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->titles, outcome.info.titles);
    // The cache file is named by the identifier as eight uppercase hex digits.
    EXPECT_TRUE(std::filesystem::exists(cddbCacheFolder().toStdString() + "/15021A03"));
    expectNothingOutsideTheCache();
}

TEST_F(Lookup, ANoMatchAnswerIsShownWithItsLine)
{
    start("none");
    CddbLookup::Outcome outcome = lookUp();
    EXPECT_FALSE(outcome.found);
    EXPECT_EQ(outcome.message.toStdString(), "Could not retrieve information.\n202 No match for disc ID 15021a03.");
    // A 202 answer stops after the query, so only one request is logged.
    EXPECT_EQ(fileLines(log).size(), 1u);
}

TEST_F(Lookup, SeveralMatchesAreOfferedAndTheChosenOneRead)
{
    start("several");
    CddbLookup::Outcome outcome = lookUp();
    ASSERT_EQ(choices.size(), 3u);
    EXPECT_EQ(choices[0].toStdString(), "[rock] Artist / One");
    EXPECT_EQ(choices[2].toStdString(), "[blues] Artist / Three");
    EXPECT_TRUE(outcome.found);
    std::vector<std::string> requests = fileLines(log);
    ASSERT_EQ(requests.size(), 2u);
    // choose returned 1, so the middle of the three offers (jazz) is the one read, not the first.
    EXPECT_NE(requests[1].find("cmd=cddb+read+jazz+15021a03&"), std::string::npos);
}

TEST_F(Lookup, AHostileServerGetsNoSecondRequestAndWritesNothing)
{
    // Four stub modes answer the query with a bad category, a bad identifier, a zero length or an
    // oversized reply. Each must yield a failure without a read request and must not even create
    // the cache folder.
    for (const char* mode : { "category", "identifier", "length0", "huge" }) {
        SCOPED_TRACE(mode);
        start(mode);
        CddbLookup::Outcome outcome = lookUp();
        EXPECT_FALSE(outcome.found);
        EXPECT_EQ(outcome.message.left(31).toStdString(), "Could not retrieve information.");
        EXPECT_EQ(fileLines(log).size(), 1u);
        EXPECT_FALSE(std::filesystem::exists(cddbCacheFolder().toStdString()));
        expectNothingOutsideTheCache();
        // Several modes share one fixture, so the stub is stopped by hand and its log removed to
        // give the next mode an empty log.
        TearDown();
        std::filesystem::remove(log);
    }
}

TEST_F(Lookup, ANameFromTheServerSavesWithItsForbiddenCharactersReplaced)
{
    // sox builds the reference audio, so the test is skipped where it is not installed.
    SKIP_WITHOUT(requireTool("sox"));
    start("exact");
    CddbLookup::Outcome outcome = lookUp();
    ASSERT_TRUE(outcome.found);
    std::string image = folder.path() + "/disc.bin";
    // The first command writes 538 s of 16-bit stereo at 44.1 kHz as raw audio. The second cuts
    // track 2 from it. The start is 03:08:40 = 188 s + 40/75 s, and 188 × 44100 + 23520 = 8314320
    // frames. The length runs to track 3 at 05:58:00: 358 × 44100 − 8314320 = 7473480 frames.
    std::string command = "sox -n -r 44100 -c 2 -b 16 -e signed -L -t raw " + image
        + " synth 538 sine 440 vol 0.3 && sox -t raw -r 44100 -c 2 -b 16 -e signed -L " + image + " -t raw "
        + folder.path() + "/slice.raw trim 8314320s 7473480s";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string error;
    // The cue index times are two seconds earlier than the starts in testTracks, and the image
    // holds no audio before track 1.
    std::optional<DiscImage> disc = parseCueSheetImage("FILE \"disc.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
                                                       "TRACK 02 AUDIO\nINDEX 01 03:08:40\nTRACK 03 AUDIO\n"
                                                       "INDEX 01 05:58:00\n",
        folder.path(), std::filesystem::file_size(image), error);
    ASSERT_TRUE(disc) << error;
    DiscReader reader;
    reader.setDrive(std::make_unique<ImageDrive>(*disc));
    DiscTracks tracks;
    uint32_t identifier = 0;
    // The track table is read from the image, not taken from testTracks. Its starts are the ones
    // used for the save range below.
    ASSERT_EQ(reader.readToc(tracks, identifier), 0);
    for (size_t i = 0; i < outcome.info.titles.size(); ++i)
        tracks[i].title = outcome.info.titles[i];

    std::string out = folder.path() + "/out/";
    std::filesystem::create_directory(out);
    TrackSaveChoice choice;
    choice.folder = out;
    choice.extension = "wav";
    choice.replacement = '_';
    // Track 1 is left out. Track 2's title "A/B: C?" has '/', ':' and '?' replaced by '_'. Track 3
    // has no title, so it falls back to its number.
    TrackSavePlan plan = planTrackSave(tracks, { false, true, true }, choice);
    ASSERT_EQ(plan.items.size(), 2u);
    EXPECT_EQ(plan.items[0].path, out + "A_B_ C_.wav");
    EXPECT_EQ(plan.items[1].path, out + "Track 03.wav");
    Referencer<Oap::Format> format = formatFor("Wave", 2, 44100, nullptr);
    ASSERT_TRUE(format);
    DiscStretchSave save;
    save.path = plan.items[0].path;
    save.format = format.get();
    save.start = tracks[1].start;
    save.end = tracks[2].start;
    ASSERT_EQ(saveDiscStretch(builtinModules(), reader, save), 0);
    std::string sliceCommand = "sox '" + save.path + "' -t raw '" + folder.path() + "/ours.raw'";
    ASSERT_EQ(std::system(sliceCommand.c_str()), 0);
    std::ifstream ours(folder.path() + "/ours.raw", std::ios::binary),
        theirs(folder.path() + "/slice.raw", std::ios::binary);
    std::stringstream a, b;
    a << ours.rdbuf();
    b << theirs.rdbuf();
    // Each 16-bit stereo frame is 4 bytes, so the saved track must hold exactly the 7473480 frames
    // that sox cut.
    EXPECT_EQ(a.str().size(), 7473480u * 4);
    EXPECT_TRUE(a.str() == b.str());
}

TEST(TrackSaving, NamesAndSkipsAsTheReportSays)
{
    // Each case gives the title, the replacement character and the expected file name for track 7
    // with extension wav.
    struct Case {
        std::string title;
        char replacement;
        std::string name;
    } names[] = {
        { "A/B: C?", '_', "A_B_ C_.wav" },
        { "<a>\\b|c\"d*e.f\x01g", '-', "-a--b-c-d-e-f-g.wav" },
        { "", '_', "Track 07.wav" },
        { "   ", '_', "Track 07.wav" },
        { std::string(300, 'x'), '_', std::string(251, 'x') + ".wav" },
        // A two-byte letter across the limit is left out whole.
        { std::string(250, 'x') + "\xC3\xA9" + "y", '_', std::string(250, 'x') + ".wav" },
    };
    // Every forbidden character, including '.' and control bytes, becomes the replacement. Empty
    // and blank titles fall back to "Track 07". Names stop at 251 bytes, so with ".wav" they are
    // 255. The two-byte letter at bytes 251–252 would cross that limit, so it is dropped along
    // with everything after it.
    for (const Case& c : names)
        EXPECT_EQ(trackFileName(c.title, 7, c.replacement, "wav"), c.name) << c.title;
    // With the number first; a title-less track keeps its one number.
    const Case numbered[] = {
        { "Intro", '_', "07 Intro.wav" },
        { "A/B", '_', "07 A_B.wav" },
        { "", '_', "Track 07.wav" },
        { std::string(300, 'x'), '_', "07 " + std::string(248, 'x') + ".wav" },
    };
    // With the number first, "07 " takes 3 bytes, so a long title keeps only 248 and the whole
    // name is still 255 bytes.
    for (const Case& c : numbered)
        EXPECT_EQ(trackFileName(c.title, 7, c.replacement, "wav", true), c.name) << c.title;

    DiscTracks tracks = testTracks();
    tracks[0].title = "Same";
    tracks[1].title = "Same";
    tracks[2].title = "Old";
    TrackSaveChoice choice;
    choice.folder = "/music/";
    choice.extension = "wav";
    choice.overwrite = true;
    choice.exists = [](const std::string& path) { return path == "/music/Old.wav"; };
    // overwrite is on, so the existing Old.wav is still planned. The second "Same" would give the
    // same name as the first, so only tracks 0 and 2 are planned and the clash is reported once.
    TrackSavePlan plan = planTrackSave(tracks, { true, true, true }, choice);
    ASSERT_EQ(plan.items.size(), 2u);
    EXPECT_EQ(plan.items[0].track, 0u);
    EXPECT_EQ(plan.items[1].track, 2u);
    ASSERT_EQ(plan.report.size(), 1u);
    EXPECT_EQ(plan.report[0], std::string("\"Same.wav\": ") + sameRunText);
    choice.overwrite = false;
    // With overwrite off, the only selected track maps to an existing file, so nothing is planned
    // and the reason is reported.
    plan = planTrackSave(tracks, { false, false, true }, choice);
    EXPECT_TRUE(plan.items.empty());
    EXPECT_EQ(plan.report, (std::vector<std::string> { std::string("\"Old.wav\": ") + existsText }));
    choice.overwrite = true;
    choice.inUse = [](const std::string&) { return true; };
    // A file in use is refused even though overwrite is on, and it gets its own report text.
    plan = planTrackSave(tracks, { false, false, true }, choice);
    EXPECT_EQ(plan.report, (std::vector<std::string> { std::string("\"Old.wav\": ") + inUseText }));
    // Numbered, the two tracks called "Same" no longer clash.
    choice.prefixNumber = true;
    plan = planTrackSave(tracks, { true, true, false }, choice);
    ASSERT_EQ(plan.items.size(), 2u);
    EXPECT_TRUE(plan.report.empty());
    EXPECT_EQ(plan.items[0].path, "/music/01 Same.wav");
    EXPECT_EQ(plan.items[1].path, "/music/02 Same.wav");
}

TEST(CddbProtocol, ChecksWhatTheServerSays)
{
    // matches gives how many matches the answer should yield; 0 means the whole answer must be
    // refused.
    struct Case {
        std::vector<std::string> lines;
        size_t matches; // 0: refused
    } cases[] = {
        { { "200 rock 1a2b3c4d Artist / Album" }, 1 },
        { { "211 close", "rock 1a2b3c4d A", "." }, 1 },
        { { "211 close", "rock 1a2b3c4d A", "jazz 1a2b3c4d B", "." }, 2 },
        { { "202 No match" }, 0 },
        { { "500 Error" }, 0 },
        { {}, 0 },
        { { "200 Rock 1a2b3c4d A" }, 0 },
        { { "200 rock 1a2b3c4 A" }, 0 },
        { { "200 rock 1a2b3c4g A" }, 0 },
        { { "200 rock+x 1a2b3c4d A" }, 0 },
        { { "200 rock 1a2b3c4d\rX: 1" }, 0 },
        { { "211 close", "rock 1a2b3c4d A", "../x 1a2b3c4d B", "." }, 0 },
    };
    // The refused cases cover an uppercase category, an identifier that is not eight hex digits,
    // '+' in the category and a carriage return inside the line. In the last case one bad category
    // in a 211 list refuses the whole list, including its good first match.
    for (const Case& c : cases) {
        Cddb::QueryAnswer answer = Cddb::parseQueryAnswer(c.lines);
        EXPECT_EQ(answer.accepted, c.matches > 0) << (c.lines.empty() ? "" : c.lines[0]);
        EXPECT_EQ(answer.matches.size(), c.matches);
    }
    EXPECT_EQ(Cddb::parseQueryAnswer({ "200 rock 1a2b3c4d Artist / Album" }).matches[0].identifier, "1a2b3c4d");

    struct Address {
        const char* text;
        bool usable;
        const char* host;
        int port;
        const char* path;
    } addresses[] = {
        { "HTTP://Example.org/~cddb/cddb.cgi", true, "example.org", 80, "/~cddb/cddb.cgi" },
        { "127.0.0.1:8080/x", true, "127.0.0.1", 8080, "/x" },
        { "example.org", true, "example.org", 80, "/" },
        { "example.org:0/x", false, "", 0, "" },
        { "example.org:65536/x", false, "", 0, "" },
        { "example.org:/x", false, "", 0, "" },
        { ":80/x", false, "", 0, "" },
        { "exa mple.org/x", false, "", 0, "" },
        { "example.org/a b", false, "", 0, "" },
        { "example.org/a\r\nX: 1", false, "", 0, "" },
    };
    // The scheme is optional and matched without regard to case, the host is lowercased, and the
    // port defaults to 80 and the path to "/". Port 0, 65536, an empty port, an empty host, spaces
    // and CR/LF are all refused.
    for (const Address& a : addresses) {
        std::optional<Cddb::Address> parsed = Cddb::parseAddress(a.text);
        EXPECT_EQ(parsed.has_value(), a.usable) << a.text;
        if (parsed && a.usable) {
            EXPECT_EQ(parsed->host, a.host);
            EXPECT_EQ(parsed->port, a.port);
            EXPECT_EQ(parsed->path, a.path);
        }
    }
    Cddb::DiscInfo info;
    info.album = "A\r\nDTITLE=B";
    info.titles = { "x\ny" };
    // CR and LF each become a space, so "\r\n" leaves two spaces and no second DTITLE line is
    // injected. The identifier is written as eight uppercase hex digits, zero-padded.
    EXPECT_EQ(Cddb::cacheText(0xAB, info), "DDISCID=000000AB\nDTITLE=A  DTITLE=B\nDYEAR=\nDGENRE=\nTTITLE0=x y\n");
}

} // namespace
