/*
 * Checks that each kind of CodecReader (a single region, a planar reader and a segmented VOC
 * reader) goes on returning the same 16 bytes when its file is renamed. The rename happens either
 * after opening and reading four bytes or before opening at all. The rename either succeeds or
 * fails because the target folder does not exist. A second reader of the same kind, over an
 * identical file, supplies the expected bytes. The bytes read before and after the rename are
 * joined and compared with them.
 */
#include "audiofile/codec.h"
#include "audiofile/planar.h"
#include "audiofile/voc.h"
#include "base/errors.h"
#include "support/temporary_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numeric>

namespace {

// Every reader is set up to cover the whole 16-byte file.
constexpr int fileBytes = 16;

using MakeReader = std::function<std::unique_ptr<CodecReader>(const std::string& path)>;

struct ReaderKind {
    const char* name;
    MakeReader make;
};

// Each factory is called twice per case: once for the reference file and once for the file that
// gets renamed.
const ReaderKind readerKinds[] = {
    { "Region", [](const std::string& path) { return std::make_unique<CodecFileReader>(path, 0, fileBytes); } },
    { "Planar", [](const std::string& path) { return std::make_unique<PlanarReader>(path, 0, fileBytes / 2, 1); } },
    { "Segments",
        [](const std::string& path) {
            return std::make_unique<VocReader>(path, std::vector<std::pair<int64_t, int64_t>> { { 0, 6 }, { 6, 10 } });
        } },
};

enum class Moment { WhileReading, BeforeOpening };
enum class Outcome { Renamed, TargetFolderMissing };

struct RenameCase {
    const char* name;
    Moment moment;
    Outcome outcome;
};

// The bytes run from 0 to 15, so a repeated, skipped or misplaced read shows up as a wrong value.
void writeCountingFile(const std::string& path)
{
    std::vector<char> bytes(fileBytes);
    std::iota(bytes.begin(), bytes.end(), 0);
    std::ofstream(path, std::ios::binary).write(bytes.data(), fileBytes);
}

// The vector is cut to the count read returns, so a short read shortens the result instead of
// leaving trailing zeros.
std::vector<uint8_t> readBytes(CodecReader& reader, int64_t bytes)
{
    std::vector<uint8_t> got(static_cast<size_t>(bytes));
    got.resize(static_cast<size_t>(reader.read(got.data(), bytes)));
    return got;
}

class ReaderRename : public testing::TestWithParam<std::tuple<ReaderKind, RenameCase>> { };

// Whatever happens to the name, the reader goes on reading the bytes it
// read before: a failed rename must not leave it closed.
TEST_P(ReaderRename, KeepsReadingTheSameFile)
{
    const auto& [kind, c] = GetParam();
    TemporaryFolder folder;
    const std::string oldPath = folder.path() + "/sound";
    const std::string referencePath = folder.path() + "/reference";
    // A target inside a folder that does not exist makes the rename fail.
    const std::string newPath
        = c.outcome == Outcome::Renamed ? folder.path() + "/renamed" : folder.path() + "/missing/renamed";
    writeCountingFile(oldPath);
    writeCountingFile(referencePath);
    // The expected bytes come from the same reader kind over an identical file, so they already
    // reflect how that kind orders what it reads.
    auto reference = kind.make(referencePath);
    reference->open();
    const std::vector<uint8_t> expected = readBytes(*reference, fileBytes);
    ASSERT_EQ(expected.size(), static_cast<size_t>(fileBytes));

    auto reader = kind.make(oldPath);
    std::vector<uint8_t> got;
    if (c.moment == Moment::WhileReading) {
        reader->open();
        // Four bytes are read before the rename, so the reader holds an open file and a position
        // across it.
        got = readBytes(*reader, 4);
    }
    if (c.outcome == Outcome::Renamed) {
        reader->rename(oldPath, newPath);
        EXPECT_TRUE(std::filesystem::exists(newPath));
        EXPECT_FALSE(std::filesystem::exists(oldPath));
    } else {
        try {
            reader->rename(oldPath, newPath);
            ADD_FAILURE() << "a rename into a missing folder succeeded";
        } catch (const Oerr::Exception& error) {
            // The failure is reported as DestinationLocked, and the file keeps its old name.
            EXPECT_EQ(error.code(), Oerr::DestinationLocked);
        }
        EXPECT_TRUE(std::filesystem::exists(oldPath));
    }
    if (c.moment == Moment::BeforeOpening)
        reader->open(); // by the name it has now
    // The rest brings the total to 16 bytes, which must equal the reference whatever happened to
    // the name.
    std::vector<uint8_t> rest = readBytes(*reader, fileBytes - static_cast<int64_t>(got.size()));
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_EQ(got, expected);
}

INSTANTIATE_TEST_SUITE_P(Readers, ReaderRename,
    testing::Combine(testing::ValuesIn(readerKinds),
        testing::Values(RenameCase { "WhileReading", Moment::WhileReading, Outcome::Renamed },
            RenameCase { "BeforeOpening", Moment::BeforeOpening, Outcome::Renamed },
            RenameCase { "FailingWhileReading", Moment::WhileReading, Outcome::TargetFolderMissing },
            RenameCase { "FailingBeforeOpening", Moment::BeforeOpening, Outcome::TargetFolderMissing })),
    [](const auto& info) { return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name; });

} // namespace
