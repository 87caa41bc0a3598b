/*
 * Checks edit steps against a mono document of 10000 frames at 1000 per second in which frame i
 * holds the value i, so a position and a sample value can be read off each other. Steps are
 * applied with a callback that collects the lines they report. Each step also becomes a byte
 * record, and EditCommand::fromRecord rebuilds it, or returns null for a record that is short, of
 * an unknown kind, or holds a value out of range. The helpers build PositionSpec values: percent
 * sets the first field, and frames sets the fourth.
 */
#include "document/edit_command.h"
#include "support/frames_model.h"
#include "support/stores.h"
#include "support/test_engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace {

std::unique_ptr<SoundDocument> tenSeconds(DocumentContext& documents)
{
    // The selection starts as frames 2000 to 3000. Positions measured from the selection start
    // count from frame 2000.
    auto document = std::make_unique<SoundDocument>(documents, 0.0, 1000, 1, MemoryKind, Referencer<Oap::Format>());
    std::vector<float> samples;
    for (int i = 0; i < 10000; ++i)
        samples.push_back(static_cast<float>(i));
    RegionRef store = memoryStoreOf(Frames{1, samples});
    document->insertRegion(store.get(), 0);
    document->selectionStart = 2000;
    document->selectionEnd = 3000;
    return document;
}

PositionSpec seconds(double value, int32_t origin = PositionSpec::FromBeginning)
{
    // The value counts seconds from the given origin, and from the beginning when no origin is
    // given.
    return {false, value, origin};
}

PositionSpec percent(double value)
{
    return {true, value, PositionSpec::FromBeginning};
}

PositionSpec frames(double value, int32_t origin = PositionSpec::FromBeginning)
{
    // The value counts frames, so 1500 here means frame 1500 rather than 1500 s.
    return {false, value, origin, true};
}

} // namespace

TEST(Selection, PositionsFromEachOriginAndTheirReports)
{
    // 95.55 percent of 10000 frames is 9555. Half a second after the selection start at 2000 is
    // 2500. Three seconds from the end is 10000 − 3000 = 7000. One frame from the end is 9999.
    struct Case {
        const char* name;
        PositionSpec start, end;
        int64_t selectionStart, selectionEnd;
        std::vector<std::string> reports;
    } cases[] = {
        {"seconds", seconds(1.5), seconds(2.25), 1500, 2250, {}},
        {"percent", percent(10), percent(95.55), 1000, 9555, {}},
        {"from the selection start", seconds(0.5, PositionSpec::FromSelectionStart),
         seconds(1, PositionSpec::FromSelectionStart), 2500, 3000, {}},
        {"from the end", seconds(3, PositionSpec::FromEnd), seconds(0, PositionSpec::FromEnd), 7000, 10000, {}},
        {"frames", frames(1500), frames(2250), 1500, 2250, {}},
        {"frames from the selection start and the end", frames(250, PositionSpec::FromSelectionStart),
         frames(1, PositionSpec::FromEnd), 2250, 9999, {}},
        {"frames past the end", frames(0), frames(10001), 0, 10000, {"Выбр превышает длину файла."}},
        {"before the beginning", seconds(-1), seconds(1), 0, 1000,
         {"Отрицательная позиция начала выбора, до начала файла."}},
        {"past the end", seconds(1), seconds(11), 1000, 10000, {"Выбр превышает длину файла."}},
        {"end before start", seconds(5), seconds(4), 5000, 5000,
         {"Невозможно установить позицию окончания перед позицией начала выбора."}},
    };
    // A position outside the sound is held to 0 below or 10000 above. An end before the start is
    // moved onto the start. Each of these corrections reports one line, and positions in range
    // report nothing.
    for (const Case& c : cases) {
        TestDocuments documents;
        auto document = tenSeconds(documents);
        std::vector<std::string> reports;
        // Each case starts from a fresh document, so earlier selections cannot leak into it.
        Selection(c.start, c.end).apply(*document, [&](const std::string& line) { reports.push_back(line); });
        EXPECT_EQ(document->selectionStart, c.selectionStart) << c.name;
        EXPECT_EQ(document->selectionEnd, c.selectionEnd) << c.name;
        EXPECT_EQ(reports, c.reports) << c.name;
    }
}

// Start at 10 percent, end one second before the end, then trim: the part
// from 1 s to 9 s of a 10 s sound remains.
TEST(EditCommand, SelectionThenTrimKeepsTheMiddle)
{
    TestDocuments documents;
    auto document = tenSeconds(documents);
    auto noReports = [](const std::string& line) { ADD_FAILURE() << line; };
    // 10 percent is frame 1000 and one second from the end is frame 9000, so 8000 frames remain
    // and the first of them holds the value 1000. The callback fails the test on any report.
    Selection(percent(10), seconds(1, PositionSpec::FromEnd)).apply(*document, noReports);
    SimpleEdit(EditCommand::Trim).apply(*document, noReports);
    EXPECT_EQ(document->length(), 8000);
    float first = 0;
    SoundDocument::Reader(*document).read(&first, 0, 1);
    EXPECT_EQ(first, 1000.0f);
    EXPECT_FALSE(document->canUndo()) << "steps record no undo";
}

TEST(EditCommand, StepsSayWhenTheyHaveNothingToWorkOn)
{
    TestDocuments documents;
    auto document = tenSeconds(documents);
    // An empty selection, together with the fresh documents' empty clipboard, leaves each step
    // nothing to act on. Each step must instead report exactly one line.
    document->selectionEnd = document->selectionStart;
    struct Case {
        std::unique_ptr<EditCommand> step;
        std::string report;
    };
    std::vector<Case> cases;
    cases.push_back({std::make_unique<SimpleEdit>(EditCommand::Delete), "Nothing is selected.  Selection has zero length."});
    cases.push_back({std::make_unique<SimpleEdit>(EditCommand::Paste), "Clipboard is empty."});
    cases.push_back({std::make_unique<Mix>(0.5), "Clipboard is empty."});
    for (const Case& c : cases) {
        std::vector<std::string> reports;
        c.step->apply(*document, [&](const std::string& line) { reports.push_back(line); });
        EXPECT_EQ(reports, std::vector<std::string>{c.report}) << c.step->name();
    }
}

TEST(EditCommand, RecordsRoundTripAndMalformedOnesAreIgnored)
{
    std::vector<std::unique_ptr<EditCommand>> steps;
    steps.push_back(std::make_unique<Selection>(percent(12.5), seconds(3, PositionSpec::FromEnd)));
    steps.push_back(std::make_unique<SimpleEdit>(EditCommand::Replace));
    steps.push_back(std::make_unique<Silence>(1.25));
    steps.push_back(std::make_unique<Mix>(0.25));
    for (const auto& step : steps) {
        // Decoding a record and encoding it again must give the same bytes, which fixes both the
        // layout and the meaning of each field.
        std::vector<uint8_t> record = step->record();
        auto back = EditCommand::fromRecord(record);
        ASSERT_TRUE(back) << step->name();
        EXPECT_EQ(back->kind(), step->kind());
        EXPECT_EQ(back->record(), record) << step->name();
    }
    // A selection record is 34 bytes: 8 bytes of header and two positions of 13 bytes each. Each
    // position is a unit byte, a double and an int32 origin, which the next test patches at
    // offsets 8, 9 and 17. A silence record is 8 bytes of header plus one double.
    EXPECT_EQ(steps[0]->record().size(), 34u);
    EXPECT_EQ(steps[2]->record().size(), 16u);
    // A gain of 0.25 in decibels is 20 × log10(0.25), which is about −12.041.
    EXPECT_EQ(static_cast<Mix&>(*steps[3]).description(), "-12.041dB");

    // A record one byte short, a record of the unknown kind 11, a three-byte record and a silence
    // record with byte 4 changed are all refused.
    std::vector<uint8_t> shortSelection = steps[0]->record();
    shortSelection.pop_back();
    EXPECT_FALSE(EditCommand::fromRecord(shortSelection));
    EXPECT_FALSE(EditCommand::fromRecord({11, 0, 0, 0}));
    EXPECT_FALSE(EditCommand::fromRecord({1, 0, 0}));
    std::vector<uint8_t> wrongPayload = steps[2]->record();
    wrongPayload[4] = 9;
    EXPECT_FALSE(EditCommand::fromRecord(wrongPayload));
}

// Stored records come from a file anyone can edit: a record of the right
// size and kind with a value no dialog writes is still refused.
TEST(EditCommand, StoredRecordsWithImpossibleFieldsAreRefused)
{
    // This patches the start position of a valid selection record in place, in host byte order.
    // The record keeps its size and kind, so only the patched field decides the outcome.
    auto selection = [](uint8_t flag, double value, int32_t origin) {
        std::vector<uint8_t> record = Selection(percent(10), seconds(1, PositionSpec::FromEnd)).record();
        record[8] = flag;
        std::memcpy(record.data() + 9, &value, sizeof value);
        std::memcpy(record.data() + 17, &origin, sizeof origin);
        return record;
    };
    // For silence and mix records, the single double value sits at offset 8.
    auto valued = [](EditCommand::Kind kind, double value) {
        std::vector<uint8_t> record
            = kind == EditCommand::Mix ? Mix(1.0).record() : Silence(1.0).record();
        std::memcpy(record.data() + 8, &value, sizeof value);
        return record;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // Unit flags 0, 1 and 2 are accepted and 3 is refused. Origins 3 and −1 are refused. NaN and
    // infinity are refused in every field shown. Silence may not be negative, and a mix gain may
    // not be negative, although 0 is allowed.
    struct Case {
        const char* name;
        std::vector<uint8_t> record;
        bool accepted;
    } cases[] = {
        {"a plain selection", selection(0, 2.5, PositionSpec::FromSelectionStart), true},
        {"a percentage", selection(1, 50, PositionSpec::FromBeginning), true},
        {"an origin past the end", selection(0, 1, 3), false},
        {"a negative origin", selection(0, 1, -1), false},
        {"frames", selection(2, 4410, PositionSpec::FromEnd), true},
        {"a unit flag of 3", selection(3, 1, 0), false},
        {"a position that is no number", selection(0, nan, 0), false},
        {"an endless position", selection(0, infinity, 0), false},
        {"silence of a second", valued(EditCommand::InsertSilence, 1), true},
        {"negative silence", valued(EditCommand::InsertSilence, -1), false},
        {"endless silence", valued(EditCommand::InsertSilence, infinity), false},
        {"a mix at no gain", valued(EditCommand::Mix, 0), true},
        {"a mix gain that is no number", valued(EditCommand::Mix, nan), false},
        {"a negative mix gain", valued(EditCommand::Mix, -0.5), false},
    };
    // Only whether a command comes back is compared, not its contents.
    for (const Case& c : cases)
        EXPECT_EQ(EditCommand::fromRecord(c.record) != nullptr, c.accepted) << c.name;
}
