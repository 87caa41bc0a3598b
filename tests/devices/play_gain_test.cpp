// Volume and balance on the way to the card.
#include "devices/output_train.h"
#include "pipeline_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// expected holds the output samples, one per input sample of 1.0, so each value is the gain
// applied at that position.
struct GainCase {
    const char* name;
    float balance;
    float volume;
    int channels;
    std::vector<float> expected; // of frames of 1
};

class PlayGain : public ::testing::TestWithParam<GainCase> { };

TEST_P(PlayGain, AttenuatesTheSideAwayFromTheBalance)
{
    const GainCase& row = GetParam();
    ScriptedSource source(std::vector<float>(row.expected.size(), 1.0f), row.channels, 44100);
    PlayGainTransform gain;
    gain.setGain(row.balance, row.volume);
    ASSERT_TRUE(gain.link(&source));
    EXPECT_EQ(readAll(gain), row.expected);
}

// Balance runs from −1 to 1 and cuts only the far side by its size (0.5 to the right leaves left
// at 0.5). Volume scales both sides, and a mono source takes only the volume.
INSTANTIATE_TEST_SUITE_P(Device, PlayGain,
    ::testing::Values(GainCase { "centre", 0.0f, 1.0f, 2, { 1.0f, 1.0f } },
        GainCase { "half_right", 0.5f, 1.0f, 2, { 0.5f, 1.0f } },
        GainCase { "quarter_left", -0.25f, 1.0f, 2, { 1.0f, 0.75f } },
        GainCase { "all_right", 1.0f, 1.0f, 2, { 0.0f, 1.0f } },
        GainCase { "all_left", -1.0f, 1.0f, 2, { 1.0f, 0.0f } },
        GainCase { "half_right_at_half_volume", 0.5f, 0.5f, 2, { 0.25f, 0.5f } },
        GainCase { "mono_takes_the_volume_only", 0.5f, 0.5f, 1, { 0.5f, 0.5f } }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
