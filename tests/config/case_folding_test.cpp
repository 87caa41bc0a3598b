#include "config/case_folding.h"
#include "config_fixture.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Python's str.casefold() follows the Unicode folding tables; where it folds
// one code point into one, that is the simple folding our table claims for
// Basic Latin, Latin-1, Latin Extended-A, Greek and Cyrillic.
TEST(CaseFolding, AgreesWithUnicodeSimpleFoldingOnTheCoveredScripts)
{
    std::string script = R"py(
ranges = [(0x0000, 0x0180), (0x0370, 0x0530)]
for first, last in ranges:
    for c in range(first, last):
        if 0xD800 <= c <= 0xDFFF:
            continue
        folded = chr(c).casefold()
        print(c, ord(folded) if len(folded) == 1 else c)
)py";
    std::istringstream reference(runPython(script, {}));
    int compared = 0;
    for (unsigned codePoint, expected; reference >> codePoint >> expected; ++compared)
        EXPECT_EQ(static_cast<unsigned>(foldCodePoint(codePoint)), expected) << std::hex << "U+" << codePoint;
    EXPECT_EQ(compared, 0x180 + 0x1C0);
    // The micro sign sits in Latin-1 but folds into Greek.
    EXPECT_EQ(static_cast<unsigned>(foldCodePoint(0x00B5)), 0x03BCu);
}

struct NameCase {
    const char* first;
    const char* second;
    bool same;
};

TEST(CaseFolding, NamesCompareIgnoringCase)
{
    const NameCase cases[] = {
        { "Software\\Ostrevan", "software\\OSTREVAN", true },
        { "Сужение/Расширение", "СУЖЕНИЕ/расширение", true },
        { "Ёлка", "ёЛКА", true },
        { "ΟΔΟΣ", "οδος", true },
        { "οδοσ", "οδος", true },
        { "Ÿ", "ÿ", true },
        { "Straße", "STRASSE", false },
        { "a/b", "a\\b", false },
        { "Ostrevan*", "Ostrevan", false },
        { "\xFF\xFEinvalid", "\xFF\xFEINVALID", true },
        { "\xC3", "\xE3", false },
    };
    for (const NameCase& row : cases)
        EXPECT_EQ(foldName(row.first) == foldName(row.second), row.same) << row.first << " / " << row.second;
}

} // namespace
