/*
 * Tests File, a wrapper around one descriptor. A failing read, write or seek returns -1 until
 * raiseErrors(true) makes it throw an Oerr code, which codeOf reads back. Reads at an offset come
 * back short only at the end of the file. openForReading opens regular files, or links to them,
 * without blocking and with no O_NONBLOCK left on the descriptor; any other kind of file is
 * refused with errno set.
 */
#include "base/errors.h"
#include "base/file.h"
#include "support/error_code.h"
#include "support/temporary_folder.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

TEST(File, FailuresAreResultsUntilAskedToRaise)
{
    // A default File holds no descriptor, so every call fails, and without raiseErrors each
    // failure is reported as -1.
    File closed;
    char byte = 0;
    EXPECT_EQ(closed.read(&byte, 1), -1);
    EXPECT_EQ(closed.write(&byte, 1), -1);
    EXPECT_EQ(closed.seek(0), -1);
}

TEST(File, RaisesReadWriteAndSeekCodes)
{
    TemporaryFolder folder;
    std::string path = folder.path() + "/data.bin";
    {
        File file;
        ASSERT_TRUE(file.create(path));
    }
    File readOnly;
    ASSERT_TRUE(readOnly.openForReading(path));
    readOnly.raiseErrors(true);
    char byte = 1;
    // A descriptor opened only for reading refuses writes, so both write and writeAt raise
    // CannotWrite. A negative position raises CannotSeek for seek and readAt alike.
    EXPECT_EQ(codeOf([&] { readOnly.write(&byte, 1); }), Oerr::CannotWrite);
    EXPECT_EQ(codeOf([&] { readOnly.writeAt(&byte, 1, 0); }), Oerr::CannotWrite);
    EXPECT_EQ(codeOf([&] { readOnly.seek(-5); }), Oerr::CannotSeek);
    EXPECT_EQ(codeOf([&] { readOnly.readAt(&byte, 1, -1); }), Oerr::CannotSeek);

    // A folder's descriptor fails every read (openForReading refuses folders).
    File directory;
    // adopt takes a descriptor opened directly with open(), which gets past openForReading's
    // refusal of folders.
    directory.adopt(::open(folder.path().c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(directory.isOpen());
    directory.raiseErrors(true);
    EXPECT_EQ(codeOf([&] { directory.read(&byte, 1); }), Oerr::CannotRead);
}

TEST(File, ReadsShortOnlyAtTheEnd)
{
    TemporaryFolder folder;
    File file;
    ASSERT_TRUE(file.create(folder.path() + "/short.bin"));
    file.raiseErrors(true);
    ASSERT_EQ(file.write("abcdef", 6), 6);
    std::array<char, 16> buffer{};
    // Reading 16 bytes from offset 2 of the 6-byte file gives the 4 bytes "cdef". At offset 6, the
    // end, it gives 0 rather than an error.
    EXPECT_EQ(file.readAt(buffer.data(), 16, 2), 4);
    EXPECT_EQ(std::memcmp(buffer.data(), "cdef", 4), 0);
    EXPECT_EQ(file.readAt(buffer.data(), 16, 6), 0);
    // seek returns the new position. A seek of 1 from the start gives 1, and a seek of -1 from the
    // end of 6 bytes gives 5.
    EXPECT_EQ(file.seek(1, File::Origin::Start), 1);
    EXPECT_EQ(file.read(buffer.data(), 2), 2);
    EXPECT_EQ(std::memcmp(buffer.data(), "bc", 2), 0);
    EXPECT_EQ(file.seek(-1, File::Origin::End), 5);
    EXPECT_EQ(file.size(), 6);
}

// Opening for reading never waits: a FIFO without a writer would block
// open() for ever, so only regular files are opened, and the open file
// reads as blocking as any other.
TEST(File, OpensOnlyRegularFilesForReadingAndNeverWaits)
{
    TemporaryFolder folder;
    const std::string regular = folder.path() + "/regular.bin";
    {
        File file;
        ASSERT_TRUE(file.create(regular));
        ASSERT_EQ(file.write("abc", 3), 3);
    }
    const std::string fifo = folder.path() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string linked = folder.path() + "/linked";
    ASSERT_EQ(::symlink(regular.c_str(), linked.c_str()), 0);
    const struct {
        const char* name;
        std::string path;
        int refusal; // 0 when the file opens
    } rows[] = {
        { "a regular file", regular, 0 },
        { "a link to a regular file", linked, 0 },
        { "a FIFO without a writer", fifo, ENXIO },
        { "a folder", folder.path(), EISDIR },
        { "a character device", "/dev/null", ENXIO },
        { "a missing file", folder.path() + "/missing", ENOENT },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        File file;
        // errno is cleared first, so a refusal is shown to set it to the row's own value.
        errno = 0;
        bool opened = file.openForReading(row.path);
        EXPECT_EQ(opened, row.refusal == 0);
        if (!opened) {
            EXPECT_EQ(errno, row.refusal);
            EXPECT_FALSE(file.isOpen());
            continue;
        }
        EXPECT_EQ(::fcntl(file.descriptor(), F_GETFL) & O_NONBLOCK, 0);
        char bytes[3] = {};
        EXPECT_EQ(file.read(bytes, 3), 3);
    }
}
