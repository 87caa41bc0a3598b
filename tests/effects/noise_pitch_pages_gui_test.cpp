/*
 * Drives the pitch, time warp and noise reduction pages through their widgets and checks what
 * reaches each effect's settings. The fixture starts the test application and has scripted message
 * boxes answer for the owner widget, recording each warning so tests can count them. type and
 * choose act as a user editing a field or picking a list item. Sines is a two-second stereo tone
 * source that can start later than 0 s, like a selection. Each page is built on an effect and
 * shown before its widgets are used.
 */
#include "controls/shape_box.h"
#include "controls/value_fields.h"
#include "controls/value_frames.h"
#include "effects/builtin_effects.h"
#include "effects/effect_manager.h"
#include "effects/noise_reduction.h"
#include "effects/pages/effect_page.h"
#include "effects/pages/noise_page.h"
#include "effects/pages/time_pages.h"
#include "effects/pitch.h"
#include "effects/time_warp.h"
#include "support/own_settings.h"
#include "support/qt_application.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

class NoisePitchPages : public ::testing::Test, WithApplication {
protected:
    void SetUp() override
    {
        testApplication();
        boxes.answerFor(owner);
    }

    OwnSettings settings;
    ScriptedBoxes boxes;
    QWidget owner;
};

void type(NumberFrame* frame, const char* text)
{
    frame->valueEdit->setText(QString::fromLatin1(text));
    // Validating after setText is what hands the value to the page; the tests read the effect's
    // settings right after.
    frame->valueEdit->validate(false);
}

void type(NumberEdit* edit, const char* text)
{
    edit->setText(QString::fromLatin1(text));
    edit->validate(false);
}

void choose(QComboBox* box, int data)
{
    const int index = box->findData(data);
    ASSERT_GE(index, 0) << data;
    box->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which Qt sends only for user choices, so it is
    // emitted here for the page to react.
    emit box->activated(index);
}

// Two seconds of a sine on each channel, from `start` seconds, positioned
// as a document reader is.
class Sines final : public Ofx::Transform {
public:
    Sines(int rate, double leftHz, double rightHz, double start = 0)
        : start_(start)
    {
        sampleRate = rate;
        channelCount = 2;
        // Two seconds of interleaved stereo: 2 × rate frames of two floats each, at amplitude 0.5.
        samples_.resize(static_cast<size_t>(2 * rate) * 2);
        for (int i = 0; i < 2 * rate; ++i) {
            samples_[2 * i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * leftHz * i / rate));
            samples_[2 * i + 1] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * rightHz * i / rate));
        }
    }
    int64_t frames() const { return static_cast<int64_t>(samples_.size()) / 2; }
    int32_t read(float* buffer, int32_t count) override
    {
        const auto got = static_cast<int32_t>(std::min<int64_t>(count, frames() - at_));
        std::memcpy(buffer, samples_.data() + at_ * 2, sizeof(float) * got * 2);
        at_ += got;
        return got;
    }
    void reset() override { at_ = 0; }
    double position() override { return start_ + static_cast<double>(at_) / sampleRate; }
    double startTime() override { return start_; }
    double endTime() override { return start_ + static_cast<double>(frames()) / sampleRate; }
    bool seek(double seconds) override
    {
        // Rounds to the nearest frame and refuses a time before the start or past the end; the end
        // itself is allowed.
        const auto frame = std::llround((seconds - start_) * sampleRate);
        if (frame < 0 || frame > frames())
            return false;
        at_ = frame;
        return true;
    }

private:
    std::vector<float> samples_;
    double start_;
    int64_t at_ = 0;
};

int loudest(const std::vector<float>& bins)
{
    // Starts at bin 1 so a DC term cannot be the loudest.
    return static_cast<int>(std::max_element(bins.begin() + 1, bins.end()) - bins.begin());
}

} // namespace

TEST_F(NoisePitchPages, EachHasItsPageAndHelpTopic)
{
    struct Row {
        const char* name;
        const char* helpKey;
        int flags;
    };
    QFile manual(QStringLiteral(OSTREVAN_SOURCE_DIR "/docs/help/manual.html"));
    ASSERT_TRUE(manual.open(QIODevice::ReadOnly));
    const QString topics = QString::fromUtf8(manual.readAll());
    for (Row row : { Row { pitchDescriptor.name, "effect_pitch", 0 },
             Row { timeWarpDescriptor.name, "effect_timewarp", 0 },
             Row { noiseReductionDescriptor.name, "effect_noisereduction", Obase::PageResizable } }) {
        Ofx::Effect* effect = createEffect(builtinEffectModules(), splitEffectLocation(effectLocation(row.name, builtinEffectModuleName)));
        ASSERT_NE(effect, nullptr) << row.name;
        Obase::Page* page = effectPage(*effect);
        ASSERT_NE(page, nullptr) << row.name;
        EXPECT_STREQ(page->helpKey(), row.helpKey);
        // Every page is expected to be hosted and to have help; only the noise reduction page also
        // adds the resizable flag.
        EXPECT_EQ(page->pageFlags(), Obase::PageOfHost | Obase::PageHasHelp | row.flags) << row.name;
        EXPECT_TRUE(topics.contains(QStringLiteral("id=\"%1\"").arg(QString::fromLatin1(row.helpKey)))) << row.helpKey;
        page->Release();
        effect->Release();
    }
}

TEST_F(NoisePitchPages, ThePitchPageSetsTheFactorInEitherUnit)
{
    PitchEffect effect;
    PitchPage page(effect, &owner);
    page.showSettings();
    // In the default unit only the scale field is live, so the semitone field and frame size start
    // disabled.
    EXPECT_FALSE(page.semitones->isEnabled());
    EXPECT_FALSE(page.fftSize->isEnabled()) << "frames only matter when the length is kept";
    type(page.scale, "150");
    EXPECT_DOUBLE_EQ(effect.settings().factor, 1.5);
    // Switching to semitones shows the current factor of 1.5 as semitones and cents, since 12 ×
    // log2 1.5 is about 7.02.
    page.unit->button(1)->click();
    EXPECT_EQ(effect.settings().bySemitone, 1);
    EXPECT_EQ(page.semitones->value(), 7) << "1.5 is 7 semitones and 1 cent";
    EXPECT_EQ(page.cents->value(), 1);
    struct Row {
        const char* semitones;
        const char* cents;
        double factor;
    };
    // Cents are hundredths of a semitone, so -3 and -25 give 2^(-3.25/12).
    for (Row row : { Row { "12", "0", 2.0 }, Row { "-12", "0", 0.5 }, Row { "0", "50", std::exp2(0.5 / 12) },
             Row { "-3", "-25", std::exp2(-3.25 / 12) } }) {
        type(page.semitones, row.semitones);
        type(page.cents, row.cents);
        EXPECT_NEAR(effect.settings().factor, row.factor, 1e-12) << row.semitones << " " << row.cents;
    }
    // Keeping the length enables the frame size; 13 and 95 are picked by item data, not by index.
    page.preserveLength->click();
    EXPECT_TRUE(page.fftSize->isEnabled());
    choose(page.fftSize, 13);
    choose(page.overlap, 95);
    const PitchEffect::Settings s = effect.settings();
    EXPECT_EQ(s.preserveLength, 1);
    EXPECT_EQ(s.fftBits, 13);
    EXPECT_EQ(s.overlapPercent, 95);
}

TEST_F(NoisePitchPages, TheTimeWarpPageRefusesASearchWiderThanItsWindow)
{
    Sines sound(8000, 300, 500);
    TimeWarpEffect effect;
    ASSERT_TRUE(effect.link(&sound));
    TimeWarpPage page(effect, &owner);
    page.showSettings();
    // The selection is the two seconds of Sines, so a target length can be offered.
    EXPECT_TRUE(page.by->button(1)->isEnabled()) << "a selection of 2 s can be given a length";
    page.algorithm->button(1)->click();
    // Window and search are typed in milliseconds and stored in seconds (10 becomes 0.01 and 5
    // becomes 0.005). A search of 20 is wider than the window of 10, so apply refuses with one
    // warning.
    type(page.window, "10");
    type(page.search, "20");
    EXPECT_FALSE(page.applyPage());
    ASSERT_EQ(boxes.warnings.size(), 1);
    EXPECT_EQ(boxes.warnings[0],
        QStringLiteral("Search range value must be less than window size for Similarity algorithm."));
    type(page.search, "5");
    EXPECT_TRUE(page.applyPage());
    page.by->button(1)->click();
    type(page.time, "3");
    TimeWarpEffect::Settings s = effect.settings();
    EXPECT_EQ(s.algorithm, TimeWarpEffect::Similarity);
    EXPECT_EQ(s.bySpeed, 0);
    EXPECT_DOUBLE_EQ(s.value, 3.0);
    EXPECT_DOUBLE_EQ(s.windowSize, 0.01);
    EXPECT_DOUBLE_EQ(s.searchRange, 0.005);
    // The search range matters only to the similarity algorithm.
    page.algorithm->button(2)->click();
    // With the third algorithm a search of 50 passes, and the warning count stays at one.
    type(page.search, "50");
    EXPECT_TRUE(page.applyPage());
    EXPECT_EQ(boxes.warnings.size(), 1);

    TimeWarpEffect unlinked;
    TimeWarpPage without(unlinked, &owner);
    without.showSettings();
    EXPECT_FALSE(without.by->button(1)->isEnabled()) << "no selection to measure a length against";
}

TEST_F(NoisePitchPages, TheNoisePageShowsTheSpectrumAtItsTimeAndTakesThePrint)
{
    const int rate = 16000;
    // Starting at 1.0 s makes the page's time default to the selection's start rather than to 0.
    Sines sound(rate, 1000, 3000, 1.0);
    NoiseReductionEffect effect;
    ASSERT_TRUE(effect.link(&sound));
    NoiseReductionPage page(effect, &owner);
    page.showSettings();
    EXPECT_EQ(page.printSource->checkedId(), NoiseReductionEffect::CurrentSpectrum);
    EXPECT_FALSE(page.printSource->button(NoiseReductionEffect::Clipboard)->isEnabled()) << "no clipboard";
    EXPECT_EQ(page.overlap->currentData().toInt(), 88) << "8 frames a length";
    EXPECT_DOUBLE_EQ(page.time->value(), 1.0) << "the selection's start";
    ASSERT_EQ(page.shownLeft().size(), 1024u);
    // 1024 bins mean a 2048-point transform, so 1000 Hz at 16000 Hz lands near bin 1000 × 2048 /
    // 16000 = 128.
    EXPECT_NEAR(loudest(page.shownLeft()), 1000.0 * 2048 / rate, 1);

    choose(page.overlap, 75);
    choose(page.fftSize, 10);
    type(page.scale, "150");
    NoiseReductionEffect::Settings s = effect.settings();
    // 75 % overlap is 4 frames a length, as 88 % is 8; 10 bits give 512 bins, which puts 3000 Hz
    // near bin 192.
    EXPECT_EQ(s.overlap, 4);
    EXPECT_EQ(s.fftBits, 10);
    EXPECT_DOUBLE_EQ(s.scale, 1.5);
    // No applyPage has run yet, so the page's own changes have already produced a print at the new
    // size.
    EXPECT_EQ(effect.noisePrint(0).size(), 512u);
    EXPECT_NEAR(loudest(effect.noisePrint(1)), 3000.0 * 1024 / rate, 1) << "the right channel's own print";

    page.printSource->button(NoiseReductionEffect::Envelope)->click();
    // The envelope print is taken on applyPage; its bins then all share one positive value, and no
    // warning is shown.
    EXPECT_TRUE(page.applyPage());
    const std::vector<float> print = effect.noisePrint(0);
    EXPECT_TRUE(std::all_of(print.begin(), print.end(), [&](float v) { return v == print[0]; }))
        << "a flat envelope takes the same off every bin";
    EXPECT_GT(print[0], 0.0f);
    EXPECT_TRUE(boxes.warnings.isEmpty());
}
