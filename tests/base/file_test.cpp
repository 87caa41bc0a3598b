#include "base/errors.h"
#include "base/file.h"
#include "support/error_code.h"
#include "support/temporary_folder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

TEST(File, FailuresAreResultsUntilAskedToRaise)
{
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
    EXPECT_EQ(codeOf([&] { readOnly.write(&byte, 1); }), Oerr::CannotWrite);
    EXPECT_EQ(codeOf([&] { readOnly.writeAt(&byte, 1, 0); }), Oerr::CannotWrite);
    EXPECT_EQ(codeOf([&] { readOnly.seek(-5); }), Oerr::CannotSeek);
    EXPECT_EQ(codeOf([&] { readOnly.readAt(&byte, 1, -1); }), Oerr::CannotSeek);

    File directory;
    ASSERT_TRUE(directory.openForReading(folder.path()));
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
    EXPECT_EQ(file.readAt(buffer.data(), 16, 2), 4);
    EXPECT_EQ(std::memcmp(buffer.data(), "cdef", 4), 0);
    EXPECT_EQ(file.readAt(buffer.data(), 16, 6), 0);
    EXPECT_EQ(file.seek(1, File::Origin::Start), 1);
    EXPECT_EQ(file.read(buffer.data(), 2), 2);
    EXPECT_EQ(std::memcmp(buffer.data(), "bc", 2), 0);
    EXPECT_EQ(file.seek(-1, File::Origin::End), 5);
    EXPECT_EQ(file.size(), 6);
}
