/*
 * Tests the text forms of settings values: the parsers parseBool, parseHex, parseRect and
 * parsePoint, and the writers boolText, rectText, pointText and hexText. Rect and point parsing is
 * held to glibc sscanf on the same patterns. The written texts are held to Python's % formatting,
 * run through runPython.
 */
#include "config/value_text.h"
#include "config_fixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <sstream>

namespace {

struct BoolCase {
    const char* text;
    std::optional<bool> expected;
};

TEST(ValueText, BooleansReadAsTheSettingsOfOtherProgramsWriteThem)
{
    // "yes" in any case, with surrounding spaces, counts as true. So does any signed or unsigned
    // integer that is not zero, even one beyond 64 bits. Zero in any spelling is false. Anything
    // else, including empty text, a decimal, a lone sign or a 0x prefix, gives nullopt, so the
    // caller falls back.
    const BoolCase cases[] = {
        { "YES", true },
        { "Yes", true },
        { "yes", true },
        { "yEs", true },
        { " yes ", true },
        { "1", true },
        { "7", true },
        { "-3", true },
        { "+2", true },
        { "99999999999999999999", true },
        { "0", false },
        { "00", false },
        { "-0", false },
        { "", std::nullopt },
        { "no", std::nullopt },
        { "yes!", std::nullopt },
        { "ye", std::nullopt },
        { "1.5", std::nullopt },
        { "-", std::nullopt },
        { "0x1", std::nullopt },
    };
    for (const BoolCase& row : cases)
        EXPECT_EQ(parseBool(row.text), row.expected) << '"' << row.text << '"';
    EXPECT_EQ(boolText(true), "1");
    EXPECT_EQ(boolText(false), "0");
}

struct HexCase {
    const char* text;
    std::optional<unsigned> expected;
};

TEST(ValueText, HexadecimalTextReadsUpToEightDigits)
{
    // Leading spaces are skipped and at most eight hex digits are read. So "123456789" gives
    // 0x12345678, reading "00000010zz" stops at the z, and text with no digit gives nullopt.
    const HexCase cases[] = {
        { "0000FFFF", 65535u },
        { "ffffffff", 0xFFFFFFFFu },
        { "12", 0x12u },
        { "  0000001a", 0x1Au },
        { "123456789", 0x12345678u },
        { "00000010zz", 0x10u },
        { "", std::nullopt },
        { "xyz", std::nullopt },
        { "  ", std::nullopt },
    };
    for (const HexCase& row : cases)
        EXPECT_EQ(parseHex(row.text), row.expected) << '"' << row.text << '"';
}

// glibc's sscanf, the function these patterns come from, decides how many
// numbers a text holds; our reader must agree with it on every row.
TEST(ValueText, RectanglesAndPointsParseAsSscanfDoes)
{
    const char* texts[] = {
        "(1, 2)-(3, 4)",
        "(1,2)-(3,4)",
        "(-10, -20)-(+30, 40)",
        "(1, 2)-(3, 4) and more",
        "(1,   2)-(3,\t4)",
        "(1, 2)",
        "(1, 2)-(3)",
        "(1, 2)-(3, x)",
        "( 1 , 2 )-( 3 , 4 )",
        " (1, 2)-(3, 4)",
        "",
        "garbage",
        "(1; 2)-(3; 4)",
        "(1, 2)(3, 4)",
        "(5, 6",
        "(5,",
        "(-, 1)",
        "(2147483647, -2147483648)-(0, 0)",
    };
    for (const char* text : texts) {
        int l = 0, t = 0, r = 0, b = 0;
        // The sscanf count is the reference. A rect holds only if all four numbers are found, a
        // point only if both are. A space in the pattern matches any run of whitespace or none,
        // and the leading '(' must match the first character exactly.
        int found = std::sscanf(text, "(%d, %d)-(%d, %d)", &l, &t, &r, &b);
        auto rect = parseRect(text);
        if (found == 4) {
            ASSERT_TRUE(rect.has_value()) << text;
            EXPECT_EQ(*rect, (ConfigRect { l, t, r, b })) << text;
        } else {
            EXPECT_FALSE(rect.has_value()) << text;
        }
        int x = 0, y = 0;
        found = std::sscanf(text, "(%d, %d)", &x, &y);
        auto point = parsePoint(text);
        if (found == 2) {
            ASSERT_TRUE(point.has_value()) << text;
            EXPECT_EQ(*point, (ConfigPoint { x, y })) << text;
        } else {
            EXPECT_FALSE(point.has_value()) << text;
        }
    }
}

TEST(ValueText, NumbersTooLargeForAnIntegerDoNotParse)
{
    // Out-of-range numbers are kept out of the sscanf comparison. Here values one past the int32
    // limits must fail.
    EXPECT_FALSE(parseRect("(2147483648, 0)-(0, 0)").has_value());
    EXPECT_FALSE(parsePoint("(0, -2147483649)").has_value());
}

// Python's % formatting is the reference for the texts we write.
TEST(ValueText, WrittenTextsMatchPrintfPatterns)
{
    // Includes INT_MAX, INT_MIN and 0xFFFFFFFF to exercise sign and width in the written texts.
    const ConfigRect rects[] = { { 1, 2, 3, 4 }, { -5, 0, INT_MAX, INT_MIN }, { 0, 0, 0, 0 } };
    const unsigned hexes[] = { 0u, 255u, 0xDEADBEEFu, 0xFFFFFFFFu };
    std::ostringstream ours, arguments;
    for (const ConfigRect& rect : rects) {
        ours << rectText(rect) << '\n' << pointText({ rect.left, rect.top }) << '\n';
        // All numbers go to Python as one space-separated argument. The first twelve are three
        // rects, and the rest are hex values.
        arguments << rect.left << ' ' << rect.top << ' ' << rect.right << ' ' << rect.bottom << ' ';
    }
    for (unsigned value : hexes) {
        ours << hexText(value) << '\n';
        arguments << value << ' ';
    }
    std::string script = R"py(
import sys
n = [int(v) for v in sys.argv[1].split()]
for i in range(3):
    l, t, r, b = n[4 * i:4 * i + 4]
    print("(%d, %d)-(%d, %d)" % (l, t, r, b))
    print("(%d, %d)" % (l, t))
for v in n[12:]:
    print("%08X" % v)
)py";
    EXPECT_EQ(ours.str(), runPython(script, { arguments.str() }));
}

} // namespace
