#include "config/config_store.h"
#include "config/settings_stream.h"
#include "document/sound_document.h"
#include "effects/auto_trim.h"
#include "effects/builtin_effects.h"
#include "effects/channel_mix.h"
#include "effects/doppler.h"
#include "effects/effect_manager.h"
#include "effects/flanger.h"
#include "effects/interpolate.h"
#include "effects/level_match.h"
#include "effects/level_scanners.h"
#include "effects/mechanize.h"
#include "effects/offset.h"
#include "effects/remove_vocals.h"
#include "effects/shape_effects.h"
#include "effects/smoother.h"
#include "effects/wave_transform.h"
#include "pipeline/train.h"
#include "support/frames_model.h"
#include "support/samples_source.h"
#include "support/stores.h"
#include "support/temporary_folder.h"
#include "support/test_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <random>
#include <vector>

namespace {

class OtherEffects : public ::testing::Test {
protected:
    TestDocuments documents;
};

std::unique_ptr<SoundDocument> documentOf(DocumentContext& documents, const Frames& samples, int rate)
{
    auto document = std::make_unique<SoundDocument>(
        documents, 0.0, rate, samples.channels, MemoryKind, Referencer<Oap::Format>());
    if (samples.length() > 0) {
        RegionRef store = memoryStoreOf(samples);
        document->insertRegion(store.get(), 0);
    }
    document->selectionStart = 0;
    document->selectionEnd = samples.length();
    return document;
}

Frames framesOf(SoundDocument& document)
{
    Frames frames { document.channels(),
        std::vector<float>(static_cast<size_t>(document.length() * document.channels())) };
    SoundDocument::Reader reader(document);
    for (int64_t at = 0; at < document.length();)
        at += reader.read(frames.samples.data() + at * document.channels(), at, 8192);
    return frames;
}


// A progress object that answers yes and counts itself released.
struct CountingProgress final : Ofx::Progress {
    int* released;
    explicit CountingProgress(int* counter)
        : released(counter)
    {
    }
    void release() override
    {
        ++*released;
        delete this;
    }
    void setup(const char*, double, double) override { }
    void begin() override { }
    bool update(double) override { return true; }
    void end() override { }
};


} // namespace

// Every effect the menu offers runs on the smallest selection, on a second
// of mono and on a second of stereo; the stereo-only ones only on stereo, as
// their commands are enabled only there.
TEST_F(OtherEffects, EveryMenuEffectRunsOnOneFrameMonoAndStereo)
{
    std::mt19937 random(19);
    struct Selection {
        const char* name;
        int channels;
        int64_t frames;
    } selections[] = { { "one frame", 2, 1 }, { "one frame mono", 1, 1 }, { "a second of mono", 1, 8000 },
        { "a second of stereo", 2, 8000 } };
    const Ofx::Interface& table = builtinEffectInterface();
    int ran = 0;
    for (const Selection& selection : selections) {
        Frames samples = randomFrames(selection.channels, selection.frames, random);
        for (float& sample : samples.samples)
            sample *= 0.5f;
        for (int i = 0; i < table.count; ++i) {
            const Ofx::EffectEntry& entry = table.entries[i];
            if (!builtinEffectAvailable(entry.name) || ((entry.flags & Ofx::StereoOnly) && selection.channels != 2))
                continue;
            SCOPED_TRACE(std::string(entry.name) + ", " + selection.name);
            auto document = documentOf(documents, samples, 8000);
            EXPECT_EQ(runEffect(*document, effectLocation(entry.name, builtinEffectModuleName)), std::nullopt);
            EXPECT_EQ(document->channels(), selection.channels);
            Frames after = framesOf(*document);
            EXPECT_GE(after.length(), 1);
            for (float sample : after.samples)
                ASSERT_TRUE(std::isfinite(sample));
            ++ran;
        }
    }
    EXPECT_GE(ran, 4 * 20);
}

TEST(EffectTable, TheThirteenOtherEffectsAreMadeWithTheirTableFlags)
{
    for (const auto* entry : { &autoTrimDescriptor, &dopplerDescriptor, &flangerDescriptor,
             &interpolateDescriptor, &mechanizeDescriptor, &offsetDescriptor, &smootherDescriptor,
             &channelMixDescriptor, &maxMatchDescriptor, &panDescriptor, &removeVocalsDescriptor,
             &matchDescriptor, &volumeShapeDescriptor }) {
        Ofx::Effect* effect = createBuiltinEffect(entry->name);
        ASSERT_NE(effect, nullptr) << entry->name;
        EXPECT_EQ(effect->Flags(), entry->flags) << entry->name;
        const Ofx::Interface& table = builtinEffectInterface();
        bool listed = false;
        for (int i = 0; i < table.count; ++i)
            listed |= std::string(table.entries[i].name) == entry->name && table.entries[i].flags == entry->flags;
        EXPECT_TRUE(listed) << entry->name;
        effect->Release();
    }
}

// The backward pass must see every frame of the tail even when the source
// gives a few frames per read: a short read is not the start of the file.
TEST(AutoTrim, ShortReadsStillFindTheLastLoudFrame)
{
    const int rate = 8000;
    struct Case {
        const char* name;
        int32_t most;
    } cases[] = { { "whole blocks", 8192 }, { "1000 per read", 1000 }, { "7 per read", 7 }, { "1 per read", 1 } };
    // Silence, 0.3 s of tone, then 2.2 s of silence: the tail spans
    // several of the backward pass's blocks.
    std::vector<float> samples(static_cast<size_t>(rate * 3), 0.0f);
    const int64_t loudFrom = rate / 2, loudTo = rate / 2 + rate * 3 / 10;
    for (int64_t i = loudFrom; i < loudTo; ++i)
        samples[static_cast<size_t>(i)] = 0.5f;
    for (const Case& c : cases) {
        SamplesSource source(samples, 1, rate, -1, c.most);
        AutoTrimEffect trim;
        ASSERT_TRUE(trim.link(&source));
        int released = 0;
        ASSERT_TRUE(trim.scan(*new CountingProgress(&released))) << c.name;
        EXPECT_EQ(released, 1) << c.name;
        // The fifth loud frame from either side, widened by an eighth of a second.
        EXPECT_EQ(trim.firstKept(), loudFrom + 5 - rate / 8) << c.name;
        EXPECT_EQ(trim.endKept(), loudTo - 5 + rate / 8) << c.name;
        std::vector<float> out = readAll(trim, 1);
        EXPECT_EQ(static_cast<int64_t>(out.size()), trim.endKept() - trim.firstKept()) << c.name;
    }
}

// A waveform is as loud below zero as above it.
TEST(AutoTrim, QuietIsDecidedOnTheMagnitude)
{
    const int rate = 8000;
    struct Case {
        const char* name;
        float level;
        int64_t first, end; // kept
    } cases[] = {
        { "positive", 0.25f, 4000 + 5 - 1000, 6000 - 5 + 1000 },
        { "negative", -0.25f, 4000 + 5 - 1000, 6000 - 5 + 1000 },
        { "negative below the threshold", -0.004f, 0, 1 },
    };
    for (const Case& c : cases) {
        std::vector<float> samples(static_cast<size_t>(rate * 2), 0.0f);
        for (int64_t i = 4000; i < 6000; ++i)
            samples[static_cast<size_t>(i)] = c.level;
        SamplesSource source(samples, 1, rate);
        AutoTrimEffect trim;
        ASSERT_TRUE(trim.link(&source));
        int released = 0;
        ASSERT_TRUE(trim.scan(*new CountingProgress(&released))) << c.name;
        EXPECT_EQ(trim.firstKept(), c.first) << c.name;
        EXPECT_EQ(trim.endKept(), c.end) << c.name;
    }
}

namespace {

// A clipboard reader that never delivers, even after a rewind.
class Empty final : public Ofx::Transform {
public:
    Empty(int channels, int rate)
    {
        channelCount = channels;
        sampleRate = rate;
    }
    int32_t read(float*, int32_t) override { return 0; }
};

} // namespace

// A modulator with nothing in it cannot modulate: the sound passes, and the
// effect does not wait for frames that never come.
TEST(Mechanize, AModulatorThatDeliversNothingPassesTheSoundUnchanged)
{
    for (int channels : { 1, 2 }) {
        std::vector<float> samples(static_cast<size_t>(3000 * channels));
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = 0.001f * static_cast<float>(i % 500);
        SamplesSource source(samples, channels, 8000);
        MechanizeEffect mechanize;
        ASSERT_TRUE(mechanize.link(&source));
        ASSERT_TRUE(mechanize.setAuxiliary(new Empty(channels, 8000), 0));
        ASSERT_TRUE(mechanize.clipboardMatches());
        mechanize.setWaveform(MechanizeEffect::Clipboard);
        EXPECT_EQ(readAll(mechanize, channels), samples) << channels << " channels";
    }
}

// The new effect's band of 20 to 20 Hz has no band-stop: the effect cancels
// and adds nothing back, and never gives a NaN.
TEST(RemoveVocals, AnEmptyBandTurnsTheBandStopOff)
{
    struct Case {
        const char* name;
        RemoveVocalsEffect::Settings settings;
        bool on;
    } cases[] = {
        { "new effect", { 1.0, 1e-10, 20, 20 }, false },
        { "new effect, band-stop level up", { 1.0, 1.0, 20, 20 }, false },
        { "band above half the rate, held below it", { 1.0, 1.0, 5000, 6000 }, true },
        { "from above to", { 1.0, 1.0, 3000, 2000 }, false },
        { "page's default band", { 1.0, 1.0, 300, 2500 }, true },
        { "narrow band widened down", { 1.0, 1.0, 300, 310 }, true },
    };
    std::vector<float> samples(8000 * 2);
    for (size_t i = 0; i < samples.size(); i += 2) {
        samples[i] = static_cast<float>(0.5 * std::sin(0.05 * static_cast<double>(i)));
        samples[i + 1] = static_cast<float>(0.25 * std::sin(0.11 * static_cast<double>(i)));
    }
    for (const Case& c : cases) {
        SamplesSource source(samples, 2, 8000);
        RemoveVocalsEffect effect;
        ASSERT_TRUE(effect.link(&source));
        effect.setSettings(c.settings);
        EXPECT_EQ(effect.bandStopOn(), c.on) << c.name;
        std::vector<float> out = readAll(effect, 2);
        ASSERT_EQ(out.size(), samples.size()) << c.name;
        for (size_t i = 0; i < out.size(); i += 2) {
            ASSERT_TRUE(std::isfinite(out[i]) && std::isfinite(out[i + 1])) << c.name << " frame " << i / 2;
            if (!c.on) {
                const auto cancelled = static_cast<float>(static_cast<double>(samples[i]) - samples[i + 1]);
                ASSERT_EQ(out[i], cancelled) << c.name << " frame " << i / 2;
                ASSERT_EQ(out[i + 1], cancelled) << c.name << " frame " << i / 2;
            }
        }
    }
}

// The sliding peak of the last L magnitudes, against a plain maximum over
// the window.
TEST(ShortPeakLevel, IsTheLargestOfTheLastMagnitudes)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    for (int32_t length : { 1, 2, 3, 41, 221 }) {
        ShortPeakLevel peak(length);
        std::vector<float> pushed;
        for (int i = 0; i < 3000; ++i) {
            // Runs of falling values make the maximum leave the window often.
            float x = i % 97 < 50 ? sample(random) : 1.0f - static_cast<float>(i % 97) / 97.0f;
            pushed.push_back(std::abs(x));
            float want = *std::max_element(pushed.end() - std::min<size_t>(pushed.size(), length), pushed.end());
            ASSERT_EQ(peak.push(x), want) << "length " << length << " push " << i;
        }
    }
    EXPECT_EQ(ShortPeakLevel(0).push(0.5f), 0.0f);
}

TEST(TransformWave, FunctionsHaveTheirValuesAtTheStartOfAPeriod)
{
    struct Case {
        TransformWave::Function function;
        double phase, value;
    } cases[] = {
        { TransformWave::Sine, 0.25, 1.0 },
        { TransformWave::Triangle, 0.0, -1.0 },
        { TransformWave::Triangle, 0.5, 1.0 },
        { TransformWave::Square, 0.25, 0.0 },
        { TransformWave::Square, 0.75, 1.0 },
        { TransformWave::UnipolarSine, 0.0, 0.5 },
        { TransformWave::UnipolarTriangle, 0.0, 1.0 },
        { TransformWave::UnipolarTriangle, 0.5, 0.0 },
    };
    for (const Case& c : cases)
        EXPECT_NEAR(TransformWave::value(c.function, c.phase), c.value, 1e-15) << c.function << " at " << c.phase;
}

// Pan's curve is neutral at 0 and does not jump to full left after its last
// point.
TEST(Pan, AfterTheLastPointTheBalanceStaysWhereTheCurveEnds)
{
    const int rate = 1000;
    std::vector<float> samples(static_cast<size_t>(rate * 2), 0.25f);
    for (size_t i = 1; i < samples.size(); i += 2)
        samples[i] = -0.5f;
    SamplesSource source(samples, 2, rate);
    PanEffect pan;
    ASSERT_TRUE(pan.link(&source));
    ShapeRecord shape = pan.shape();
    // The curve ends at 0 half-way through the selection.
    shape.points[1] = { 0.5, 0.0 };
    pan.setShape(shape);
    std::vector<float> out = readAll(pan, 2);
    ASSERT_EQ(out.size(), samples.size());
    EXPECT_EQ(
        std::vector<float>(out.begin() + rate, out.end()), std::vector<float>(samples.begin() + rate, samples.end()));
}

// The ring starts cleared, so a run begins with the mean of what it has
// seen; a new length takes the stored samples it now spans into its sum.
TEST(Smoother, StartsFromSilenceAndTakesANewLengthAtOnce)
{
    std::vector<float> samples { 1, 2, 4, 8, 16, 32, 64, 128 };
    struct Case {
        const char* name;
        int32_t length;
        double volume;
        int32_t changedLength; // from frame 4 on
        std::vector<float> expected;
    } cases[] = {
        { "length 2", 2, 1.0, 2, { 0.5f, 1.5f, 3, 6, 12, 24, 48, 96 } },
        { "length 2, twice as loud", 2, 2.0, 2, { 1, 3, 6, 12, 24, 48, 96, 192 } },
        { "length 3, then 2", 3, 1.0, 2, { 1 / 3.0f, 1, 7 / 3.0f, 14 / 3.0f, 12, 24, 48, 96 } },
        { "length 2, then 4", 2, 1.0, 4, { 0.5f, 1.5f, 3, 6, 7.5f, 15, 30, 60 } },
    };
    for (const Case& c : cases) {
        SamplesSource source(samples, 1, 8000);
        SmootherEffect smoother;
        smoother.setSettings({ c.length, c.volume });
        ASSERT_TRUE(smoother.link(&source));
        std::vector<float> out(8);
        ASSERT_EQ(smoother.read(out.data(), 4), 4) << c.name;
        smoother.setSettings({ c.changedLength, c.volume });
        ASSERT_EQ(smoother.read(out.data() + 4, 4), 4) << c.name;
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_FLOAT_EQ(out[i], c.expected[i]) << c.name << " frame " << i;
        smoother.reset();
        ASSERT_EQ(smoother.read(out.data(), 1), 1);
        EXPECT_FLOAT_EQ(out[0], static_cast<float>(c.volume / c.changedLength)) << c.name << ": reset clears the ring";
    }
}

// A preview started from the dialog begins at the point being edited; once
// a run has read, editing no longer moves it.
TEST(Pan, ANewShapeMovesARunThatHasNotStartedToThePointBeingEdited)
{
    const int rate = 1000;
    std::vector<float> samples(static_cast<size_t>(rate * 2));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(i / 2) / rate;
    SamplesSource source(samples, 2, rate);
    PanEffect pan;
    ASSERT_TRUE(pan.link(&source));
    ShapeRecord shape = pan.shape();
    shape.points[2] = shape.points[1];
    shape.points[1] = { 0.25, 0.0 };
    shape.count = 3;
    struct Case {
        int currentPoint;
        double startsAt; // seconds
    } cases[] = { { 1, 0.25 }, { 0, 0.0 }, { 2, 0.0 } /* the last point: stays */, { -1, 0.0 } };
    for (const Case& c : cases) {
        pan.reset();
        pan.setShape(shape, c.currentPoint);
        float frame[2];
        ASSERT_EQ(pan.read(frame, 1), 1);
        EXPECT_FLOAT_EQ(frame[0], static_cast<float>(c.startsAt)) << "point " << c.currentPoint;
        EXPECT_TRUE(pan.started());
        pan.setShape(shape, 1);
        ASSERT_EQ(pan.read(frame, 1), 1);
        EXPECT_FLOAT_EQ(frame[0], static_cast<float>(c.startsAt + 1.0 / rate)) << "a started run is not moved";
    }
}
