/*
 * Checks how control settings move between the store and a ControlSettings value. It covers the
 * defaults on an empty store, a full round trip through saveControlSettings and
 * loadControlSettings, the value names another program sees under the control key, stored values
 * that are out of range and are refused or clamped, and usableLocation's test of a saved window
 * rectangle against a desktop. Each fixture test starts from a fresh store of its own, so a load
 * sees only what that test wrote.
 */
#include "config/control_settings.h"
#include "config/settings_key.h"
#include "config_fixture.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace {

using ControlSettingsTest = ConfigTest;

TEST_F(ControlSettingsTest, DefaultsWithNothingStored)
{
    // Nothing has been written yet, so every field checked here comes from the loader's fallbacks.
    // Green and yellow differ in loop, which shows each region keeps its own defaults.
    const ControlSettings s = loadControlSettings(store());
    EXPECT_EQ(s.green.rangeMode, 1);
    EXPECT_FALSE(s.green.loop);
    EXPECT_TRUE(s.yellow.loop);
    EXPECT_EQ(s.yellow.loopCount, 10);
    EXPECT_DOUBLE_EQ(s.fastSpeed, 2.0);
    EXPECT_DOUBLE_EQ(s.latency, 0.7);
    EXPECT_TRUE(s.recordSetFinish && s.recordShowSettings);
    EXPECT_EQ(s.recordTime, 43200);
    EXPECT_EQ(s.recordTimeStampFormat, "%d %b %y, %H:%M:%S");
    EXPECT_EQ(s.volume, 100);
    EXPECT_EQ(s.visualFftWindow, 3);
    EXPECT_EQ(s.visualFrameRate, 60);
    EXPECT_FALSE(s.quickVisuals) << "all visuals";
    EXPECT_FALSE(s.location);
}

// What another program reading the store sees: the values under "Control"
// by their names.
std::set<std::string> storedNames(const std::string& database)
{
    // The helpers are prepended so that values() exists. sys.argv[2] is the full key path built
    // below, and each stored name is printed on a line of its own.
    std::string script = std::string(pythonStoreHelpers) + R"py(
for name, kind, data in values(sys.argv[2]):
    print(name)
)py";
    // The product key and controlKey are joined with a backslash, the separator the store's paths
    // use. runPython fails the test when the script fails, so an empty set can only mean the key
    // held no values.
    std::istringstream lines(runPython(script, { database, std::string(SettingsKey::productKey) + "\\" + controlKey }));
    std::set<std::string> names;
    for (std::string name; std::getline(lines, name);)
        names.insert(name);
    return names;
}

TEST_F(ControlSettingsTest, RoundTripKeepsTheValueNames)
{
    // Every field is set away from its default, so a field the saver skips or the loader drops
    // shows up as a mismatch below.
    ControlSettings s;
    s.green = { 4, true, 3 };
    // A loop count of 0 is stored and read back as it is, meaning endless, and is not replaced by
    // the default of 10.
    s.yellow = { 0, false, 0 };
    s.fastSpeed = 3.5;
    s.rewindSpeed = 0.25;
    s.playResolution = SampleResolution::Float32;
    s.recordResolution = SampleResolution::Pcm24;
    s.playbackDevice = "2. Null Output";
    s.recordDevice = "1. Default input";
    s.latency = 0.15;
    s.delayStart = true;
    s.recordMonitor = s.recordSafety = s.recordTimer = s.recordLevel = s.recordTimeStamp = true;
    s.recordSetFinish = s.recordShowSettings = false;
    s.recordMode = 2;
    s.recordTime = 86399;
    s.recordDay = 6;
    s.recordThreshold = 0.125;
    s.recordDuration = 42;
    s.recordPrebuffer = 0.5;
    s.recordTimeStampFormat = "%H:%M";
    s.volumeDevice = "default";
    s.volume = 35;
    s.balance = -100;
    s.visualFftWindow = 1;
    s.visualFrameRate = 200;
    // Two quick visuals are saved as a count plus one numbered name each, which is why the
    // expected set holds Visual Quick Count and Names 0 and 1.
    s.quickVisuals = std::vector<std::string> { "VU Meter", "Spectrum" };
    s.joystick = true;
    s.layout = ControlLayout::Vertical;
    s.location = ConfigRect { 10, 20, 300, 400 };
    saveControlSettings(store(), s);

    const ControlSettings back = loadControlSettings(store());
    EXPECT_EQ(back.green.rangeMode, 4);
    EXPECT_TRUE(back.green.loop);
    EXPECT_EQ(back.green.loopCount, 3);
    EXPECT_EQ(back.yellow.loopCount, 0) << "endless";
    EXPECT_DOUBLE_EQ(back.fastSpeed, 3.5);
    EXPECT_DOUBLE_EQ(back.rewindSpeed, 0.25);
    EXPECT_EQ(back.playResolution, SampleResolution::Float32);
    EXPECT_EQ(back.recordResolution, SampleResolution::Pcm24);
    EXPECT_EQ(back.playbackDevice, s.playbackDevice);
    EXPECT_EQ(back.recordDevice, s.recordDevice);
    EXPECT_DOUBLE_EQ(back.latency, 0.15);
    EXPECT_TRUE(back.delayStart && back.recordMonitor && back.recordSafety && back.recordTimer && back.recordLevel
        && back.recordTimeStamp && back.joystick);
    EXPECT_FALSE(back.recordSetFinish || back.recordShowSettings);
    EXPECT_EQ(back.recordMode, 2);
    EXPECT_EQ(back.recordTime, 86399);
    EXPECT_EQ(back.recordDay, 6);
    EXPECT_DOUBLE_EQ(back.recordThreshold, 0.125);
    EXPECT_DOUBLE_EQ(back.recordDuration, 42);
    EXPECT_DOUBLE_EQ(back.recordPrebuffer, 0.5);
    EXPECT_EQ(back.recordTimeStampFormat, "%H:%M");
    EXPECT_EQ(back.volumeDevice, "default");
    EXPECT_EQ(back.volume, 35);
    EXPECT_EQ(back.balance, -100);
    EXPECT_EQ(back.visualFftWindow, 1);
    EXPECT_EQ(back.visualFrameRate, 200);
    ASSERT_TRUE(back.quickVisuals);
    EXPECT_EQ(*back.quickVisuals, *s.quickVisuals);
    EXPECT_EQ(back.layout, ControlLayout::Vertical);
    ASSERT_TRUE(back.location);
    EXPECT_EQ(*back.location, *s.location);

    // The set must match exactly: order does not matter, but a renamed, missing or extra value
    // fails. The volume's name is Cyrillic, so names must survive the store unchanged.
    const std::set<std::string> expected { "Green Region", "Yellow Region", "Green Loop", "Yellow Loop",
        "Green Loop Count", "Yellow Loop Count", "Fast speed", "Rewind speed", "Play Resolution", "Record Resolution",
        "Playback device", "Record device", "LatencyTime", "DelayStart", "Record Monitor", "Record Safety",
        "Record Set Finish", "Record Show Settings", "Record Mode", "Record Timer", "Record Time", "Record Day",
        "Record Level", "Record Threshold", "Record Duration", "Record Prebuffer", "Record Time Stamp",
        "Record Time Stamp Format", "Volume Device", "Громкость", "Balance", "Visual FFT Window", "Visual Frame Rate",
        "Visual Quick Count", "Visual Quick Name 0", "Visual Quick Name 1", "Joystick", "Layout", "Location" };
    EXPECT_EQ(storedNames(databasePath()), expected);
}

struct StoredCase {
    const char* name;
    int value;
    const char* what;
};

TEST_F(ControlSettingsTest, ValuesOutOfRangeAreNotTaken)
{
    // Each case writes one bad integer, and the earlier bad values stay stored. Each load
    // therefore rechecks all of the fields written so far, and all seven must still hold their
    // defaults.
    const StoredCase cases[] = {
        { "Record Mode", 3, "a fourth record mode" },
        { "Green Region", 7, "a range mode past intro/loop/end" },
        { "Record Time", 86400, "a time past midnight" },
        { "Record Day", -1, "a day before Sunday" },
        { "Play Resolution", 3, "a quality past 32-bit float" },
        { "Layout", 5, "a fourth layout" },
        { "Visual FFT Window", 4, "a window the transform refuses" },
    };
    // A default-constructed ControlSettings holds the loader's fallbacks, so the checks compare
    // against it and don't repeat the numbers.
    const ControlSettings defaults;
    for (const StoredCase& c : cases) {
        SettingsKey(store(), controlKey).writeInteger(c.name, c.value);
        const ControlSettings s = loadControlSettings(store());
        EXPECT_EQ(s.recordMode, defaults.recordMode) << c.what;
        EXPECT_EQ(s.green.rangeMode, defaults.green.rangeMode) << c.what;
        EXPECT_EQ(s.recordTime, defaults.recordTime) << c.what;
        EXPECT_EQ(s.recordDay, defaults.recordDay) << c.what;
        EXPECT_EQ(s.playResolution, defaults.playResolution) << c.what;
        EXPECT_EQ(s.layout, defaults.layout) << c.what;
        EXPECT_EQ(s.visualFftWindow, defaults.visualFftWindow) << c.what;
    }

    SettingsKey key(store(), controlKey);
    // These values are clamped, not refused: a frame rate of 500 becomes 200, a volume of -5
    // becomes 0 and a latency of 9 becomes 2.0. A format of 41 characters falls back to the
    // default.
    key.writeInteger("Visual Frame Rate", 500);
    key.writeInteger("Громкость", -5);
    key.writeReal("LatencyTime", 9);
    key.writeText("Record Time Stamp Format", std::string(41, 'x'));
    // All forty names are really stored, so it is the cap of 15 that limits the list, not a
    // missing name.
    key.writeInteger("Visual Quick Count", 40);
    for (int n = 0; n < 40; ++n)
        key.writeText("Visual Quick Name " + std::to_string(n), "V" + std::to_string(n));
    const ControlSettings s = loadControlSettings(store());
    EXPECT_EQ(s.visualFrameRate, 200);
    EXPECT_EQ(s.volume, 0);
    EXPECT_DOUBLE_EQ(s.latency, 2.0);
    EXPECT_EQ(s.recordTimeStampFormat, defaults.recordTimeStampFormat) << "longer than 40 characters";
    ASSERT_TRUE(s.quickVisuals);
    EXPECT_EQ(s.quickVisuals->size(), 15u);
}

struct LocationCase {
    ConfigRect location;
    bool usable;
};

TEST(ControlLocation, OnlyInsideTheShrunkDesktopAndWideEnough)
{
    const ConfigRect desktop { 0, 0, 1920, 1080 };
    // On a 1920x1080 desktop the rows sit on each limit. A left of 9 fails where 10 passes, a
    // right of 1911 and a bottom of 1071 fail, and from a left of 100 a right of 119 fails while
    // 120 passes.
    const LocationCase cases[] = {
        { { 10, 10, 1910, 1070 }, true },
        { { 9, 10, 400, 400 }, false },
        { { 100, 100, 119, 400 }, false },
        { { 100, 100, 120, 400 }, true },
        { { 100, 100, 1911, 400 }, false },
        { { 100, 100, 400, 1071 }, false },
    };
    for (const LocationCase& c : cases)
        EXPECT_EQ(usableLocation(c.location, desktop), c.usable)
            << c.location.left << "," << c.location.top << "," << c.location.right << "," << c.location.bottom;
}

} // namespace
