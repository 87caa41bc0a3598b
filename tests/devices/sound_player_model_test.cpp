// The player's range modes, loops and reverse against a short model of the
// rules: a document whose samples encode their own frame index is played on
// the fake card and the frames heard are compared with the model's order.
#include "device_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Bounds {
    int64_t length, s, e, v0, v1, rate;
};

// The model: the segments of a mode, the order they play in, each forwards
// or backwards.
std::vector<std::pair<int64_t, int64_t>> modelSegments(int mode, const Bounds& b, int64_t rangeStart, int64_t rangeEnd)
{
    switch (mode) {
    case 0:
        return { { 0, b.length } };
    case 1:
        return { { b.s, b.e } };
    case 2:
        return { { b.s > b.v0 ? b.v0 : 0, b.s }, { b.e, b.v1 > b.e ? b.v1 : b.length } };
    case 3:
        return { { b.v0, b.v1 } };
    case 4:
        return { { b.v0, b.length } };
    case 5:
        return { { std::max<int64_t>(0, b.e - 3 * b.rate), b.e } };
    case 6:
        return { { 0, b.s }, { b.s, b.e }, { b.e, b.length } };
    default:
        return { { rangeStart < 0 ? b.s : rangeStart, rangeEnd < 0 ? b.e : rangeEnd } };
    }
}

std::vector<int64_t> model(int mode, const Bounds& b, bool loop, int count, bool reverse, int64_t limit,
    int64_t rangeStart = -1, int64_t rangeEnd = -1)
{
    auto segments = modelSegments(mode, b, rangeStart, rangeEnd);
    const bool endless = loop && count == 0;
    const int64_t times = !loop ? 1 : endless ? (1 << 30) : count;
    std::vector<int> order;
    if (mode == 6) {
        order.push_back(0);
        for (int64_t i = 0; i < times && i < 100000; ++i)
            order.push_back(1);
        order.push_back(2);
    } else {
        for (int64_t i = 0; i < times && i < 100000; ++i)
            for (int s = 0; s < static_cast<int>(segments.size()); ++s)
                order.push_back(s);
    }
    if (reverse)
        std::reverse(order.begin(), order.end());
    std::vector<int64_t> frames;
    for (int s : order) {
        auto [from, to] = segments[s];
        for (int64_t k = 0; k < to - from && static_cast<int64_t>(frames.size()) < limit; ++k)
            frames.push_back(reverse ? to - 1 - k : from + k);
        if (static_cast<int64_t>(frames.size()) >= limit)
            break;
    }
    return frames;
}

struct ModeCase {
    const char* name;
    int mode;
    bool loop;
    int count;
    int64_t rangeStart = -1;
    int64_t rangeEnd = -1;
};

// Length 16000 at 4000 Hz; selection 6000..6300, shorter than one block the
// read-ahead stage asks for, so loops wrap inside one read; view 2000..11000.
constexpr Bounds bounds { 16000, 6000, 6300, 2000, 11000, 4000 };
constexpr int64_t endlessLimit = 9000;

class PlayerModel : public ::testing::TestWithParam<std::tuple<ModeCase, bool>> { };

TEST_P(PlayerModel, FramesInTheModelsOrder)
{
    const auto& [row, reverse] = GetParam();
    FakeBackend fake;
    OutputDevice device(fake, 2);
    device.setQuality(32);
    device.setLatency(0.7);
    if (reverse)
        device.setMode(Device::Rewind);
    auto sound = indexedSound(2, static_cast<int>(bounds.rate), bounds.length);
    SoundPlayWindow window(*sound);
    window.setSelection(bounds.s, bounds.e);
    window.setView(bounds.v0, bounds.v1);
    auto player = makeTransform<SoundPlayer>(window, row.mode, row.loop, row.count);
    player->setRange(row.rangeStart, row.rangeEnd);
    const bool endless = row.loop && row.count == 0;
    std::vector<int64_t> expected
        = model(row.mode, bounds, row.loop, row.count, reverse, endlessLimit * 4, row.rangeStart, row.rangeEnd);
    ASSERT_TRUE(device.start(std::make_shared<OutputTrain>(std::move(player), 0.7)));
    runUntilStopped(fake, device, 400, endless ? endlessLimit : 1 << 22);
    device.stop();
    std::vector<int64_t> heard = heardIndices(fake.heardFloats());
    if (endless) {
        ASSERT_GE(heard.size(), static_cast<size_t>(endlessLimit) / 2);
        expected.resize(heard.size());
    }
    ASSERT_EQ(heard.size(), expected.size());
    for (size_t i = 0; i < heard.size(); ++i)
        ASSERT_EQ(heard[i], expected[i]) << "frame " << i;
}

INSTANTIATE_TEST_SUITE_P(Player, PlayerModel,
    ::testing::Combine(
        ::testing::Values(ModeCase { "all", 0, false, 0 }, ModeCase { "selection", 1, false, 0 },
            ModeCase { "selection_loop3", 1, true, 3 }, ModeCase { "selection_endless", 1, true, 0 },
            ModeCase { "unselected", 2, false, 0 }, ModeCase { "unselected_loop2", 2, true, 2 },
            ModeCase { "view", 3, false, 0 }, ModeCase { "view_loop2", 3, true, 2 },
            ModeCase { "view_to_end", 4, false, 0 }, ModeCase { "finish", 5, false, 0 },
            ModeCase { "intro_loop_end", 6, false, 0 }, ModeCase { "intro_loop3_end", 6, true, 3 },
            ModeCase { "range", 7, false, 0, 1000, 1500 }, ModeCase { "range_to_selection_end", 7, false, 0, 5000, -1 },
            ModeCase { "range_loop4", 7, true, 4, 100, 700 }),
        ::testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_reverse" : "_forwards");
    });

// Builds a player over window and reads it directly, as the read-ahead
// stage does.
std::vector<float> readPlayer(SoundPlayer& player, int32_t frames)
{
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    int32_t got = player.read(out.data(), frames);
    out.resize(static_cast<size_t>(std::max(got, 0)) * 2);
    return out;
}

TEST(Player, SelectionNotAfterViewStartPlaysFromZero)
{
    auto sound = indexedSound(2, 1000, 10000);
    SoundPlayWindow window(*sound);
    window.setSelection(1000, 2000);
    window.setView(1500, 9000);
    SoundPlayer player(window, SoundPlayer::Unselected, false, 0);
    int64_t start, end;
    player.segmentBounds(0, start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 1000);
    player.segmentBounds(1, start, end);
    EXPECT_EQ(start, 2000);
    EXPECT_EQ(end, 9000);
}

TEST(Player, EmptySegmentWithEndlessLoopPlaysNothing)
{
    auto sound = indexedSound(2, 1000, 10000);
    SoundPlayWindow window(*sound);
    window.setSelection(3000, 3000);
    SoundPlayer player(window, SoundPlayer::Selection, true, 0);
    EXPECT_TRUE(player.isEmpty());
    EXPECT_TRUE(readPlayer(player, 8192).empty());
}

TEST(Player, FinishPlaysTheLastThreeSecondsBeforeTheSelectionEnd)
{
    auto sound = indexedSound(2, 1000, 10000);
    SoundPlayWindow window(*sound);
    window.setSelection(200, 1500);
    SoundPlayer player(window, SoundPlayer::Finish, false, 0);
    EXPECT_EQ(heardIndices(readPlayer(player, 8192)),
        model(5, { 10000, 200, 1500, 0, 10000, 1000 }, false, 0, false, 1 << 20));
}

// A looped selection shorter than one read block wraps inside one stretch of
// the time map. Mapping stream time back must stay inside the selection and
// follow the frames actually delivered, forwards and in reverse, where a
// reverse stretch closed at the wrong bound once divided by zero.
struct WrapCase {
    const char* name;
    bool reverse;
};

class LoopedMap : public ::testing::TestWithParam<WrapCase> { };

TEST_P(LoopedMap, MapsStreamTimeToTheFrameDelivered)
{
    auto sound = indexedSound(2, 1000, 10000);
    SoundPlayWindow window(*sound);
    window.setSelection(4000, 4300);
    SoundPlayer player(window, SoundPlayer::Selection, true, 0);
    player.reverse = GetParam().reverse;
    std::vector<int64_t> delivered = heardIndices(readPlayer(player, 8192));
    ASSERT_EQ(delivered.size(), 8192u);
    for (int64_t frame : { 0, 1, 150, 299, 300, 301, 1234, 4321, 8000 }) {
        double mapped = player.mapTime(frame / 1000.0);
        ASSERT_TRUE(std::isfinite(mapped)) << frame;
        EXPECT_GE(mapped, 4.0 - 1e-9) << frame;
        EXPECT_LE(mapped, 4.3 + 1e-9) << frame;
        // Forwards frame k was delivered at k; in reverse the position is the
        // frame's upper edge, one above the index delivered.
        double expected = (delivered[frame] + (GetParam().reverse ? 1 : 0)) / 1000.0;
        if (GetParam().reverse && delivered[frame] == 4299 && frame > 0)
            expected = 4.3; // the wrap point maps to the segment's end
        EXPECT_NEAR(std::fmod(mapped - 4.0, 0.3), std::fmod(expected - 4.0, 0.3), 1e-6) << frame;
    }
}

INSTANTIATE_TEST_SUITE_P(Player, LoopedMap,
    ::testing::Values(WrapCase { "forwards", false }, WrapCase { "reverse", true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Player, MapIsCappedAtOneHundredStretches)
{
    auto sound = indexedSound(2, 1000, 10000);
    SoundPlayWindow window(*sound);
    SoundPlayer player(window, SoundPlayer::All, false, 0);
    for (int i = 0; i < 150; ++i)
        readPlayer(player, 10);
    EXPECT_EQ(player.mapSize(), 100u);
}

} // namespace
