// The command-line program follows the start-up options the editor stored.
#include "config/settings_key.h"
#include "config_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

using StoredStartupOptions = ConfigTest;

long lineCount(const std::string& text)
{
    return std::count(text.begin(), text.end(), '\n');
}

// Plain PCM of 8, 16, 24 and 32 bits, float of 32 and 64, mu-law and A-law,
// each stereo and mono.
constexpr long plainWaveFormats = 16;

TEST_F(StoredStartupOptions, CompressedWaveFormatsAreListedUnlessKeptOut)
{
    ProgramResult nothingStored = runProgram({ OSTREVAN_CLI, "formats", "Wave" });
    EXPECT_EQ(nothingStored.exitStatus, 0) << nothingStored.errors;
    EXPECT_GT(lineCount(nothingStored.output), plainWaveFormats) << "FFmpeg's codecs are offered";
    EXPECT_TRUE(std::filesystem::is_empty(configHome())) << "listing formats creates no store";

    struct Row {
        int startupOptions;
        bool compressed;
    };
    // 0x8: three-dimensional visuals off (the default); 0x10: no compression service.
    for (Row row : { Row { 0x8, true }, Row { 0x18, false }, Row { 0x1FF, false }, Row { 0x1EF, true } }) {
        SettingsKey(store(), "Options").writeInteger("StartupOptions", row.startupOptions);
        ProgramResult listed = runProgram({ OSTREVAN_CLI, "formats", "Wave" });
        EXPECT_EQ(listed.exitStatus, 0) << listed.errors;
        if (row.compressed)
            EXPECT_EQ(listed.output, nothingStored.output) << row.startupOptions;
        else
            EXPECT_EQ(lineCount(listed.output), plainWaveFormats) << row.startupOptions;
    }
}

} // namespace
