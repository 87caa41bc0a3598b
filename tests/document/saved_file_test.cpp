// What a saved file looks like from outside: its permissions and group,
// and its channels when the chosen format has fewer than the sound.
#include "audiofile/test_support.h"
#include "audiofile/wave.h"
#include "base/sample_scale.h"
#include "document/sound_document.h"
#include "support/ramp_document.h"
#include "support/required_tools.h"
#include "support/temporary_store_folder.h"
#include "support/test_engine.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

Referencer<Oap::Format> waveEntry(int index)
{
    Referencer<Oap::AudioFile> type(Wave::create());
    Referencer<Oap::FormatList> formats(type->Formats());
    Referencer<Oap::Format> format(formats->Get(index)->Clone());
    format->moduleName = "Ostrevan*";
    return format;
}

struct stat statusOf(const std::string& path)
{
    struct stat status { };
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status;
}

// A group other than the process's own that this user may give a file, if
// there is one.
std::optional<gid_t> anotherGroup()
{
    std::vector<gid_t> groups(static_cast<size_t>(std::max(::getgroups(0, nullptr), 0)));
    int count = ::getgroups(static_cast<int>(groups.size()), groups.data());
    for (int i = 0; i < count; ++i)
        if (groups[static_cast<size_t>(i)] != ::getegid())
            return groups[static_cast<size_t>(i)];
    if (::geteuid() == 0)
        return static_cast<gid_t>(::getegid() + 4242);
    return std::nullopt;
}

} // namespace

// A save writes a private temporary file and renames it over the target;
// the result has the replaced file's permissions, or a new file's under the
// umask, never the temporary file's 0600.
TEST(SavedFile, TakesTheReplacedFilesPermissionsOrTheUmasks)
{
    TestDocuments documents;
    TemporaryStoreFolder folder { documents.storage() };
    auto document = rampDocument(documents, 1000, 8000);
    Referencer<Oap::Format> format = waveEntry(2); // 16-bit stereo
    struct Case {
        const char* name;
        mode_t umask;
        int existing; // the replaced file's mode, -1 for a new name
        mode_t expected;
    } cases[] = {
        { "over0644", 022, 0644, 0644 },
        { "over0640", 022, 0640, 0640 },
        { "over0600", 022, 0600, 0600 },
        { "over0664", 022, 0664, 0664 },
        { "new", 022, -1, 0644 },
        { "newUnderMask027", 027, -1, 0640 },
        { "newUnderMask002", 002, -1, 0664 },
    };
    for (const Case& c : cases) {
        std::string path = folder.path() + "/" + c.name + ".wav";
        if (c.existing >= 0) {
            writeBytes(path, { 'o', 'l', 'd' });
            ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(c.existing)), 0);
        }
        mode_t previous = ::umask(c.umask);
        int code = document->saveAs(path, *format, false);
        ::umask(previous);
        ASSERT_EQ(code, 0) << c.name;
        struct stat status = statusOf(path);
        EXPECT_EQ(status.st_mode & 07777, c.expected) << c.name;
        EXPECT_TRUE(S_ISREG(status.st_mode)) << c.name;
        EXPECT_EQ(status.st_size, 44 + 4000) << c.name;
    }
    EXPECT_EQ(folder.filesStartingWith("ovt").size(), 0u);
}

TEST(SavedFile, KeepsTheReplacedFilesGroup)
{
    std::optional<gid_t> group = anotherGroup();
    if (!group)
        GTEST_SKIP() << "this user belongs to no other group";
    TestDocuments documents;
    TemporaryStoreFolder folder { documents.storage() };
    auto document = rampDocument(documents, 100, 8000);
    std::string path = folder.path() + "/grouped.wav";
    writeBytes(path, { 'o', 'l', 'd' });
    ASSERT_EQ(::chown(path.c_str(), static_cast<uid_t>(-1), *group), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    Referencer<Oap::Format> format = waveEntry(2);
    ASSERT_EQ(document->saveAs(path, *format, false), 0);
    struct stat status = statusOf(path);
    EXPECT_EQ(status.st_gid, *group);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

// Mono entries of the format list save a stereo sound as the mix of its
// channels, (left + right) / 2, read back with Python's wave module.
TEST(SavedFile, AMonoFormatSavesTheMixOfTheChannels)
{
    SKIP_WITHOUT(requirePythonModule("wave"));
    TestDocuments documents;
    TemporaryStoreFolder folder { documents.storage() };
    const int frames = 500;
    auto document = rampDocument(documents, frames, 8000, 0.5f);
    std::vector<float> stereo = samplesOf(*document);
    struct Case {
        int entry;
        int width;
        std::function<long(float)> encode;
    } cases[] = {
        { 1, 1, [](float x) { return SampleScale::toUnsigned8(x); } },
        { 3, 2, [](float x) { return SampleScale::toSigned16(x); } },
    };
    for (const Case& c : cases) {
        std::string path = folder.path() + "/mono" + std::to_string(c.entry) + ".wav";
        Referencer<Oap::Format> format = waveEntry(c.entry);
        ASSERT_EQ(format->Channels(), 1);
        ASSERT_EQ(document->saveAs(path, *format, false), 0) << c.entry;
        std::string read = runText(std::string(python) + " -c \"import wave; w = wave.open('" + path
            + "'); b = w.readframes(w.getnframes()); s = w.getsampwidth(); "
              "print(w.getnchannels(), s, w.getframerate(), w.getnframes()); "
              "print(*[int.from_bytes(b[i:i + s], 'little', signed=s > 1) for i in range(0, len(b), s)])\"");
        std::istringstream lines(read);
        int channels = 0, width = 0, rate = 0, count = 0;
        lines >> channels >> width >> rate >> count;
        EXPECT_EQ(channels, 1) << c.entry;
        EXPECT_EQ(width, c.width) << c.entry;
        EXPECT_EQ(rate, 8000) << c.entry;
        ASSERT_EQ(count, frames) << c.entry;
        for (int i = 0; i < frames; ++i) {
            long value = 0;
            lines >> value;
            float mix = (stereo[2 * i] + stereo[2 * i + 1]) * 0.5f;
            ASSERT_EQ(value, c.encode(mix)) << "entry " << c.entry << " frame " << i;
        }
    }
}
