/*
 * Drives the filter effects' settings pages as a user would, under a test QApplication. Text typed
 * into number fields is committed with validate, and button clicks are sent to the page; the
 * checks then read the effect's settings directly, because the page writes into them as fields
 * change. Warnings from applyPage go to ScriptedBoxes, which records their text. The parametric
 * page test also sends mouse events to its box so that a band's point is dragged.
 */
#include "controls/value_frames.h"
#include "document/sound_document.h"
#include "effects/band_filter.h"
#include "effects/builtin_effects.h"
#include "effects/effect_manager.h"
#include "effects/equalizer.h"
#include "effects/pages/effect_page.h"
#include "effects/pages/filter_pages.h"
#include "effects/pages/parametric_box.h"
#include "effects/pages/parametric_page.h"
#include "effects/parametric_eq.h"
#include "effects/pass_filter.h"
#include "pipeline/train.h"
#include "support/own_settings.h"
#include "support/qt_application.h"
#include "support/ramp_document.h"
#include "support/test_engine.h"

#include <QButtonGroup>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>

namespace {

class FilterPages : public ::testing::Test, WithApplication {
protected:
    // A QApplication must exist before any widget; boxes then answers message boxes raised under
    // owner.
    void SetUp() override
    {
        testApplication();
        boxes.answerFor(owner);
    }

    OwnSettings settings;
    ScriptedBoxes boxes;
    QWidget owner;
    TestDocuments documents;
};

void type(NumberFrame* frame, const char* text)
{
    // validate(false) commits the text as an entry would, and that commit is what sends the value
    // on to the effect.
    frame->valueEdit->setText(QString::fromLatin1(text));
    frame->valueEdit->validate(false);
}

void type(NumberEdit* edit, const char* text)
{
    edit->setText(QString::fromLatin1(text));
    edit->validate(false);
}

} // namespace

TEST_F(FilterPages, EachFilterHasItsPageAndHelp)
{
    struct Row {
        const char* name;
        const char* helpKey;
        int flags;
    };
    const Row rows[] = {
        { equalizerDescriptor.name, "effect_equalizer", 0 },
        { passDescriptor.name, "effect_pass", 0 },
        { bandDescriptor.name, "effect_band", 0 },
        { parametricEqDescriptor.name, "effect_parametriceq", Obase::PageResizable },
    };
    for (const Row& row : rows) {
        Ofx::Effect* effect = createEffect(builtinEffectModules(), splitEffectLocation(effectLocation(row.name, builtinEffectModuleName)));
        ASSERT_NE(effect, nullptr) << row.name;
        Obase::Page* page = effectPage(*effect);
        ASSERT_NE(page, nullptr) << row.name;
        EXPECT_STREQ(page->helpKey(), row.helpKey);
        // Every page has PageOfHost and PageHasHelp; only the parametric page adds PageResizable.
        EXPECT_EQ(page->pageFlags(), Obase::PageOfHost | Obase::PageHasHelp | row.flags) << row.name;
        // The page is released before the effect it was made for.
        page->Release();
        effect->Release();
    }
}

TEST_F(FilterPages, ThePassPageSendsOneCutoffUnlessDynamic)
{
    PassEffect effect;
    PassPage page(effect);
    page.showSettings();
    // While the sweep is static, the final cutoff cannot be edited.
    EXPECT_FALSE(page.final->isEnabled());
    type(page.initial, "440");
    EXPECT_EQ(effect.settings().initial, 440);
    EXPECT_EQ(effect.settings().final, 440) << "static: the initial cutoff to the end";
    // Sweep button 1 makes the filter dynamic and enables the final field.
    page.sweep.group->button(1)->click();
    EXPECT_TRUE(page.final->isEnabled());
    type(page.final, "8000");
    type(page.steepness, "12");
    // Type button 1 sets highPass to 1.
    page.type.group->button(1)->click();
    const PassEffect::Settings settings = effect.settings();
    EXPECT_EQ(settings.initial, 440);
    EXPECT_EQ(settings.final, 8000);
    EXPECT_EQ(settings.steepness, 12);
    EXPECT_EQ(settings.highPass, 1);
}

// A band entered 1000 to 1010 Hz is widened upwards by the page; the same
// band from a stored block is widened downwards by the effect.
TEST_F(FilterPages, TheBandPageWidensNarrowBandsUpwardsAndRefusesToClose)
{
    BandEffect effect;
    BandPage page(effect);
    installMessageBoxes(page, &boxes);
    page.showSettings();
    type(page.initialFrom, "1000");
    type(page.initialTo, "1010");
    EXPECT_EQ(effect.settings().initialFrom, 1000);
    // 1010 is raised to 1020, keeping To 20 Hz above From.
    EXPECT_EQ(effect.settings().initialTo, 1020);
    EXPECT_EQ(effect.settings().finalTo, 1020) << "static: the initial range to the end";
    // applyPage still refuses, and the single warning is recorded by boxes.
    EXPECT_FALSE(page.applyPage());
    ASSERT_EQ(boxes.warnings.size(), 1);
    EXPECT_EQ(boxes.warnings[0],
        QStringLiteral("Initial frequency range is too narrow.\n'To' must be 20Hz greater than 'From'."));

    // 1020 now meets the 20 Hz gap for the initial range.
    type(page.initialTo, "1020");
    page.sweep.group->button(1)->click();
    type(page.finalFrom, "3000");
    // A final To below its From gives the second warning.
    type(page.finalTo, "2990");
    EXPECT_FALSE(page.applyPage());
    ASSERT_EQ(boxes.warnings.size(), 2);
    EXPECT_EQ(boxes.warnings[1],
        QStringLiteral("Final frequency range is too narrow.\n'To' must be 20Hz greater than 'From'."));
    type(page.finalTo, "4000");
    EXPECT_TRUE(page.applyPage());
    EXPECT_EQ(effect.settings().dynamic, 1);
    // The final From stays as typed, at 3000.
    EXPECT_EQ(effect.settings().finalFrom, 3000);
}

TEST_F(FilterPages, TheEqualizerPageWorksInDecibels)
{
    EqualizerEffect effect;
    EqualizerEffect::Settings stored;
    stored.gains[3] = 0.5;
    effect.setSettings(stored);
    EqualizerPage page(effect);
    page.showSettings();
    // 20·log10(0.5) is about -6.0206 dB.
    EXPECT_NEAR(page.bands[3]->value(), -6.0206, 0.05);
    EXPECT_NEAR(page.bandFaders[3]->position(), page.bands[3]->value(), 1e-9);
    type(page.bands[6], "12");
    // 12 dB becomes a gain of 10^(12/20) = 10^0.6, about 3.981.
    EXPECT_NEAR(effect.settings().gains[6], std::pow(10.0, 0.6), 1e-9);
    EXPECT_NEAR(effect.settings().gains[3], 0.5, 0.01) << "the other bands keep theirs";
}

TEST_F(FilterPages, TheParametricPageEditsBandsByFieldsAndByDragging)
{
    // 20000 frames at 44100 frames per second.
    auto document = rampDocument(documents, 20000, 44100);
    document->selectionEnd = 20000;
    TrainEffect train(*document);
    ASSERT_EQ(createFromLocation(effectLocation(parametricEqDescriptor.name, builtinEffectModuleName), train,
                  documents.clipboard()),
        std::nullopt);
    auto& effect = dynamic_cast<ParametricEQEffect&>(*train.last());
    ParametricPage page(effect);
    page.showSettings();
    // Sized and shown so that toScreen maps values onto real widget geometry.
    page.resize(600, 360);
    page.show();
    ASSERT_EQ(page.parametricBox->points().size(), 1u);
    // A band with 0 dB gain adds no active section.
    EXPECT_EQ(effect.activeSections(), 0) << "the default band has no gain";

    type(page.gain, "-12");
    ASSERT_EQ(effect.bands().size(), 1u);
    EXPECT_EQ(effect.bands()[0].gain, -12);
    EXPECT_EQ(effect.activeSections(), 1);

    page.addBand->click();
    ASSERT_EQ(effect.bands().size(), 2u);
    // The band selector moves to the new band, number 2.
    EXPECT_EQ(page.band->value(), 2);

    // Dragging the new band's point moves its centre and gain.
    const QPointF from = page.parametricBox->toScreen(1000, 0);
    const QPointF to = page.parametricBox->toScreen(4000, 10);
    // The press is where the test places the new band's point (1000 Hz, 0 dB); the move with the
    // left button held and the release both happen at 4000 Hz and 10 dB.
    QMouseEvent press(QEvent::MouseButtonPress, from, page.parametricBox->mapToGlobal(from), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page.parametricBox, &press);
    QMouseEvent move(
        QEvent::MouseMove, to, page.parametricBox->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page.parametricBox, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, page.parametricBox->mapToGlobal(to), Qt::LeftButton,
        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(page.parametricBox, &release);
    const auto bands = effect.bands();
    ASSERT_EQ(bands.size(), 2u);
    // The tolerances allow for screen positions rounding to whole pixels.
    EXPECT_NEAR(bands[1].centre, 4000, 100);
    EXPECT_NEAR(bands[1].gain, 10, 1);
    EXPECT_EQ(bands[0].gain, -12) << "the first band stays";

    page.removeBand->click();
    // The remove button leaves one band.
    EXPECT_EQ(effect.bands().size(), 1u);
}
