// A pending file takes its name only when published, over whatever had it,
// and leaves nothing in its folder otherwise.
#include "base/pending_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class Folder {
public:
    Folder()
    {
        char pattern[] = "/tmp/ostrevan-pending-XXXXXX";
        // mkdtemp creates the folder and replaces the trailing X's of pattern in place with a
        // unique name.
        path_ = ::mkdtemp(pattern);
    }
    ~Folder() { fs::remove_all(path_); }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Only the file names directly inside the folder are listed, not full paths, so the result
    // compares against sets like { "song.wav" }.
    std::set<std::string> names() const
    {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(path_))
            found.insert(entry.path().filename().string());
        return found;
    }

private:
    std::string path_;
};

// The whole file is read as bytes, and a file that cannot be opened reads as empty.
std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The text is written through a duplicate of the pending file's descriptor, and only that copy is
// closed, so the pending file stays open. A failed ASSERT returns from this helper only, not from
// the test.
void writeThrough(PendingFile& file, const std::string& text)
{
    int descriptor = file.duplicate();
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(::write(descriptor, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(descriptor);
}

TEST(PendingFile, TakesItsNameOnlyWhenPublished)
{
    struct Case {
        const char* name;
        bool targetExists;
        bool publish;
        std::set<std::string> after;
        const char* target; // its contents after
    } cases[] = {
        { "a new name", false, true, { "song.wav" }, "new" },
        { "over an old file", true, true, { "song.wav" }, "new" },
        { "dropped, no old file", false, false, {}, nullptr },
        { "dropped, the old file kept", true, false, { "song.wav" }, "old" },
    };
    for (const Case& c : cases) {
        Folder folder;
        const std::string target = folder.file("song.wav");
        if (c.targetExists)
            std::ofstream(target) << "old";
        {
            PendingFile file(folder.path(), std::string());
            ASSERT_TRUE(file.valid()) << c.name;
            writeThrough(file, "new");
            // While pending, the file adds no entry to the folder, yet path() still opens its
            // contents, as the next check shows.
            EXPECT_EQ(folder.names().size(), c.targetExists ? 1u : 0u) << c.name << ": nothing named while pending";
            EXPECT_EQ(contents(file.path()), "new") << c.name << ": the pending file opens by its path";
            if (c.publish) {
                std::string keptAt;
                // keptAt stays empty on success. It is filled only when publishing fails and the
                // contents are kept elsewhere.
                EXPECT_TRUE(file.publish(target, &keptAt)) << c.name;
                EXPECT_TRUE(keptAt.empty());
            }
        }
        // Destroying the PendingFile unpublished leaves no entry of its own, and an old target
        // stays with its old contents.
        EXPECT_EQ(folder.names(), c.after) << c.name;
        if (c.target)
            EXPECT_EQ(contents(target), c.target) << c.name;
    }
}

// A name that cannot be taken (a folder stands there) keeps the contents
// under a name of the file's own, which the caller is told.
TEST(PendingFile, AFailedPublishKeepsTheContentsUnderANameItGives)
{
    Folder folder;
    const std::string target = folder.file("taken");
    // A folder at the target name is what makes publish fail here.
    fs::create_directory(target);
    std::string keptAt;
    {
        PendingFile file(folder.path(), std::string());
        writeThrough(file, "contents");
        EXPECT_FALSE(file.publish(target, &keptAt));
    }
    ASSERT_FALSE(keptAt.empty());
    EXPECT_EQ(contents(keptAt), "contents");
    // The folder then holds exactly the blocking folder and the kept file, so the kept name lies
    // in the same folder.
    EXPECT_EQ(folder.names(), (std::set<std::string> { "taken", fs::path(keptAt).filename().string() }));
}

} // namespace
