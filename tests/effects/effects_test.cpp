#include "config/config_store.h"
#include "config/presets.h"
#include "document/audio_editor.h"
#include "effects/builtin_effects.h"
#include "effects/effect_manager.h"
#include "effects/fade.h"
#include "effects/volume.h"
#include "pipeline/train.h"
#include "support/frames_model.h"
#include "support/stores.h"
#include "support/temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Presets go to a settings file of the test's own.
class Effects : public ::testing::Test {
protected:
    TemporaryFolder home;
    void SetUp() override
    {
        ::setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
        useConfigStore(nullptr);
    }
    void TearDown() override { useConfigStore(nullptr); }
};

std::unique_ptr<AudioEditor> stereoRamp(int64_t frames)
{
    Frames samples{2, {}};
    for (int64_t i = 0; i < frames; ++i) {
        samples.samples.push_back(static_cast<float>(i + 1));
        samples.samples.push_back(-static_cast<float>(i + 1));
    }
    auto document = std::make_unique<AudioEditor>(0.0, 1000, 2, MemoryKind, Referencer<Oap::Format>());
    RegionRef store = memoryStoreOf(samples);
    document->insertRegion(store.get(), 0);
    document->selectionEnd = frames;
    return document;
}

Frames framesOf(AudioEditor& document)
{
    Frames frames{2, std::vector<float>(static_cast<size_t>(document.length()) * 2)};
    AudioEditor::Reader reader(document);
    for (int64_t at = 0; at < document.length();)
        at += reader.read(frames.samples.data() + at * 2, at, 8192);
    return frames;
}

std::string location(const char* name)
{
    return effectLocation(name, builtinEffectModuleName);
}

} // namespace

TEST(EffectTable, ListsAllThirtyTwoAndCreatesOnlyWhatIsBuilt)
{
    const Ofx::Interface& table = builtinEffectInterface();
    ASSERT_EQ(table.count, 32);
    EXPECT_STREQ(table.entries[0].name, "Обрезать");
    EXPECT_EQ(table.entries[17].flags, 0x8B41);
    EXPECT_STREQ(table.entries[31].name, "Форма");
    int available = 0;
    for (int i = 0; i < table.count; ++i) {
        Ofx::Effect* effect = table.create(table.entries[i].name);
        if (!effect)
            continue;
        ++available;
        EXPECT_STREQ(effect->Name(), table.entries[i].name);
        EXPECT_EQ(effect->Flags(), table.entries[i].flags);
        effect->Release();
    }
    EXPECT_EQ(available, 5);
    EXPECT_EQ(table.create("громкость"), nullptr) << "names are exact";
}

TEST_F(Effects, LocationsThatNameNoModuleOrNoEffectCannotBeCreated)
{
    auto document = stereoRamp(100);
    for (const std::string& where : {std::string("Громкость"), location("Эхо"), std::string("Громкость <Other>")}) {
        TrainEffect train(*document);
        EXPECT_EQ(createFromLocation(where, train), "Невозможно создать эффект.") << where;
        EXPECT_EQ(train.count(), 1) << "only the reader is left";
    }
}

TEST_F(Effects, ReverseTwiceRestoresTheSelection)
{
    auto document = stereoRamp(5000);
    document->selectionStart = 1000;
    document->selectionEnd = 3500;
    Frames before = framesOf(*document);
    ASSERT_EQ(runEffect(*document, location("Реверс")), std::nullopt);
    Frames reversed = framesOf(*document);
    EXPECT_EQ(reversed.samples[2 * 1000], 3500.0f);
    EXPECT_EQ(reversed.samples[2 * 3499], 1001.0f);
    EXPECT_STREQ(document->undoName(), "Реверс");
    ASSERT_EQ(runEffect(*document, location("Реверс")), std::nullopt);
    EXPECT_EQ(framesOf(*document), before);
}

// Reverse shifts time: with one channel selected the other is taken again
// from the document and stays where it was.
TEST_F(Effects, ReversingOneChannelLeavesTheOther)
{
    auto document = stereoRamp(3000);
    document->selectionStart = 100;
    document->selectionEnd = 2100;
    document->channelSelection = 1;
    ASSERT_EQ(runEffect(*document, location("Реверс")), std::nullopt);
    Frames frames = framesOf(*document);
    ASSERT_EQ(frames.length(), 3000);
    for (int64_t i = 0; i < 3000; ++i) {
        float left = i >= 100 && i < 2100 ? static_cast<float>(2100 - (i - 100)) : static_cast<float>(i + 1);
        ASSERT_EQ(frames.samples[2 * i], left) << i;
        ASSERT_EQ(frames.samples[2 * i + 1], -static_cast<float>(i + 1)) << i;
    }
}

TEST_F(Effects, LinearFadeInGivesFrameKTheGainKOverL)
{
    auto document = stereoRamp(400);
    document->selectionStart = 0;
    document->selectionEnd = 400;
    ASSERT_EQ(runEffect(*document, location("Нарастание")), std::nullopt);
    Frames frames = framesOf(*document);
    for (int64_t k : {0, 1, 200, 399}) {
        float gain = static_cast<float>(k) / 400.0f;
        EXPECT_FLOAT_EQ(frames.samples[2 * k], static_cast<float>(k + 1) * gain) << k;
        EXPECT_FLOAT_EQ(frames.samples[2 * k + 1], -static_cast<float>(k + 1) * gain) << k;
    }
}

TEST_F(Effects, APresetCarriesTheSettings)
{
    VolumeEffect half;
    half.moduleName = builtinEffectModuleName;
    half.setVolume(0.5);
    ASSERT_TRUE(savePreset(effectPresetGroup, half, "Half"));
    auto document = stereoRamp(10);
    ASSERT_EQ(runEffect(*document, location("Громкость"), "Half"), std::nullopt);
    EXPECT_EQ(framesOf(*document).samples[2 * 3], 2.0f);
    EXPECT_EQ(runEffect(*document, location("Громкость"), "Missing"),
              "Эффект заготовки не может быть загружен или несовместим с файлом.");
    ASSERT_EQ(runEffect(*document, location("Громкость")), std::nullopt) << "no Default preset: unit gain";
    EXPECT_EQ(framesOf(*document).samples[2 * 3], 2.0f);
}

TEST_F(Effects, SettingsRecordsAreRawAndShortOnesFail)
{
    FadeEffect fade;
    fade.moduleName = builtinEffectModuleName;
    fade.setSettings({-160.0, 0.0, 1});
    ASSERT_TRUE(savePreset(effectPresetGroup, fade, "Log"));
    FadeEffect loaded;
    loaded.moduleName = builtinEffectModuleName;
    ASSERT_TRUE(loadPreset(effectPresetGroup, loaded, "Log"));
    EXPECT_EQ(loaded.settings().from, -160.0);
    EXPECT_EQ(loaded.settings().logarithmic, 1);

    struct ShortStream : Obase::ConfigRead {
        int left = 12;
        bool readString(char*, int) override { return false; }
        bool readData(void* bytes, int count) override
        {
            if (count > left)
                return false;
            std::memset(bytes, 0, count);
            left -= count;
            return true;
        }
    } shortBlock;
    VolumeEffect volume;
    shortBlock.left = 7;
    EXPECT_THROW(volume.ReadConfig(shortBlock), Obase::ConfigException);
    EXPECT_EQ(volume.volume(), 1.0);
}

TEST_F(Effects, ChainsRunTheirEffectsInOrderAsOneUndoStep)
{
    VolumeEffect double_;
    double_.setVolume(2.0);
    std::vector<ChainLink> links = {
        {location("Громкость"), [&](Obase::ConfigWrite& stream) { return double_.WriteConfig(stream); }},
        {location("Инверсия"), [](Obase::ConfigWrite&) { return true; }},
    };
    ASSERT_TRUE(saveChain("Louder and inverted", links));
    auto document = stereoRamp(10);
    ASSERT_EQ(runChain(*document, "Louder and inverted"), std::nullopt);
    EXPECT_EQ(framesOf(*document).samples[2 * 4], -10.0f);
    EXPECT_STREQ(document->undoName(), "Effect Chain");
}
