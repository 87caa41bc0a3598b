/*
 * Runs the built-in effects on small in-memory documents and checks the sound they leave. Most
 * tests build a stereo ramp, set a selection and a channel choice, run an effect by its location,
 * optionally with a saved preset, and compare every sample with values computed here. Other tests
 * cover the effect table, bad locations, reverse against short reads, validation of stored
 * settings blocks through SettingsReader, chains saved as one undo step, and setting changes made
 * while another thread reads the train. TestDocuments supplies the settings store that presets and
 * chains go to, and the clipboard.
 */
#include "config/config_store.h"
#include "config/presets.h"
#include "config/settings_stream.h"
#include "document/sound_document.h"
#include "effects/builtin_effects.h"
#include "effects/echo.h"
#include "effects/effect_manager.h"
#include "effects/fade.h"
#include "effects/reverb.h"
#include "effects/reverse.h"
#include "effects/volume.h"
#include "pipeline/train.h"
#include "support/frames_model.h"
#include "support/stores.h"
#include "support/temporary_folder.h"
#include "support/samples_source.h"
#include "support/test_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

namespace {

// Presets go to a settings file of the test's own.
class Effects : public ::testing::Test {
protected:
    // Source of the settings store and clipboard that presets, chains and createFromLocation use.
    TestDocuments documents;
};

// Frame i holds i + 1 on the left and -(i + 1) on the right, so each sample names its frame and
// channel, and 0 never occurs; a moved, lost or zeroed sample is therefore visible. The selection
// ends at the last frame.
std::unique_ptr<SoundDocument> stereoRamp(DocumentContext& documents, int64_t frames)
{
    Frames samples{2, {}};
    for (int64_t i = 0; i < frames; ++i) {
        samples.samples.push_back(static_cast<float>(i + 1));
        samples.samples.push_back(-static_cast<float>(i + 1));
    }
    auto document = std::make_unique<SoundDocument>(documents, 0.0, 1000, 2, MemoryKind, Referencer<Oap::Format>());
    RegionRef store = memoryStoreOf(samples);
    document->insertRegion(store.get(), 0);
    document->selectionEnd = frames;
    return document;
}

// Copies the whole document, interleaved, advancing by the frame count each read returns until the
// length is reached.
Frames framesOf(SoundDocument& document)
{
    Frames frames{2, std::vector<float>(static_cast<size_t>(document.length()) * 2)};
    SoundDocument::Reader reader(document);
    for (int64_t at = 0; at < document.length();)
        at += reader.read(frames.samples.data() + at * 2, at, 8192);
    return frames;
}

std::string location(const char* name)
{
    // Location string of a built-in effect, in the form createFromLocation and runEffect take.
    return effectLocation(name, builtinEffectModuleName);
}

} // namespace

TEST(EffectTable, ListsAllThirtyThreeAndCreatesOnlyWhatIsBuilt)
{
    const Ofx::Interface& table = builtinEffectInterface();
    ASSERT_EQ(table.count, 33);
    EXPECT_STREQ(table.entries[0].name, "Обрезать");
    EXPECT_EQ(table.entries[17].flags, 0x8B41);
    EXPECT_STREQ(table.entries[31].name, "Форма");
    EXPECT_STREQ(table.entries[32].name, "Loudness (LUFS)");
    // Every entry must create an effect whose name and flags match the table; available counts the
    // successes, and all 33 are expected.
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
    EXPECT_EQ(available, 33);
    // A spelling that differs only in letter case gives null: lookup is by exact string.
    EXPECT_EQ(table.create("громкость"), nullptr) << "names are exact";
}

TEST_F(Effects, LocationsThatNameNoModuleOrNoEffectCannotBeCreated)
{
    auto document = stereoRamp(documents, 100);
    // Three bad forms: a bare name with no module part, a name the built-in module does not
    // create, and a module other than the built-in one.
    for (const std::string& where : { std::string("Громкость"), location("Хорус"), std::string("Громкость <Other>") }) {
        TrainEffect train(*document);
        EXPECT_EQ(createFromLocation(where, train, documents.clipboard()), "Невозможно создать эффект.") << where;
        // A failed create must not leave a partly built link in the train.
        EXPECT_EQ(train.count(), 1) << "only the reader is left";
    }
}

TEST_F(Effects, ReverseTwiceRestoresTheSelection)
{
    auto document = stereoRamp(documents, 5000);
    document->selectionStart = 1000;
    document->selectionEnd = 3500;
    Frames before = framesOf(*document);
    // std::nullopt means the run gave no error message.
    ASSERT_EQ(runEffect(*document, location("Реверс")), std::nullopt);
    Frames reversed = framesOf(*document);
    // With selection 1000..3500, frame 1000 gets frame 3499's left value 3500, and frame 3499 gets
    // frame 1000's value 1001.
    EXPECT_EQ(reversed.samples[2 * 1000], 3500.0f);
    EXPECT_EQ(reversed.samples[2 * 3499], 1001.0f);
    // The undo step carries the effect's name.
    EXPECT_STREQ(document->undoName(), "Реверс");
    ASSERT_EQ(runEffect(*document, location("Реверс")), std::nullopt);
    // A second reverse of the same selection restores every sample.
    EXPECT_EQ(framesOf(*document), before);
}

// Every frame comes back, last first, however few frames each read of the
// source gives.
TEST(ReverseEffect, ShortReadsOfTheSourceStillGiveEveryFrameBackwards)
{
    struct Case {
        int64_t frames;
        int channels;
        int rate;
        int32_t most; // frames the source gives per read at most
        int32_t block; // frames asked of the effect per read
    };
    // The rows include one frame per read and 8191 frames per read against 8192-frame blocks over
    // 8193 frames, so the source's reads and the effect's blocks fall on different boundaries.
    const Case cases[] = {
        { 10000, 2, 44100, 7, 8192 },
        { 20001, 1, 22050, 1000, 3000 },
        { 8193, 2, 8000, 8191, 8192 },
        { 5, 2, 11025, 1, 4 },
        { 30000, 2, 48000, 1, 8192 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames, " << c.most << " per read");
        std::vector<float> samples(static_cast<size_t>(c.frames * c.channels));
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<float>(i);
        // The source gives at most c.most frames per read.
        SamplesSource source(samples, c.channels, c.rate, -1, c.most);
        ReverseEffect reverse;
        ASSERT_TRUE(reverse.link(&source));
        std::vector<float> out;
        std::vector<float> block(static_cast<size_t>(c.block * c.channels));
        // Reads until read returns 0; a read may give fewer frames than the block asks for.
        for (int32_t got; (got = reverse.read(block.data(), c.block)) > 0;)
            out.insert(out.end(), block.begin(), block.begin() + got * c.channels);
        // Expected order: frames last first, with the channels kept in their order within each
        // frame.
        std::vector<float> expected;
        for (int64_t frame = c.frames - 1; frame >= 0; --frame)
            for (int channel = 0; channel < c.channels; ++channel)
                expected.push_back(samples[static_cast<size_t>(frame * c.channels + channel)]);
        EXPECT_EQ(out, expected);
    }
}

// Reverse shifts time: with one channel selected the other is taken again
// from the document and stays where it was.
TEST_F(Effects, ReversingOneChannelLeavesTheOther)
{
    auto document = stereoRamp(documents, 3000);
    document->selectionStart = 100;
    document->selectionEnd = 2100;
    // 1 selects the left channel, 2 the right and -1 both, as the invert test shows.
    document->channelSelection = 1;
    ASSERT_EQ(runEffect(*document, location("Реверс")), std::nullopt);
    Frames frames = framesOf(*document);
    ASSERT_EQ(frames.length(), 3000);
    for (int64_t i = 0; i < 3000; ++i) {
        // Inside 100..2100 frame i takes frame 2199 - i's value: frame 100 gets 2100 and frame
        // 2099 gets 101.
        float left = i >= 100 && i < 2100 ? static_cast<float>(2100 - (i - 100)) : static_cast<float>(i + 1);
        ASSERT_EQ(frames.samples[2 * i], left) << i;
        ASSERT_EQ(frames.samples[2 * i + 1], -static_cast<float>(i + 1)) << i;
    }
}

TEST_F(Effects, LinearFadeInGivesFrameKTheGainKOverL)
{
    auto document = stereoRamp(documents, 400);
    document->selectionStart = 0;
    document->selectionEnd = 400;
    ASSERT_EQ(runEffect(*document, location("Нарастание")), std::nullopt);
    Frames frames = framesOf(*document);
    for (int64_t k : {0, 1, 200, 399}) {
        // Frame 0 becomes silent; frame 200 becomes 201 × 0.5 = 100.5.
        float gain = static_cast<float>(k) / 400.0f;
        EXPECT_FLOAT_EQ(frames.samples[2 * k], static_cast<float>(k + 1) * gain) << k;
        EXPECT_FLOAT_EQ(frames.samples[2 * k + 1], -static_cast<float>(k + 1) * gain) << k;
    }
}

// Fades longer than the effect's inner run of gains, on each set of channels,
// against the gain of frame k computed on its own.
TEST_F(Effects, FadesFollowTheirCurveAcrossBlocksAndChannels)
{
    struct Case {
        const char* name;
        int channelSelection;
        // from, to and the curve flag (0 linear, 1 logarithmic).
        FadeEffect::Settings settings;
    } cases[] = {
        {"linear, both channels", -1, {0.0, 1.0, 0}},
        {"linear, left only", 1, {0.2, 0.9, 0}},
        {"linear, right only", 2, {1.0, 0.0, 0}},
        {"logarithmic, both channels", -1, {-48.0, 0.0, 1}},
        {"logarithmic, right only", 2, {0.0, -160.0, 1}},
    };
    const int64_t start = 100, end = 2700;
    for (const Case& row : cases) {
        FadeEffect fade;
        fade.moduleName = builtinEffectModuleName;
        fade.setSettings(row.settings);
        // Each row saves under "Case", replacing the previous row's preset, and the run below
        // names that preset.
        ASSERT_TRUE(savePreset(documents.settings(), effectPresetGroup, fade, "Case")) << row.name;
        auto document = stereoRamp(documents, 3000);
        document->selectionStart = start;
        document->selectionEnd = end;
        document->channelSelection = row.channelSelection;
        ASSERT_EQ(runEffect(*document, location("Нарастание"), "Case"), std::nullopt) << row.name;
        Frames frames = framesOf(*document);
        for (int64_t i = 0; i < 3000; ++i) {
            float left = static_cast<float>(i + 1), right = -left;
            if (i >= start && i < end) {
                const FadeEffect::Settings& s = row.settings;
                // The level moves linearly over the 2600 selected frames: frame i is at fraction
                // (i - 100) / 2600.
                double level = s.from + static_cast<double>(i - start) * (s.to - s.from) / (end - start);
                // Logarithmic levels are decibels: a gain of 10^(level/20), so -48 dB gives about
                // 0.00398 and 0 dB gives 1.
                float gain = static_cast<float>(s.logarithmic ? std::pow(10.0, level * 0.05) : level);
                if (row.channelSelection != 2)
                    left *= gain;
                if (row.channelSelection != 1)
                    right *= gain;
            }
            // ASSERT_EQ compares exactly, so the reference repeats the double arithmetic before
            // the float cast.
            ASSERT_EQ(frames.samples[2 * i], left) << row.name << " frame " << i;
            ASSERT_EQ(frames.samples[2 * i + 1], right) << row.name << " frame " << i;
        }
    }
}

TEST_F(Effects, InvertNegatesOnlyTheSelectedChannels)
{
    for (int channelSelection : {-1, 1, 2}) {
        auto document = stereoRamp(documents, 3000);
        document->selectionStart = 10;
        document->selectionEnd = 2990;
        document->channelSelection = channelSelection;
        ASSERT_EQ(runEffect(*document, location("Инверсия")), std::nullopt);
        Frames frames = framesOf(*document);
        for (int64_t i = 0; i < 3000; ++i) {
            bool inside = i >= 10 && i < 2990;
            float left = static_cast<float>(i + 1), right = -left;
            if (inside && channelSelection != 2)
                left = -left;
            if (inside && channelSelection != 1)
                right = -right;
            ASSERT_EQ(frames.samples[2 * i], left) << channelSelection << " frame " << i;
            ASSERT_EQ(frames.samples[2 * i + 1], right) << channelSelection << " frame " << i;
        }
    }
}

TEST_F(Effects, MonoSoundsAreFadedAndInvertedWhole)
{
    Frames samples{1, {}};
    for (int i = 0; i < 2500; ++i)
        samples.samples.push_back(static_cast<float>(i + 1));
    SoundDocument document(documents, 0.0, 1000, 1, MemoryKind, Referencer<Oap::Format>());
    RegionRef store = memoryStoreOf(samples);
    document.insertRegion(store.get(), 0);
    document.selectionEnd = 2500;
    // The fade runs first and the inversion is then applied to its result.
    ASSERT_EQ(runEffect(document, location("Затухание")), std::nullopt);
    ASSERT_EQ(runEffect(document, location("Инверсия")), std::nullopt);
    std::vector<float> got(2500);
    SoundDocument::Reader reader(document);
    for (int64_t at = 0; at < 2500;)
        at += reader.read(got.data() + at, at, 8192);
    for (int i = 0; i < 2500; ++i) {
        // The gain falls from 1 at frame 0 toward 0: frame 1250 has a gain of 0.5 and ends at
        // -(1251 × 0.5) = -625.5.
        float gain = static_cast<float>(1.0 + i * (0.0 - 1.0) / 2500);
        ASSERT_EQ(got[i], -(static_cast<float>(i + 1) * gain)) << i;
    }
}

TEST_F(Effects, APresetCarriesTheSettings)
{
    VolumeEffect half;
    half.moduleName = builtinEffectModuleName;
    half.setVolume(0.5);
    ASSERT_TRUE(savePreset(documents.settings(), effectPresetGroup, half, "Half"));
    auto document = stereoRamp(documents, 10);
    ASSERT_EQ(runEffect(*document, location("Громкость"), "Half"), std::nullopt);
    // Frame 3's left value of 4 at half volume is 2.0.
    EXPECT_EQ(framesOf(*document).samples[2 * 3], 2.0f);
    // An unknown preset name gives this message and leaves the sound as it was, as the check after
    // the unit-gain run confirms.
    EXPECT_EQ(runEffect(*document, location("Громкость"), "Missing"),
              "Эффект заготовки не может быть загружен или несовместим с файлом.");
    // With no preset name and no Default preset saved, the volume is 1, so frame 3 stays at 2.0.
    ASSERT_EQ(runEffect(*document, location("Громкость")), std::nullopt) << "no Default preset: unit gain";
    EXPECT_EQ(framesOf(*document).samples[2 * 3], 2.0f);
}

TEST_F(Effects, SettingsRecordsAreRawAndShortOnesFail)
{
    FadeEffect fade;
    fade.moduleName = builtinEffectModuleName;
    fade.setSettings({-160.0, 0.0, 1});
    ASSERT_TRUE(savePreset(documents.settings(), effectPresetGroup, fade, "Log"));
    FadeEffect loaded;
    loaded.moduleName = builtinEffectModuleName;
    ASSERT_TRUE(loadPreset(documents.settings(), effectPresetGroup, loaded, "Log"));
    // The values come back exactly as saved, the curve flag included.
    EXPECT_EQ(loaded.settings().from, -160.0);
    EXPECT_EQ(loaded.settings().logarithmic, 1);

    // Gives zero bytes until left runs out; a read asking for more than remains fails.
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
    // 7 bytes is less than one 8-byte double, so the volume read fails and ReadConfig raises
    // ConfigException.
    shortBlock.left = 7;
    EXPECT_THROW(volume.ReadConfig(shortBlock), Obase::ConfigException);
    // The failed read keeps the default volume of 1.0.
    EXPECT_EQ(volume.volume(), 1.0);
}

namespace {

// A settings block as raw little-endian doubles, then an optional byte.
std::vector<unsigned char> block(std::initializer_list<double> values, int lastByte = -1)
{
    std::vector<unsigned char> bytes;
    for (double value : values) {
        unsigned char raw[sizeof value];
        std::memcpy(raw, &value, sizeof value);
        bytes.insert(bytes.end(), raw, raw + sizeof raw);
    }
    if (lastByte >= 0)
        bytes.push_back(static_cast<unsigned char>(lastByte));
    return bytes;
}

// Applied when ReadConfig returns true, Refused when it returns false, Raised when it throws
// ConfigException.
enum class Outcome { Applied, Refused, Raised };

template <typename Effect>
Outcome readBlock(Effect& effect, const std::vector<unsigned char>& bytes)
{
    SettingsReader stream(bytes.data(), static_cast<int>(bytes.size()));
    try {
        return effect.ReadConfig(stream) ? Outcome::Applied : Outcome::Refused;
    } catch (const Obase::ConfigException&) {
        return Outcome::Raised;
    }
}

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

} // namespace

// Stored blocks are outside input: no NaN or infinity gets in, levels are
// kept to what the page can set, and a refused block changes nothing.
TEST(EffectSettings, VolumeBlocksAreClampedOrRefused)
{
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        Outcome outcome;
        double volume;
    } cases[] = {
        {"in range", block({2.0}), Outcome::Applied, 2.0},
        {"trailing bytes ignored", block({0.25}, 9), Outcome::Applied, 0.25},
        {"short", std::vector<unsigned char>(7, 0), Outcome::Raised, 0.5},
        {"NaN", block({notANumber}), Outcome::Refused, 0.5},
        {"infinite", block({infinity}), Outcome::Refused, 0.5},
        {"minus infinite", block({-infinity}), Outcome::Refused, 0.5},
        {"above +20 dB", block({1e300}), Outcome::Applied, 10.0},
        {"zero", block({0.0}), Outcome::Applied, 1e-8},
        {"negative", block({-3.0}), Outcome::Applied, 1e-8},
    };
    // Each row starts at 0.5, so Refused and Raised rows show the volume unchanged. Applied values
    // are clamped to 10.0 (+20 dB) and 1e-8 (20·log10 gives -160 dB), so zero and negative volumes
    // come back as 1e-8.
    for (const Case& row : cases) {
        VolumeEffect volume;
        volume.setVolume(0.5);
        EXPECT_EQ(readBlock(volume, row.bytes), row.outcome) << row.name;
        EXPECT_EQ(volume.volume(), row.volume) << row.name;
    }
}

TEST(EffectSettings, FadeBlocksAreClampedOrRefusedAsAWhole)
{
    using S = FadeEffect::Settings;
    // A block holds from and to as doubles, then the curve byte; any non-zero byte such as 0x80
    // reads as 1. Linear levels clamp into 0..1 and logarithmic ones into -160..0 dB, so 0.5 and
    // 1.0 read as decibels become 0 and 0. A non-finite value refuses the whole block. A block
    // missing the byte or the end raises, even when its start is NaN.
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        Outcome outcome;
        S settings;
    } cases[] = {
        {"linear in range", block({0.0, 1.0}, 0), Outcome::Applied, {0.0, 1.0, 0}},
        {"logarithmic in range", block({-96.0, 0.0}, 1), Outcome::Applied, {-96.0, 0.0, 1}},
        {"curve byte other than 1", block({-12.0, 0.0}, 0x80), Outcome::Applied, {-12.0, 0.0, 1}},
        {"linear out of range", block({-1.0, 4.0}, 0), Outcome::Applied, {0.0, 1.0, 0}},
        {"logarithmic out of range", block({-500.0, 3.0}, 1), Outcome::Applied, {-160.0, 0.0, 1}},
        {"gains read as decibels", block({0.5, 1.0}, 1), Outcome::Applied, {0.0, 0.0, 1}},
        {"NaN start", block({notANumber, 1.0}, 0), Outcome::Refused, {0.25, 0.75, 0}},
        {"infinite end", block({0.0, -infinity}, 1), Outcome::Refused, {0.25, 0.75, 0}},
        {"no curve byte", block({0.5, 0.5}), Outcome::Raised, {0.25, 0.75, 0}},
        {"only the start", block({notANumber}), Outcome::Raised, {0.25, 0.75, 0}},
    };
    for (const Case& row : cases) {
        FadeOutEffect fade;
        // A known start, so Refused and Raised rows can show that nothing changed.
        fade.setSettings({0.25, 0.75, 0});
        EXPECT_EQ(readBlock(fade, row.bytes), row.outcome) << row.name;
        const S& got = fade.settings();
        EXPECT_EQ(got.from, row.settings.from) << row.name;
        EXPECT_EQ(got.to, row.settings.to) << row.name;
        EXPECT_EQ(got.logarithmic, row.settings.logarithmic) << row.name;
    }
}

TEST_F(Effects, ChainsRunTheirEffectsInOrderAsOneUndoStep)
{
    VolumeEffect double_;
    double_.setVolume(2.0);
    // The volume link stores double_'s settings; the invert link stores no settings at all.
    std::vector<ChainLink> links = {
        {location("Громкость"), [&](Obase::ConfigWrite& stream) { return double_.WriteConfig(stream); }},
        {location("Инверсия"), [](Obase::ConfigWrite&) { return true; }},
    };
    ASSERT_TRUE(saveChain(documents.settings(), "Louder and inverted", links));
    auto document = stereoRamp(documents, 10);
    ASSERT_EQ(runChain(*document, "Louder and inverted"), std::nullopt);
    // Frame 4's left value of 5, doubled and negated, gives -10.
    EXPECT_EQ(framesOf(*document).samples[2 * 4], -10.0f);
    // The whole chain is one undo step under this name.
    EXPECT_STREQ(document->undoName(), "Effect Chain");
}

// A preview reads the train on the device's thread while the page changes
// the settings on the interface thread; the thread checker watches this.
TEST(EffectSettings, ChangeWhileAnotherThreadReads)
{
    // A plain TEST, so it keeps its own documents.
    TestDocuments documents;
    for (const char* name : { "Громкость", "Нарастание", "Эхо", "Реверберация" }) {
        // 200000 frames keep the reader busy long enough for many setting changes.
        auto document = stereoRamp(documents, 200000);
        TrainEffect train(*document);
        // A false optional means no error; the new effect is the train's last link.
        ASSERT_FALSE(createFromLocation(location(name), train, documents.clipboard())) << name;
        // Only the cast that matches the created effect gives a non-null pointer.
        auto* volume = dynamic_cast<VolumeEffect*>(train.last());
        auto* fade = dynamic_cast<FadeEffect*>(train.last());
        auto* echo = dynamic_cast<EchoEffect*>(train.last());
        auto* reverb = dynamic_cast<ReverbEffect*>(train.last());
        std::atomic<bool> finished { false };
        // Reads 256-frame blocks until read returns 0, then tells the main thread to stop.
        std::thread reader([&] {
            std::vector<float> block(2 * 256);
            while (train.read(block.data(), 256) > 0) {
            }
            finished = true;
        });
        // Flips the settings each pass between far-apart values (echo delays of 0.01 and 2.0,
        // repeats from 1 to 10), so reads meet both old and new settings.
        for (int i = 0; !finished; ++i) {
            if (volume)
                volume->setVolume(i % 2 ? 0.5 : 0.25);
            if (fade)
                fade->setSettings({ 0.0, i % 2 ? 1.0 : 0.5, 0 });
            if (echo)
                echo->setSettings({ i % 2 ? 0.01 : 2.0, 0.5, 0.5, i % 10 + 1, 1, 1 });
            if (reverb)
                reverb->setSettings({ 0.5, i % 2 ? 0.1 : 3.0, i % 2 ? 0.5 : 2.0 });
        }
        // Joined before train and document go out of scope, since the reader uses both.
        reader.join();
    }
}

// Echo's tail lengthens the selected channel only: the other is taken again
// from the document, so it keeps every sample, in the tail as well.
TEST_F(Effects, EchoOnOneChannelLeavesTheOtherAlsoInTheTail)
{
    EchoEffect echo;
    echo.moduleName = builtinEffectModuleName;
    // As the expected samples bear out: a delay of 100 frames, a factor of 0.5 per repeat, and 2
    // repeats.
    echo.setSettings({ 0.1, 0.5, 0.0, 2, 0, 1 });
    ASSERT_TRUE(savePreset(documents.settings(), effectPresetGroup, echo, "Tail"));
    auto document = stereoRamp(documents, 3000);
    document->selectionStart = 100;
    document->selectionEnd = 1100;
    document->channelSelection = 1;
    ASSERT_EQ(runEffect(*document, location("Эхо"), "Tail"), std::nullopt);
    Frames frames = framesOf(*document);
    ASSERT_EQ(frames.length(), 3200) << "the left channel grows by two repeats of 100 frames";
    // The signal fed to the echo: the left samples inside 100..1100, and 0 elsewhere.
    auto input = [](int64_t i) { return i >= 100 && i < 1100 ? static_cast<float>(i + 1) : 0.0f; };
    for (int64_t i = 0; i < 3200; ++i) {
        float left = static_cast<float>(i + 1);
        // From frame 1300 on, the rest of the left channel is shifted by the 200 added frames.
        if (i >= 1300)
            left = static_cast<float>(i - 200 + 1);
        else if (i >= 100)
            left = input(i) + 0.5f * input(i - 100) + 0.25f * input(i - 200);
        ASSERT_EQ(frames.samples[2 * i], left) << i;
        // The right channel keeps its 3000 samples, and the 200 added frames are zero.
        ASSERT_EQ(frames.samples[2 * i + 1], i < 3000 ? -static_cast<float>(i + 1) : 0.0f) << i;
    }
}
