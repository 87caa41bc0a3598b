/*
 * Tests SettingsWriter and SettingsReader, a byte stream of raw fields and NUL-terminated strings
 * that is saved to or loaded from one binary value of a settings key. The writer tests check the
 * appended bytes, the rejected arguments and how capacity grows. The reader tests check how
 * strings are cut to a buffer and what a failed read consumes. Two fixture tests compare stored
 * bytes with Python's struct packing.
 */
#include "config/settings_key.h"
#include "config/settings_stream.h"
#include "config_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using SettingsStreamTest = ConfigTest;

const std::string product = "Software\\Ostrevan\\Ostrevan";

// writeString(nullptr) writes a lone terminator like an empty string. writeData refuses null data
// or a negative count and leaves the size unchanged. The stream ends as "\0", "\0", then "ab\0".
TEST(SettingsStream, WritingAppendsExactlyWhatWasGiven)
{
    SettingsWriter stream;
    EXPECT_TRUE(stream.writeString(""));
    EXPECT_EQ(stream.size(), 1);
    EXPECT_EQ(stream.data()[0], 0);
    EXPECT_FALSE(stream.writeData(nullptr, 4));
    EXPECT_FALSE(stream.writeData("abc", -1));
    EXPECT_EQ(stream.size(), 1);
    EXPECT_TRUE(stream.writeString(nullptr));
    EXPECT_EQ(stream.size(), 2);
    EXPECT_TRUE(stream.writeString("ab"));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.data()), stream.size()), std::string("\0\0ab\0", 5));
}

struct GrowthRow {
    int count;
    int capacityAfter;
};

// Traced from an empty stream. 30 bytes reach capacity 0, giving 0+30+128=158. Then 130 and 157
// stay below 158. One more byte reaches 158, giving 158+1+128=287. 500 bytes reach 658, giving
// 287+500+128=915.
TEST(SettingsStream, GrowsByTheRecordPlusAMargin)
{
    // capacity + count + 128 whenever used + count reaches the capacity.
    const GrowthRow rows[] = { { 30, 158 }, { 100, 158 }, { 27, 158 }, { 1, 287 }, { 500, 915 } };
    SettingsWriter stream;
    unsigned char record[500] = {};
    int used = 0;
    for (const GrowthRow& row : rows) {
        ASSERT_TRUE(stream.writeData(record, row.count));
        used += row.count;
        EXPECT_EQ(stream.size(), used);
        EXPECT_EQ(stream.allocated(), row.capacityAfter) << "after " << used << " bytes";
    }
}

struct StringRow {
    const char* name;
    std::string block;
    int size;
    const char* expected;
    int remainingAfter;
};

// readString copies at most size-1 characters plus a terminator, yet always moves past the whole
// string and its terminator, so "tail" (4 bytes) remains. A string with no terminator runs to the
// end of the block and consumes it all.
TEST(SettingsStream, ReadStringTerminatesAndMovesPastTheString)
{
    const StringRow rows[] = {
        { "fits", std::string("hello\0tail", 10), 16, "hello", 4 },
        { "exactly fits", std::string("hello\0tail", 10), 6, "hello", 4 },
        { "one short", std::string("hello\0tail", 10), 5, "hell", 4 },
        { "cut", std::string("hello\0tail", 10), 3, "he", 4 },
        { "only the terminator fits", std::string("hello\0tail", 10), 1, "", 4 },
        { "empty string", std::string("\0tail", 5), 8, "", 4 },
        { "unterminated at the end", "abc", 8, "abc", 0 },
        { "unterminated and cut", "abcdef", 3, "ab", 0 },
    };
    for (const StringRow& row : rows) {
        SCOPED_TRACE(row.name);
        SettingsReader stream(row.block.data(), static_cast<int>(row.block.size()));
        char buffer[32];
        std::memset(buffer, 'X', sizeof buffer);
        ASSERT_TRUE(stream.readString(buffer, row.size));
        EXPECT_STREQ(buffer, row.expected);
        // The byte just past the given size must still hold the fill.
        EXPECT_EQ(buffer[row.size], 'X') << "wrote past the buffer";
        EXPECT_EQ(stream.left(), row.remainingAfter);
    }
}

// A 16-character name cut to "long" by a 5-byte buffer still lets the int32 and double after it
// read correctly. The last readString fails because nothing is left.
TEST(SettingsStream, ACutStringLeavesTheNextFieldsReadable)
{
    std::string block("long preset name\0", 17);
    int32_t version = 3;
    double gain = -6.5;
    block.append(reinterpret_cast<const char*>(&version), 4);
    block.append(reinterpret_cast<const char*>(&gain), 8);
    SettingsReader stream(block.data(), static_cast<int>(block.size()));
    char name[5];
    ASSERT_TRUE(stream.readString(name, sizeof name));
    EXPECT_STREQ(name, "long");
    int32_t readVersion = 0;
    double readGain = 0;
    ASSERT_TRUE(stream.readData(&readVersion, 4));
    ASSERT_TRUE(stream.readData(&readGain, 8));
    EXPECT_EQ(readVersion, 3);
    EXPECT_EQ(readGain, -6.5);
    EXPECT_FALSE(stream.readString(name, sizeof name));
}

// A read asking for more than remains fails and leaves the position alone: 8 of 6 fails, then 4
// succeed, then 4 of 2 fail, then 2 succeed. With 0 left, readString fails.
TEST(SettingsStream, AShortReadFailsAndConsumesNothing)
{
    const unsigned char block[6] = { 1, 2, 3, 4, 5, 6 };
    SettingsReader stream(block, 6);
    unsigned char record[8] = {};
    EXPECT_FALSE(stream.readData(record, 8));
    EXPECT_EQ(stream.left(), 6);
    ASSERT_TRUE(stream.readData(record, 4));
    EXPECT_EQ(record[3], 4);
    EXPECT_FALSE(stream.readData(record, 4));
    ASSERT_TRUE(stream.readData(record, 2));
    EXPECT_EQ(record[1], 6);
    EXPECT_FALSE(stream.readString(reinterpret_cast<char*>(record), 8));
}

// Fields are stored back to back with no padding: int32, double, the UTF-8 string with its NUL,
// then int16. The whole stream becomes one blob named "Default".
TEST_F(SettingsStreamTest, SavedBlocksAreTheRawLittleEndianBytes)
{
    SettingsWriter stream;
    int32_t version = 1;
    double gain = 0.5;
    int16_t mode = -2;
    ASSERT_TRUE(stream.writeData(&version, 4));
    ASSERT_TRUE(stream.writeData(&gain, 8));
    ASSERT_TRUE(stream.writeString("Эхо"));
    ASSERT_TRUE(stream.writeData(&mode, 2));
    stream.save(store(), "Presets\\Effect\\Ostrevan*\\Эхо", "Default");

    std::string script = std::string(pythonStoreHelpers) + R"py(
expected = struct.pack('<id', 1, 0.5) + 'Эхо'.encode() + b'\0' + struct.pack('<h', -2)
print(values(sys.argv[2]) == [('Default', 'blob', expected)])
)py";
    EXPECT_EQ(runPython(script, { databasePath(), product + "\\Presets\\Effect\\Ostrevan*\\Эхо" }), "True\n");
}

// Python stores the blob itself. The reader opens it as "default" in another case. A text value or
// an absent value makes the constructor throw.
TEST_F(SettingsStreamTest, ReadsABlockAnotherProgramWrote)
{
    store();
    std::string script = std::string(pythonStoreHelpers) + R"py(
put(sys.argv[2], 'Default', struct.pack('<i', 3) + b'hello\0world\0' + struct.pack('<d', 2.5))
put(sys.argv[2], 'Text', 'not a block')
con.commit()
)py";
    runPython(script, { databasePath(), product + "\\Presets\\File\\Ostrevan*\\PCM" });

    SettingsReader stream(store(), "Presets\\File\\Ostrevan*\\PCM", "default");
    int32_t count = 0;
    char first[16], second[16];
    double value = 0;
    ASSERT_TRUE(stream.readData(&count, 4));
    ASSERT_TRUE(stream.readString(first, sizeof first));
    ASSERT_TRUE(stream.readString(second, sizeof second));
    ASSERT_TRUE(stream.readData(&value, 8));
    EXPECT_EQ(count, 3);
    EXPECT_STREQ(first, "hello");
    EXPECT_STREQ(second, "world");
    EXPECT_EQ(value, 2.5);
    EXPECT_EQ(stream.left(), 0);

    EXPECT_THROW(SettingsReader(store(), "Presets\\File\\Ostrevan*\\PCM", "Text"), Obase::ConfigException);
    EXPECT_THROW(SettingsReader(store(), "Presets\\File\\Ostrevan*\\PCM", "Absent"), Obase::ConfigException);
}

} // namespace
