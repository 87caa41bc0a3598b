/*
 * Tests PeakScanner, which turns a span of a document into per-column minimum and maximum peaks on
 * a scan thread, along with the helpers that split columns and snap markers. A request names a
 * start, a span, a column count and a first and last column, with 0 and -1 asking for all of them.
 * The test then calls waitIdle before reading complete, finished or peak. Exactness is checked
 * against an hour-long in-memory storage holding one click, and against an external Python script
 * on sox-made files. Further tests count the frames read after edits, refuse a scan when readers
 * are already registered, and run scans while edits land.
 */
#include "audiofile/test_support.h"
#include "document/sound_document.h"
#include "soundwindow/wave_geometry.h"
#include "soundwindow/peak_scanner.h"
#include "storage/audio_storage.h"
#include "support/temporary_store_folder.h"
#include "support/required_tools.h"
#include "support/test_engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>
#include <thread>

namespace {

// Copies the float's four bytes in memory order into eight hex digits, so float peaks are compared
// bit for bit with the script rather than through decimal rounding.
std::string floatHex(float value)
{
    uint8_t bytes[4];
    std::memcpy(bytes, &value, 4);
    char text[9];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x", bytes[0], bytes[1], bytes[2], bytes[3]);
    return text;
}

// Our columns written as the script writes them.
std::string ourColumns(PeakScanner& scanner, int channels, bool sixteenBit)
{
    std::ostringstream out;
    const ScanRequest& scan = scanner.currentRequest();
    for (int32_t column = 0; column < scan.columns; ++column) {
        for (int channel = 0; channel < channels; ++channel) {
            ColumnPeak peak = scanner.peak(channel, column);
            if (channel)
                out << ' ';
            if (sixteenBit) // our 16-bit samples are s / 32767
                out << std::lrint(peak.min * 32767.0) << ' ' << std::lrint(peak.max * 32767.0);
            else
                out << floatHex(peak.min) << ' ' << floatHex(peak.max);
        }
        out << '\n';
    }
    return out.str();
}

std::unique_ptr<SoundDocument> openDocument(DocumentContext& documents, const std::string& path)
{
    return std::make_unique<SoundDocument>(documents, path, TempFileKind, nullptr, SoundDocument::OpenOptions {});
}

// An hour of stereo silence but for one full-scale sample on the left,
// answered without holding the hour in memory.
class SilenceWithOneClick final : public AudioStorage {
public:
    // A stereo storage of length frames, with the click at frame index click.
    SilenceWithOneClick(int64_t length, int64_t click)
        : AudioStorage(2, length)
        , click_(click)
    {
    }
    // Clamps count to the storage length, adds it to framesRead, zero-fills both interleaved
    // channels and sets the left sample to 1.0 only when the click falls in the range read, so an
    // hour costs no memory.
    int32_t read(float* buffer, int64_t position, int32_t count) override
    {
        count = clampToLength(position, count);
        framesRead.fetch_add(count, std::memory_order_relaxed);
        std::fill(buffer, buffer + static_cast<int64_t>(count) * 2, 0.0f);
        if (click_ >= position && click_ < position + count)
            buffer[(click_ - position) * 2] = 1.0f;
        return count;
    }

    // Counts the frames returned since the last reset. It is atomic because the scan thread adds
    // to it while the test reads and resets it.
    std::atomic<int64_t> framesRead { 0 };

private:
    int64_t click_;
};

// At every zoom, from the whole hour to a frame a column, the column that
// holds the click reaches full scale: a wide column is not sampled.
TEST(ExactPeaks, AClickInAnHourShowsAtEveryZoom)
{
    TestDocuments documents;
    const int64_t hour = 3600LL * 44100;
    const int64_t click = 98765431; // not on any block edge
    SoundDocument document(documents, 0.0, 44100, 2, MemoryKind, Referencer<Oap::Format>());
    RegionRef store = makeRegion<SilenceWithOneClick>(hour, click);
    document.insertRegion(store.get(), 0);
    PeakScanner scanner(document);
    const int32_t columns = 1000;
    // The span halves from the whole hour until it is no wider than 1000 frames. The start puts
    // the click a third of the way into the view, clamped so the view stays inside the hour; for
    // the full hour the clamp gives 0.
    for (int64_t span = hour;; span /= 2) {
        const int64_t start = std::clamp<int64_t>(click - span / 3, 0, hour - span);
        ASSERT_TRUE(scanner.request({ start, span, columns, 0, -1 }));
        scanner.waitIdle();
        int32_t column = 0;
        // Picks the last column whose first frame is at or before the click, using the same split
        // the scanner uses.
        while (column + 1 < columns && start + columnFirstFrame(span, columns, column + 1) <= click)
            ++column;
        EXPECT_EQ(scanner.peak(0, column).max, 1.0f) << span << " frames in view";
        EXPECT_EQ(scanner.peak(1, column).max, 0.0f);
        // The neighbouring column must be silent: the right one when the click is in column 0, the
        // left one otherwise.
        EXPECT_EQ(scanner.peak(0, column == 0 ? 1 : column - 1).max, 0.0f) << "only one column shows it";
        if (span <= columns)
            break;
    }
}

// Once the summary is made, an edit rearranges links: the next picture
// reads the frames at the links' edges, not the hour again.
TEST(ExactPeaks, AnEditRedrawsFromTheSummaries)
{
    TestDocuments documents;
    const int64_t hour = 3600LL * 44100;
    SoundDocument document(documents, 0.0, 44100, 2, MemoryKind, Referencer<Oap::Format>());
    RegionRef store = makeRegion<SilenceWithOneClick>(hour, hour / 2 + 12345);
    auto& counted = static_cast<SilenceWithOneClick&>(*store);
    document.insertRegion(store.get(), 0);
    PeakScanner scanner(document);
    // The first full-length request reads every frame once to build the summary.
    ASSERT_TRUE(scanner.request({ 0, hour, 1000, 0, -1 }));
    scanner.waitIdle();
    EXPECT_GE(counted.framesRead.load(), hour) << "the summary read the hour once";
    struct Edit {
        const char* name;
        std::function<void()> apply;
    } edits[] = {
        { "a cut", [&] {
             document.selectionStart = hour / 3;
             document.selectionEnd = hour / 3 + 44100;
             document.deleteSelection(false);
         } },
        { "silence inserted", [&] {
             document.selectionStart = document.selectionEnd = hour / 5 + 17;
             document.insertSilence(3000, false);
         } },
        { "a mute", [&] {
             document.selectionStart = hour / 7;
             document.selectionEnd = hour / 7 + 100000;
             document.muteSelection(false);
         } },
    };
    for (const Edit& edit : edits) {
        edit.apply();
        // The counter is reset for each edit, so each bound applies to one redraw only.
        counted.framesRead = 0;
        ASSERT_TRUE(scanner.request({ 0, document.length(), 1000, 0, -1 }));
        scanner.waitIdle();
        // Two short reads per column and link edge at most.
        EXPECT_LT(counted.framesRead.load(), 1000 * 2 * 512 * 2) << edit.name;
        // The click's column moves after the cut and the insertion, so the maximum is taken over
        // every column.
        float highest = 0;
        for (int32_t column = 0; column < 1000; ++column)
            highest = std::max(highest, scanner.peak(0, column).max);
        EXPECT_EQ(highest, 1.0f) << edit.name << ": the click is still shown";
    }
}

// Each test makes three files with sox in a temporary folder and is skipped when sox or python3 is
// missing. The -R option asks sox for repeatable output.
class WaveformFiles : public ::testing::Test {
protected:
    TestDocuments documents;
    TemporaryStoreFolder folder { documents.storage() };
    std::string stereo = folder.path() + "/stereo.wav";
    std::string mono = folder.path() + "/mono.wav";
    std::string floats = folder.path() + "/floats.wav";
    void SetUp() override
    {
        SKIP_WITHOUT(requireTool("sox"));
        SKIP_WITHOUT(requireTool("python3"));
        // 1000000 frames of 16-bit stereo at 44100 Hz; the mono file has 30000 frames at 22050 Hz,
        // and the float file 70000 frames at 48000 Hz.
        runText(
            "sox -R -n -r 44100 -c 2 -b 16 '" + stereo + "' synth 1000000s sine 300 pinknoise vol 0.7 fade 0 -0 0.3");
        runText("sox -R -n -r 22050 -c 1 -b 16 '" + mono + "' synth 30000s whitenoise vol 0.5");
        runText(
            "sox -R -n -r 48000 -c 2 -e floating-point -b 32 '" + floats + "' synth 70000s sine 50:2000 brownnoise");
    }
};

TEST_F(WaveformFiles, ColumnsEqualAnIndependentScript)
{
    struct Row {
        const char* name;
        std::string* file;
        int64_t start; // negative: from the end
        int64_t span;
        int32_t columns;
    } rows[] = {
        { "a million frames in 500 columns: 2000 each, 1020 counted", &stereo, 0, 1000000, 500 },
        { "1001 frames in 1000 columns", &stereo, 12345, 1001, 1000 },
        { "fewer frames than columns", &stereo, 500000, 300, 1024 },
        { "uneven split", &stereo, 777, 654321, 997 },
        { "mono, whole sound", &mono, 0, 30000, 640 },
        { "mono, the view runs past the end", &mono, -500, 4000, 100 },
        { "float samples compared bit for bit", &floats, 0, 70000, 333 },
        { "float, two frames a column", &floats, 1000, 2000, 1000 },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto document = openDocument(documents, *row.file);
        // A negative start counts from the end; for the mono file, 30000 - 500 = 29500, so the
        // 4000-frame view runs 3500 frames past the end.
        int64_t start = row.start < 0 ? document->length() + row.start : row.start;
        PeakScanner scanner(*document);
        ASSERT_TRUE(scanner.request({ start, row.span, row.columns, 0, -1 }));
        scanner.waitIdle();
        ASSERT_TRUE(scanner.complete());
        // The script gets the file, start, span and columns, and its full text output must match
        // ours exactly.
        std::string reference = runText("python3 '" PEAK_SCRIPT "' '" + *row.file + "' " + std::to_string(start) + " "
            + std::to_string(row.span) + " " + std::to_string(row.columns));
        // Only the float file is compared through hex; the other two are 16-bit.
        bool sixteenBit = row.file != &floats;
        EXPECT_EQ(ourColumns(scanner, document->channels(), sixteenBit), reference);
    }
}

TEST_F(WaveformFiles, APartialRescanKeepsTheOtherColumns)
{
    auto document = openDocument(documents, stereo);
    PeakScanner scanner(*document);
    const int64_t length = document->length();
    ASSERT_TRUE(scanner.request({ 0, length, 400, 0, -1 }));
    scanner.waitIdle();
    std::string whole = ourColumns(scanner, 2, true);
    // Same shape, with only columns 100 to 199 named: the columns outside that range count as
    // finished before the scan even waits.
    ASSERT_TRUE(scanner.request({ 0, length, 400, 100, 199 }));
    for (int32_t column : { 0, 99, 200, 399 })
        EXPECT_TRUE(scanner.finished(column)) << column;
    scanner.waitIdle();
    EXPECT_TRUE(scanner.complete());
    EXPECT_EQ(ourColumns(scanner, 2, true), whole);
    // Another shape scans every column, whatever part was named.
    ASSERT_TRUE(scanner.request({ 0, length, 300, 100, 199 }));
    scanner.waitIdle();
    EXPECT_EQ(scanner.currentRequest().firstColumn, 0);
    EXPECT_EQ(scanner.currentRequest().lastColumn, 299);
    // A non-zero peak in column 0 shows that the new 300-column shape was really scanned there.
    EXPECT_NE(scanner.peak(0, 0).max, 0.0f);
}

// Each row gives the span and columns together with the expected narrowest width, widest width and
// how many columns are widest. For example, 10 frames over 4 columns gives two columns of 2 and
// two of 3, and 3 frames over 5 columns gives three columns of 1 and two of 0.
TEST(ColumnSplit, SpreadsTheRemainderOverTheColumns)
{
    struct Row {
        int64_t span;
        int32_t columns;
        int64_t narrowest, widest;
        int widestCount;
    } rows[] = {
        { 1001, 1000, 1, 2, 1 },
        { 1000000, 500, 2000, 2000, 500 },
        { 10, 4, 2, 3, 2 },
        { 3, 5, 0, 1, 3 },
    };
    for (const auto& row : rows) {
        int64_t narrowest = INT64_MAX, widest = 0;
        int widestCount = 0;
        for (int32_t column = 0; column < row.columns; ++column) {
            int64_t width
                = columnFirstFrame(row.span, row.columns, column + 1) - columnFirstFrame(row.span, row.columns, column);
            narrowest = std::min(narrowest, width);
            if (width > widest) {
                widest = width;
                widestCount = 0;
            }
            // The count restarts when a wider column appears and grows on each column as wide as
            // the widest.
            widestCount += width == widest;
        }
        EXPECT_EQ(columnFirstFrame(row.span, row.columns, row.columns), row.span) << "every frame is in a column";
        EXPECT_EQ(narrowest, row.narrowest) << row.span << "/" << row.columns;
        EXPECT_EQ(widest, row.widest) << row.span << "/" << row.columns;
        EXPECT_EQ(widestCount, row.widestCount) << row.span << "/" << row.columns;
    }
}

// On a sine made by sox (decoded by sox, not by us), a snapped marker lands
// on a zero crossing: the quietest frame of its window, next to a change of
// sign.
TEST_F(WaveformFiles, SnappingOnASineFindsAZeroCrossing)
{
    std::string sine = folder.path() + "/sine.wav";
    runText("sox -R -n -r 44100 -c 1 -e floating-point -b 32 '" + sine + "' synth 1 sine 437.3");
    std::vector<float> samples = soxDecode(sine);
    const int64_t length = static_cast<int64_t>(samples.size());
    // One period of the 437.3 Hz sine is 44100 / 437.3 ≈ 100.8 frames, so the 115-frame bound
    // below is just over one period.
    for (int64_t marker : { 1000, 5017, 22050, 30001, 44000 }) {
        SnapInput input { marker, 0, length, 44100, 1, -1 };
        int64_t count = 0;
        // Sets count to the window length and returns the window's first frame; snapMarker then
        // gets a pointer to that window's samples.
        int64_t first = snapWindowStart(input, count);
        int64_t snapped = snapMarker(input, samples.data() + first, first, count);
        ASSERT_GT(snapped, 0);
        ASSERT_LT(snapped + 1, length);
        EXPECT_LE(std::llabs(snapped - marker), 115) << marker;
        bool signChanges = (samples[snapped - 1] <= 0) != (samples[snapped + 1] <= 0);
        EXPECT_TRUE(signChanges) << "marker " << marker << " snapped to " << snapped;
        // The snapped frame must be no louder than any frame in the window.
        for (int64_t frame = first; frame < first + count; ++frame)
            EXPECT_LE(std::fabs(samples[snapped]), std::fabs(samples[frame])) << marker;
    }
}

// Its stop does nothing; it only takes up a reader registration.
class NullHolder : public SoundDocument::ThreadHolder {
public:
    void stop() override { }
};

TEST_F(WaveformFiles, ADocumentWithThreeReadersRefusesTheScan)
{
    auto document = openDocument(documents, mono);
    NullHolder holders[3];
    for (auto& holder : holders)
        ASSERT_TRUE(document->registerReader(&holder));
    PeakScanner scanner(*document);
    // With three readers registered, the request returns false, the scan does not complete and the
    // columns stay zero; once the readers are unregistered, the same request succeeds.
    EXPECT_FALSE(scanner.request({ 0, document->length(), 100, 0, -1 }));
    scanner.waitIdle();
    EXPECT_FALSE(scanner.complete());
    EXPECT_EQ(scanner.peak(0, 50).max, 0.0f) << "columns stay zero";
    for (auto& holder : holders)
        document->unregisterReader(&holder);
    EXPECT_TRUE(scanner.request({ 0, document->length(), 100, 0, -1 }));
    scanner.waitIdle();
    EXPECT_TRUE(scanner.complete());
}

// Reports arrive in order, cover every column once and come from the scan
// thread while the columns they name are final.
class ReportingScanner : public PeakScanner {
public:
    using PeakScanner::PeakScanner;
    // terminate() runs here, in the derived destructor, while reports still exists.
    ~ReportingScanner() override { terminate(); }
    std::vector<std::pair<int32_t, int32_t>> reports;

protected:
    // Records each finished range; the test reads reports only after waitIdle.
    void columnsFinished(int32_t first, int32_t last) override { reports.emplace_back(first, last); }
};

TEST_F(WaveformFiles, ReportsFinishedColumnsInOrder)
{
    auto document = openDocument(documents, stereo);
    ReportingScanner scanner(*document);
    ASSERT_TRUE(scanner.request({ 0, document->length(), 1000, 0, -1 }));
    scanner.waitIdle();
    ASSERT_FALSE(scanner.reports.empty());
    int32_t next = 0;
    for (auto [first, last] : scanner.reports) {
        EXPECT_EQ(first, next);
        EXPECT_GE(last, first);
        // Each report may span at most 11 columns, and each must start right after the previous
        // one.
        EXPECT_LE(last - first, 10);
        next = last + 1;
    }
    EXPECT_EQ(next, 1000);
}

// Edits stop running scans first (the document's reader protocol): a
// thousand edits, each landing while a scan reads, end with a complete scan
// of the final sound equal to a scan of a fresh copy. Run under the thread
// sanitizer this is the check that no read races an edit.
class StartedScanner : public PeakScanner {
public:
    using PeakScanner::PeakScanner;
    ~StartedScanner() override { terminate(); }
    // Atomic because the scan thread increments it while the test spins on it.
    std::atomic<int> reports { 0 };

protected:
    void columnsFinished(int32_t, int32_t) override { reports.fetch_add(1); }
};

TEST_F(WaveformFiles, ScansSurviveAThousandEdits)
{
    auto document = openDocument(documents, stereo);
    StartedScanner scanner(*document);
    ReportingScanner second(*document);
    int interrupted = 0;
    for (int edit = 0; edit < 1000; ++edit) {
        int64_t length = document->length();
        scanner.reports = 0;
        scanner.request({ 0, length, 2000, 0, -1 });
        // A second scanner covers the middle of the same document at 700 columns; neither
        // request's result is checked inside the loop.
        second.request({ length / 3, length / 2, 700, 0, -1 });
        // The edit lands once the scan has begun reading.
        while (scanner.reports.load() == 0)
            std::this_thread::yield();
        // Scans that are not complete when their edit lands are only counted and recorded as a
        // test property, never asserted.
        interrupted += !scanner.complete();
        // Stepping by 7919 moves the edit around, and the modulus with length - 2000 keeps the
        // 1000-frame selection inside the sound.
        int64_t at = (edit * 7919) % (length - 2000);
        document->selectionStart = at;
        document->selectionEnd = at + 1000;
        // The four cases cycle through inserting 500 frames of silence, deleting the selection,
        // muting it (with true on every other mute), and undoing or, when nothing can be undone,
        // inserting 100 frames.
        switch (edit % 4) {
        case 0:
            document->insertSilence(500, false);
            break;
        case 1:
            document->deleteSelection(false);
            break;
        case 2:
            document->muteSelection(edit % 8 == 2);
            break;
        case 3:
            if (document->canUndo())
                document->undoLast(false);
            else
                document->insertSilence(100, true);
            break;
        }
    }
    RecordProperty("scans_interrupted_by_edits", interrupted);
    scanner.request({ 0, document->length(), 2000, 0, -1 });
    scanner.waitIdle();
    ASSERT_TRUE(scanner.complete());

    // A fresh scanner over a copy of the edited document gives the reference, and the two are
    // compared bit for bit through hex.
    SoundDocument copy(*document);
    PeakScanner fresh(copy);
    ASSERT_TRUE(fresh.request({ 0, copy.length(), 2000, 0, -1 }));
    fresh.waitIdle();
    EXPECT_EQ(ourColumns(scanner, 2, false), ourColumns(fresh, 2, false));
}

} // namespace
