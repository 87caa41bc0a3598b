// The volume mixers over an in-memory card: percentages in 64 bits, the
// master line last, a multiplexer that selects one input, an exclusive
// capture group, plain capture switches, and controls a line lacks.
#include "devices/record_hint.h"
#include "devices/volume_mixer.h"
#include "support/fake_mixer.h"

#include <gtest/gtest.h>

namespace {

// Each row gives volumePercent a raw value with its minimum and maximum, and the percent it must
// return.
struct PercentCase {
    int64_t value, minimum, maximum;
    int32_t percent;
};

class Percent : public ::testing::TestWithParam<PercentCase> { };

TEST_P(Percent, IsTakenIn64Bits)
{
    const PercentCase& c = GetParam();
    EXPECT_EQ(volumePercent(c.value, c.minimum, c.maximum), c.percent);
}

// The percent is truncated, not rounded: 2147483647 × 100 / 4294967295 is 49.99…, which reads 49.
// In the range −20 to 0, the value −10 is 10 of 20 above the minimum, so it reads 50. A maximum
// below the minimum, as in 7 of 9 to 3, reads 0 like an empty range.
INSTANTIATE_TEST_SUITE_P(Mixer, Percent,
    ::testing::Values(PercentCase { 32768, 0, 65536, 50 }, PercentCase { 0, 0, 65536, 0 },
        PercentCase { 65536, 0, 65536, 100 },
        // (v − min) × 100 overflows 32 bits here.
        PercentCase { 4294967295LL, 0, 4294967295LL, 100 }, PercentCase { 2147483647LL, 0, 4294967295LL, 49 },
        PercentCase { -10, -20, 0, 50 },
        // An empty range reads 0 instead of dividing by zero.
        PercentCase { 5, 5, 5, 0 }, PercentCase { 7, 9, 3, 0 }));

// volumeRaw maps a percent back onto the range. 50 of 0 to 65536 is 32768, 150 is held at the
// maximum of 10, and a range of one value writes its minimum of 5.
TEST(MixerRaw, WritesTheRangeAndTheMinimumOfAnEmptyOne)
{
    EXPECT_EQ(volumeRaw(50, 0, 65536), 32768);
    EXPECT_EQ(volumeRaw(100, 0, 4294967295LL), 4294967295LL);
    EXPECT_EQ(volumeRaw(50, 5, 5), 5);
    EXPECT_EQ(volumeRaw(150, 0, 10), 10);
}

TEST(PlaybackMixer, MasterIsLastAndLevelsAreWrittenAtOnce)
{
    FakeMixer card;
    card.list = { playback("Master", 0, 65536), playback("PCM", 0, 255), playback("Beep", 3, 3, false) };
    card.states["PCM"].playback = 255;
    PlaybackMixer mixer(card);
    ASSERT_TRUE(mixer.load(0));
    // A second load on the same mixer returns false, and the three lines from the first load
    // remain.
    EXPECT_FALSE(mixer.load(0)) << "loaded already";
    ASSERT_EQ(mixer.count(), 3);
    EXPECT_TRUE(mixer.hasMaster());
    EXPECT_EQ(mixer.line(2).name, "Master");
    EXPECT_EQ(mixer.line(0).level, 100);
    // A range of one value does not crash and reads 0.
    EXPECT_EQ(mixer.level(1), 0);
    // A level is written to the card at once, with no separate apply step: 50 percent of 0 to
    // 65536 is 32768.
    mixer.setLevel(2, 50);
    EXPECT_EQ(card.states["Master"].playback, 32768);
    mixer.setMuted(2, true);
    EXPECT_FALSE(card.states["Master"].playbackOn);
    EXPECT_TRUE(mixer.muted(2));
    // Beep has no switch: muting it does nothing.
    mixer.setMuted(1, true);
    EXPECT_TRUE(card.states["Beep"].playbackOn);
}

// When the fake refuses to open, load fails and the mixer has no lines.
TEST(PlaybackMixer, ADeviceThatCannotBeOpenedDoesNotLoad)
{
    FakeMixer card;
    card.refuse = true;
    PlaybackMixer mixer(card);
    EXPECT_FALSE(mixer.load(0));
    EXPECT_EQ(mixer.count(), 0);
}

// The Input Source enum, with items Line, Mic and CD, is not counted as a line. It makes the
// record mixer single-select, so three lines remain and the Capture line goes last.
TEST(RecordMixer, SelectingMicOnAMultiplexerDeselectsLine)
{
    FakeMixer card;
    MixerElement source;
    source.name = "Input Source";
    source.captureEnum = true;
    source.items = { "Line", "Mic", "CD" };
    card.list
        = { capture("Capture", 0, 63, true), capture("Line", 0, 31, false), capture("Mic", 0, 31, false), source };
    RecordMixer mixer(card);
    ASSERT_TRUE(mixer.load(0));
    ASSERT_EQ(mixer.count(), 3);
    EXPECT_EQ(mixer.line(2).name, "Capture");
    EXPECT_TRUE(mixer.singleSelect());
    // Before any write, Line reads as selected and Mic does not.
    const int32_t line = mixer.findName("Line"), mic = mixer.findName("Mic");
    EXPECT_TRUE(mixer.isSelected(line));
    EXPECT_FALSE(mixer.isSelected(mic));
    // Selecting Mic moves the multiplexer, which deselects Line in the same step.
    mixer.setSelected(mic, true);
    EXPECT_TRUE(mixer.isSelected(mic));
    EXPECT_FALSE(mixer.isSelected(line));
    // The one selected stays so.
    mixer.setSelected(mic, false);
    EXPECT_TRUE(mixer.isSelected(mic));
}

// Mic and Line pass group 1, while Aux and Front pass no group. With no Capture line there is no
// master.
TEST(RecordMixer, AnExclusiveGroupSelectsOneAndPlainSwitchesAny)
{
    FakeMixer card;
    card.list = { capture("Mic", 0, 31, true, 1), capture("Line", 0, 31, true, 1), capture("Aux", 0, 31, true),
        capture("Front", 0, 31, true) };
    card.states["Line"].captureOn = true;
    RecordMixer mixer(card);
    ASSERT_TRUE(mixer.load(0));
    EXPECT_FALSE(mixer.hasMaster());
    // Selecting Mic turns Line's card switch off, because only one member of the group may be on.
    mixer.setSelected(mixer.findName("Mic"), true);
    EXPECT_TRUE(card.states["Mic"].captureOn);
    EXPECT_FALSE(card.states["Line"].captureOn);
    // Plain switches are independent: Aux and Front can both be on while Mic stays selected, and
    // Aux alone can be turned off again.
    mixer.setSelected(mixer.findName("Aux"), true);
    mixer.setSelected(mixer.findName("Front"), true);
    EXPECT_TRUE(mixer.isSelected(mixer.findName("Aux")));
    EXPECT_TRUE(mixer.isSelected(mixer.findName("Front")));
    EXPECT_TRUE(mixer.isSelected(mixer.findName("Mic")));
    mixer.setSelected(mixer.findName("Aux"), false);
    EXPECT_FALSE(mixer.isSelected(mixer.findName("Aux")));
}

// The names list holds the single card the fake offers.
TEST(MixerList, NamesTheDevices)
{
    FakeMixer card;
    EXPECT_EQ(MixerList(card).names, std::vector<std::string> { "Fake card" });
}

} // namespace

namespace {

// There is one row per record mode. The frame count and the rate of 8000 passed to makeRecordHint
// fix the duration text, and isShort is the expected short_ flag.
struct HintCase {
    const char* name;
    RecordMode mode;
    bool level, timer;
    int64_t frames;
    const char* modeText;
    const char* duration;
    bool isShort;
};

class Hint : public ::testing::TestWithParam<HintCase> { };

TEST_P(Hint, TellsModeAndDuration)
{
    const HintCase& c = GetParam();
    FakeMixer card;
    // Only Mic has its capture switch on, so only Mic is listed among the inputs, with its level
    // of 40 in 0 to 100 shown as 40%.
    card.list = { capture("Line", 0, 100, true), capture("Mic", 0, 100, true) };
    card.states["Mic"].captureOn = true;
    card.states["Mic"].capture = 40;
    RecordSettings settings;
    settings.mode = c.mode;
    settings.levelActivated = c.level;
    RecordHint hint = makeRecordHint("Fake card input", card, 0, settings, c.timer, c.frames, 8000);
    EXPECT_EQ(hint.inputs, std::vector<std::string> { "Mic (40%)" });
    EXPECT_EQ(hint.mode, c.modeText);
    EXPECT_EQ(hint.duration, c.duration);
    EXPECT_EQ(hint.short_, c.isShort);
}

// 36000 frames at 8000 per second are 4.5 s, shown as 0:00:04.50. 8000 × 3725 frames are 3725 s,
// which is 1 h 2 min 5 s, shown as 1:02:05.00. An unbounded recording shows no time. The lambda
// names each test after its row.
INSTANTIATE_TEST_SUITE_P(Recording, Hint,
    ::testing::Values(HintCase { "Bounded", RecordMode::Bounded, false, false, 36000, "Bounded", "0:00:04.50", true },
        HintCase { "Looped", RecordMode::Looped, true, true, 8000 * 3725, "Bounded/Looped, Timer, Level activated",
            "1:02:05.00", false },
        HintCase { "Unbounded", RecordMode::Unbounded, false, false, 100, "Unbounded", "Unbounded", false }),
    [](const auto& info) { return std::string(info.param.name); });

// When the mixer cannot be opened, the inputs list is the single entry None!
TEST(Hint, AMixerThatCannotBeOpenedSaysNone)
{
    FakeMixer card;
    card.refuse = true;
    EXPECT_EQ(makeRecordHint("x", card, 0, {}, false, 0, 8000).inputs, std::vector<std::string> { "None!" });
}

} // namespace
