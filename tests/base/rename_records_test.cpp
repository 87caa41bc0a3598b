// What the next start does with the renames a killed save recorded: it
// renames only a whole file that our save linked beside its target, and
// removes every other file it recorded; nothing else is touched.
#include "base/rename_records.h"
#include "support/temporary_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string contents(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(RenameRecords, TheNextStartFinishesOnlyWholeFilesOfOurOwn)
{
    const struct {
        const char* name;
        const char* linkedName; // beside the target
        bool linkedElsewhere; // in another folder than the target
        bool withTarget;
        int sizeDifference; // recorded size less the file's
        bool renamed; // else: the target keeps "old"
        bool linkedStays;
    } rows[] = {
        { "a whole file is renamed over the target", "ovtAbc123.tmp", false, true, 0, true, false },
        { "a file of another size is removed", "ovtAbc123.tmp", false, true, 1, false, false },
        { "a file with no target is removed", "ovtAbc123.tmp", false, false, 0, false, false },
        { "a name our saves never link is left alone", "song.wav", false, true, 0, false, true },
        { "a file in another folder is left alone", "ovtAbc123.tmp", true, true, 0, false, true },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TemporaryFolder workspace, files, elsewhere;
        const std::string target = files.path() + "/target.wav";
        std::ofstream(target) << "old";
        const std::string linked = (row.linkedElsewhere ? elsewhere.path() : files.path()) + "/" + row.linkedName;
        std::ofstream(linked) << "new content";
        {
            RenameRecord record(workspace.path());
            ASSERT_TRUE(record.write(linked, row.withTarget ? target : std::string(),
                static_cast<int64_t>(fs::file_size(linked)) + row.sizeDifference));
            // A killed program never removes its record: copy it aside and
            // put it back after the record goes.
            fs::copy(workspace.path() + "/renames", workspace.path() + "/kept");
        }
        fs::remove_all(workspace.path() + "/renames");
        fs::rename(workspace.path() + "/kept", workspace.path() + "/renames");

        finishRecordedRenames(workspace.path());
        EXPECT_EQ(contents(target), row.renamed ? "new content" : "old");
        EXPECT_EQ(fs::exists(linked), row.linkedStays);
        EXPECT_TRUE(fs::is_empty(workspace.path() + "/renames")) << "the records are gone";
    }
}

TEST(RenameRecords, NothingIsRecordedWithoutAWorkspace)
{
    RenameRecord record{ std::string() };
    EXPECT_TRUE(record.write("/tmp/ovtX.tmp", "/tmp/x.wav", 1));
}

} // namespace
