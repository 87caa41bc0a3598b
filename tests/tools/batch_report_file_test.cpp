/*
 * Tests the batch report: batchReportLine turns one file's outcome into one JSON line, and
 * BatchReportFile opens a path, appends such lines and refuses a path it cannot open. The
 * concurrency test has several writers open the same report and append long lines at once, then
 * parses every line back to show none was cut, mixed, repeated or lost.
 */
#include "support/temporary_folder.h"
#include "tools/batch_report_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(BatchReportFile, LinesAreJsonWithTheirTextEscaped)
{
    struct Case {
        const char* name;
        BatchFileOutcome outcome;
        const char* line;
    } cases[] = {
        { "done", { "in/a.wav", "out/a.wav", BatchFileStatus::Done, "Готово.", 1.25 },
            "{\"input\":\"in/a.wav\",\"output\":\"out/a.wav\",\"status\":\"done\",\"message\":\"Готово.\","
            "\"seconds\":1.250}\n" },
        { "quotes, backslashes and controls", { "a \"b\"\\c.wav", "x\ty\n.wav", BatchFileStatus::Failed, "bad\x01", 0 },
            "{\"input\":\"a \\\"b\\\"\\\\c.wav\",\"output\":\"x\\ty\\n.wav\",\"status\":\"failed\","
            "\"message\":\"bad\\u0001\",\"seconds\":0.000}\n" },
        { "skipped", { "a", "b", BatchFileStatus::Skipped, "", 0.0004 },
            "{\"input\":\"a\",\"output\":\"b\",\"status\":\"skipped\",\"message\":\"\",\"seconds\":0.000}\n" },
        { "cancelled, long", { "a", "b", BatchFileStatus::Cancelled, "", 12345.6789 },
            "{\"input\":\"a\",\"output\":\"b\",\"status\":\"cancelled\",\"message\":\"\",\"seconds\":12345.679}\n" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(batchReportLine(c.outcome), c.line) << c.name;
}

// Writers with descriptors of their own, as the processes of one cluster
// job have, append whole lines: none is split by another's, none is lost.
TEST(BatchReportFile, ConcurrentWritersNeverMixTheirLines)
{
    TemporaryFolder folder;
    const std::string path = folder.path() + "/report.jsonl";
    constexpr int writers = 6;
    constexpr int linesEach = 400;
    // Each writer's padding has its own length and letter, so a line's body names its writer and
    // any foreign byte inside it shows.
    auto padding = [](int writer) { return std::string(5000 + writer * 37, static_cast<char>('a' + writer)); };
    std::vector<std::thread> threads;
    for (int writer = 0; writer < writers; ++writer)
        threads.emplace_back([&, writer] {
            // Each thread opens its own BatchReportFile on the same path, so each writes through a
            // descriptor of its own.
            BatchReportFile report;
            ASSERT_TRUE(report.open(path));
            // Long lines, past a page, so that a split would show.
            for (int line = 0; line < linesEach; ++line)
                ASSERT_TRUE(report.append({ std::to_string(writer) + " " + std::to_string(line) + " " + padding(writer),
                    "out", BatchFileStatus::Done, "", 0 }));
        });
    for (std::thread& thread : threads)
        thread.join();

    const std::string head = "{\"input\":\"";
    const std::string tail = "\",\"output\":\"out\",\"status\":\"done\",\"message\":\"\",\"seconds\":0.000}";
    std::ifstream read(path);
    std::set<std::pair<int, int>> seen;
    std::string line;
    while (std::getline(read, line)) {
        ASSERT_GT(line.size(), head.size() + tail.size()) << "line " << seen.size();
        ASSERT_EQ(line.substr(0, head.size()), head) << "line " << seen.size();
        ASSERT_EQ(line.substr(line.size() - tail.size()), tail) << "line " << seen.size();
        // Between head and tail lie the writer, the line number and the padding, separated by
        // spaces; the stream reads them back in that order.
        std::istringstream input(line.substr(head.size(), line.size() - head.size() - tail.size()));
        int writer = -1, number = -1;
        std::string rest;
        input >> writer >> number >> rest;
        ASSERT_TRUE(writer >= 0 && writer < writers) << "line " << seen.size();
        EXPECT_EQ(rest, padding(writer)) << "line " << seen.size() << " is cut or mixed";
        // A pair seen twice means a repeated line; the final count of 6 × 400 = 2400 shows none
        // was lost.
        EXPECT_TRUE(seen.emplace(writer, number).second) << writer << " " << number << " twice";
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(writers * linesEach));
}

TEST(BatchReportFile, AnUnwritableReportIsRefusedAtOpening)
{
    TemporaryFolder folder;
    BatchReportFile report;
    // The folder named missing does not exist, so open fails and the report stays closed.
    EXPECT_FALSE(report.open(folder.path() + "/missing/report.jsonl"));
    EXPECT_FALSE(report.isOpen());
}

} // namespace
