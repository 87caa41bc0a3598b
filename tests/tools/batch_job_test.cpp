#include "tools/batch_job.h"
#include "support/temporary_folder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

TEST(BatchJob, OutputNamesDeriveFromTheSourceFileName)
{
    struct Case {
        const char* name;
        bool commonFolder;
        const char* folder;
        bool convertAll;
        const char* extension;
        const char* source;
        const char* output;
    } cases[] = {
        {"beside the source", false, "", false, "", "/a/b/song.wav", "/a/b/song.wav"},
        {"into a folder", true, "/out", false, "", "/a/b/song.wav", "/out/song.wav"},
        {"into a folder with its separator", true, "/out/", false, "", "/a/song.wav", "/out/song.wav"},
        {"converted", false, "", true, "aif", "/a/song.wav", "/a/song.aif"},
        {"converted, the last extension only", true, "/out", true, "aif", "/a/song.live.mp3", "/out/song.live.aif"},
        {"converted without an extension", false, "", true, "aif", "/a.b/song", "/a.b/song.aif"},
    };
    for (const Case& c : cases) {
        BatchRequest request;
        request.settings.commonFolder = c.commonFolder;
        request.settings.folder = c.folder;
        request.settings.convertAll = c.convertAll;
        request.extension = c.extension;
        EXPECT_EQ(BatchJob(request).outputName(c.source), c.output) << c.name;
    }
}

TEST(BatchJob, EntriesExpandToFilesOnceInEntryOrder)
{
    TemporaryFolder folder;
    const std::string base = folder.path() + "/";
    for (const char* name : {"b.wav", "a.wav", "c.mp3"})
        std::ofstream(base + name) << "x";
    std::filesystem::create_directory(base + "sub.wav");
    std::vector<std::string> files
        = BatchJob::expand({base + "c.mp3", base + "*.wav", base + "a.wav", base + "gone.wav", base + "*.ogg"});
    EXPECT_EQ(files, (std::vector<std::string>{base + "c.mp3", base + "a.wav", base + "b.wav"}));
}

} // namespace
