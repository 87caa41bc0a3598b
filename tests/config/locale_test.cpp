/*
 * Checks that the values the store keeps as text, and the dump of them, stay the same when the
 * process runs under a locale with a comma decimal point and grouped thousands. SetUp builds that
 * locale with localedef in a temporary folder, points LOCPATH at it and sets both the C and the
 * C++ global locale. TearDown puts the classic locale back before it removes the folder.
 */
#include "config/settings_key.h"
#include "config_fixture.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <locale>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Runs the store under a Russian desktop locale, whose decimal point is ","
// and whose thousands are grouped, built for the test with localedef.
class RussianLocaleTest : public ConfigTest {
protected:
    void SetUp() override
    {
        ConfigTest::SetUp();
        // mkdtemp replaces the X's in place, so pattern then holds the path of the folder it made.
        char pattern[] = "/tmp/ostrevan-locale-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        localeFolder_ = pattern;
        ProgramResult made
            = runProgram({ "/usr/bin/localedef", "-i", "ru_RU", "-f", "UTF-8", localeFolder_ + "/ru_RU.UTF-8" });
        ASSERT_EQ(made.exitStatus, 0) << made.errors;
        // LOCPATH must be set before setlocale, so that the C library finds the locale built in
        // that folder.
        setenv("LOCPATH", localeFolder_.c_str(), 1);
        setenv("LC_ALL", "ru_RU.UTF-8", 1);
        ASSERT_NE(std::setlocale(LC_ALL, ""), nullptr);
        {
#if defined(__SANITIZE_ADDRESS__)
            // The C library never frees the locale path list it builds for
            // the C++ locale when LOCPATH is set; that is not ours to find.
            __lsan::ScopedDisabler keepLocaleData;
#endif
            std::locale::global(std::locale(""));
        }
        // Confirms the locale took effect, so the test can't pass just because the classic locale
        // stayed in force.
        ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    }

    void TearDown() override
    {
        std::locale::global(std::locale::classic());
        std::setlocale(LC_ALL, "C");
        unsetenv("LC_ALL");
        unsetenv("LOCPATH");
        std::error_code ignored;
        std::filesystem::remove_all(localeFolder_, ignored);
        ConfigTest::TearDown();
    }

private:
    std::string localeFolder_;
};

TEST_F(RussianLocaleTest, TextsAreTheSameAsOnAnEnglishDesktop)
{
    {
        SettingsKey key(store(), "Options");
        // The large and negative numbers would show any grouping separator or locale-specific
        // digits in the stored text.
        key.writeRect("Window", { -1, 2000000, 1280, 1024 });
        key.writePoint("Place", { 1500, -2500 });
        key.writeHex("Colour", 0xABCDEF);
        key.writeReal("Gain", 0.5);
        key.writeText("Ratio", "0.5");
        EXPECT_EQ(key.readRect("Window", {}), (ConfigRect { -1, 2000000, 1280, 1024 }));
        EXPECT_EQ(key.readPoint("Place", {}), (ConfigPoint { 1500, -2500 }));
        EXPECT_EQ(key.readHex("Colour", 0), 0xABCDEFu);
        EXPECT_EQ(key.readReal("Gain", 0), 0.5);
    }
    ProgramResult result = runProgram({ OSTREVAN_CLI, "config", "dump", "Options" });
    EXPECT_EQ(result.exitStatus, 0) << result.errors;
    // Rects and points are stored as plain text without grouping, and the hex value as eight
    // upper-case digits. The real is stored as eight raw bytes, so no decimal comma can enter it,
    // and the text "0.5" is kept as written.
    EXPECT_EQ(result.output,
        "[Software\\Ostrevan\\Ostrevan\\Options]\n"
        "\"Window\"=\"(-1, 2000000)-(1280, 1024)\"\n"
        "\"Place\"=\"(1500, -2500)\"\n"
        "\"Colour\"=\"00ABCDEF\"\n"
        "\"Gain\"=hex:00,00,00,00,00,00,e0,3f\n"
        "\"Ratio\"=\"0.5\"\n"
        "\n");
}

} // namespace
