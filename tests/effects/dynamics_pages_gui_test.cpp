/*
 * Drives the editor pages of the dynamics effects through their widgets. It checks that each page
 * first shows the effect's defaults and that edits reach the effect's settings, including
 * conversions between decibels and linear values. The fixture makes sure the Qt application exists
 * before each test. The helper type stands in for a user typing into a number box and confirming.
 * Selection is a source with one loud sample, so the maximize scan finds a known peak.
 */
#include "controls/shape_box.h"
#include "controls/value_frames.h"
#include "effects/builtin_effects.h"
#include "effects/declick.h"
#include "effects/dynamics.h"
#include "effects/effect_manager.h"
#include "effects/expander.h"
#include "effects/loudness.h"
#include "effects/maximize.h"
#include "effects/pages/compressor_graph.h"
#include "effects/pages/dynamics_pages.h"
#include "effects/pages/effect_page.h"
#include "effects/pages/loudness_page.h"
#include "effects/pages/shape_page.h"
#include "effects/silencer.h"
#include "support/own_settings.h"
#include "support/qt_application.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include <gtest/gtest.h>

#include <cmath>

namespace {

class DynamicsPages : public ::testing::Test, WithApplication {
protected:
    void SetUp() override
    {
        // The widgets need an application object before any page is built.
        testApplication();
    }

    OwnSettings settings;
};

void type(NumberFrame* frame, const char* text)
{
    frame->valueEdit->setText(QString::fromLatin1(text));
    // Setting the text alone does not reach the effect; validate commits it, and the tests read
    // the effect's settings right after.
    frame->valueEdit->validate(false);
}

struct Selection final : Ofx::Transform {
    explicit Selection(int channels) { channelCount = channels; }
    int32_t read(float* buffer, int32_t count) override
    {
        // One loud sample in the middle of quiet.
        const int32_t got = std::min(count, left_);
        std::fill(buffer, buffer + static_cast<int64_t>(got) * channelCount, 0.0f);
        // The loud frame is frame 500. It falls in the read during which left_ crosses 500, and
        // its index in that buffer is left_ − 500, on channel 0 only.
        if (left_ > 500 && left_ - got <= 500)
            buffer[static_cast<int64_t>(left_ - 500) * channelCount] = 0.5f;
        left_ -= got;
        return got;
    }
    // Restores all 1000 frames, so the selection can be read again from its start.
    void reset() override { left_ = 1000; }
    int32_t left_ = 1000;
};

} // namespace

TEST_F(DynamicsPages, EachEffectHasItsPageAndHelp)
{
    struct Row {
        const char* name;
        const char* helpKey;
        int flags;
    };
    const Row rows[] = {
        { dynamicsDescriptor.name, "effect_dynamics", Obase::PageResizable },
        { expanderDescriptor.name, "effect_expander", 0 },
        { maximizeDescriptor.name, "effect_maximize", 0 },
        { loudnessDescriptor.name, "effect_loudness", 0 },
        { silencerDescriptor.name, "effect_silencereduction", 0 },
        { declickDescriptor.name, "effect_popclick", 0 },
    };
    for (const Row& row : rows) {
        // The effect is made through its location in the built-in module, as a host would make it,
        // not by constructing the class.
        Ofx::Effect* effect = createEffect(builtinEffectModules(), splitEffectLocation(effectLocation(row.name, builtinEffectModuleName)));
        ASSERT_NE(effect, nullptr) << row.name;
        Obase::Page* page = effectPage(*effect);
        ASSERT_NE(page, nullptr) << row.name;
        EXPECT_STREQ(page->helpKey(), row.helpKey);
        // Every page carries the host and help flags; of these rows, only the curve page adds the
        // resizable one.
        EXPECT_EQ(page->pageFlags(), Obase::PageOfHost | Obase::PageHasHelp | row.flags) << row.name;
        EXPECT_GE(page->width(), 334) << row.name;
        page->Release();
        effect->Release();
    }
}

TEST_F(DynamicsPages, TheCurvePageSpansMinusOneToOneAndPushesItsPoints)
{
    DynamicsEffect effect;
    ShapePage page(effect);
    page.showSettings();
    EXPECT_EQ(page.shapeBox->xMin(), -1);
    EXPECT_EQ(page.shapeBox->xMax(), 1);
    EXPECT_EQ(page.shapeBox->yMin(), -1);
    EXPECT_EQ(page.shapeBox->yMax(), 1);
    // setPoint(2) selects the point that is read back below as points[1], the right end at x = 1;
    // its new y must reach the effect's shape.
    page.shapeBox->setPoint(2);
    page.currentY->setText(QStringLiteral("0.5"));
    page.currentY->validate(false);
    const ShapeRecord shape = effect.shape();
    ASSERT_EQ(shape.count, 2);
    EXPECT_EQ(shape.points[1].x, 1.0);
    EXPECT_DOUBLE_EQ(shape.points[1].y, 0.5);
}

TEST_F(DynamicsPages, TheLoudnessPageShowsTheScanAndPushesTargetAndCeiling)
{
    LoudnessEffect effect;
    LoudnessPage page(effect);
    page.showSettings();
    EXPECT_EQ(page.target->value(), -23);
    EXPECT_EQ(page.ceiling->value(), -1);
    type(page.target, "-16");
    type(page.ceiling, "-2");
    // Target and ceiling are kept in decibels as typed, while the compressor page below converts
    // to linear values.
    EXPECT_EQ(effect.settings().target, -16);
    EXPECT_EQ(effect.settings().ceiling, -2);
    EXPECT_TRUE(page.measured->text().contains(QStringLiteral("measured when the effect runs")));
}

TEST_F(DynamicsPages, TheCompressorPageShowsAndPushesItsSettings)
{
    ExpanderEffect effect;
    ExpanderPage page(effect);
    page.showSettings();
    EXPECT_EQ(page.mode->currentIndex(), 0) << "expanding";
    EXPECT_NEAR(page.threshold->value(), -15, 1e-9);
    EXPECT_EQ(page.attackList->currentText(), QStringLiteral("0.100"));
    EXPECT_TRUE(page.anticipate->isChecked());
    EXPECT_TRUE(page.smoother->isChecked());

    page.mode->setCurrentIndex(1);
    emit page.mode->activated(1);
    // The multiplier box is in decibels: −6.0206 dB is the factor 0.5 checked below, and −20 dB
    // for the threshold becomes 0.1.
    type(page.multiplier, "-6.0206");
    type(page.threshold, "-20");
    page.attackList->setCurrentIndex(page.attackList->findData(0.025));
    emit page.attackList->activated(page.attackList->currentIndex());
    type(page.release, "0.5");
    page.smoother->setChecked(false);
    const ExpanderEffect::Settings settings = effect.settings();
    // Mode index 1 is compressing, stored as expand 0; the default index 0 is expanding.
    EXPECT_EQ(settings.expand, 0);
    EXPECT_NEAR(settings.multiplier, 0.5, 1e-5);
    EXPECT_NEAR(settings.threshold, 0.1, 1e-9);
    EXPECT_EQ(settings.attack, 0.025);
    EXPECT_EQ(settings.release, 0.5);
    EXPECT_EQ(settings.smooth, 0);
    EXPECT_EQ(settings.anticipate, 1);
    // 2:1 above -20 dB: 0 dB in comes out at -10 dB, -40 dB unchanged.
    EXPECT_NEAR(page.graph->outputDb(0), -10, 1e-3);
    EXPECT_NEAR(page.graph->outputDb(-40), -40, 1e-9);
    // toScreen puts higher output levels nearer the top: the point at −10 dB has a smaller y than
    // the one at −40 dB.
    EXPECT_LT(page.graph->toScreen(0, -10).y(), page.graph->toScreen(-40, -40).y());
}

TEST_F(DynamicsPages, TheMaximizePageShowsThePeaksTheScanFound)
{
    Selection selection(2);
    MaximizeEffect effect;
    ASSERT_TRUE(effect.link(&selection));
    struct Quiet final : Ofx::Progress {
        void release() override { }
        void setup(const char*, double, double) override { }
        void begin() override { }
        bool update(double) override { return true; }
        void end() override { }
    } progress;
    // The scan has to run before the page is built, since the page shows the peaks it found.
    ASSERT_TRUE(effect.scan(progress));
    MaximizePage page(effect);
    page.showSettings();
    // The left channel's single 0.5 sample shows as its level, its decibels and its time. The
    // silent right channel shows the −200 dB the page gives to zero.
    EXPECT_EQ(page.leftPeak->text(), QStringLiteral("0.5000 (-6.02dB) @ 0.011 сек"));
    EXPECT_EQ(page.rightPeak->text(), QStringLiteral("0.0000 (-200.00dB) @ 0.000 сек"));
    EXPECT_NEAR(page.volumeFrame->value(), 0, 1e-9);
    type(page.volumeFrame, "-6.0206");
    // A target of −6.02 dB equals the found peak of 0.5, so the gain stays at 1.
    EXPECT_NEAR(effect.gain(), 1.0, 1e-4) << "the peak is already at the target";
}

TEST_F(DynamicsPages, TheSilencePageJoinsOverTheLengthItKeeps)
{
    SilencerEffect effect;
    SilenceReductionPage page(effect);
    page.showSettings();
    EXPECT_EQ(page.minimumLength->value(), 1);
    EXPECT_NEAR(page.threshold->value(), -48, 1e-9);
    type(page.minimumLength, "2.5");
    type(page.threshold, "-40");
    const SilencerEffect::Settings settings = effect.settings();
    EXPECT_EQ(settings.keepLength, 2.5);
    // Typing the minimum length sets the join length to the same value.
    EXPECT_EQ(settings.joinLength, 2.5);
    // −40 dB typed becomes a linear threshold of 0.01.
    EXPECT_NEAR(settings.threshold, 0.01, 1e-9);
}

TEST_F(DynamicsPages, TheClickPageSetsTheSensitivityInPerCent)
{
    DeclickEffect effect;
    PopClickPage page(effect);
    page.showSettings();
    EXPECT_EQ(page.tolerance->value(), 1000);
    type(page.tolerance, "250");
    // The tolerance box is in per cent: 250 becomes a sensitivity of 2.5, so the 1000 shown at
    // first stands for 10.
    EXPECT_DOUBLE_EQ(effect.sensitivity(), 2.5);
}
