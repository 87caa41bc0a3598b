/*
 * Drives the effect pages as a user would and checks what reaches the effect and what the page
 * shows back. The fixture makes sure a Qt application exists and has message boxes raised for the
 * owner widget recorded in boxes.warnings, so tests can read the text of a refusal. Each page is
 * built on a live effect, often one owned by a TrainEffect over a ramp document. showSettings must
 * run before the controls are used, and it runs again after the effect changes outside the page so
 * that the page picks up the new state.
 */
#include "controls/shape_box.h"
#include "controls/value_fields.h"
#include "controls/value_frames.h"
#include "document/sound_document.h"
#include "effects/builtin_effects.h"
#include "effects/channel_mix.h"
#include "effects/effect_manager.h"
#include "effects/level_match.h"
#include "effects/mechanize.h"
#include "effects/offset.h"
#include "effects/pages/channel_mix_page.h"
#include "effects/pages/effect_page.h"
#include "effects/pages/flanger_page.h"
#include "effects/pages/mechanize_page.h"
#include "effects/pages/offset_page.h"
#include "effects/pages/remove_vocals_page.h"
#include "effects/pages/shape_effect_pages.h"
#include "effects/pages/smoother_page.h"
#include "effects/pages/volume_match_page.h"
#include "effects/remove_vocals.h"
#include "effects/shape_effects.h"
#include "pipeline/stream_transforms.h"
#include "pipeline/train.h"
#include "pipeline/train_progress.h"
#include "support/own_settings.h"
#include "support/qt_application.h"
#include "support/ramp_document.h"
#include "support/test_engine.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The deleter ends an effect's life through its own Release rather than delete, which is how the
// table-made effects are returned.
struct ReleaseEffect {
    void operator()(Ofx::Effect* effect) const { effect->Release(); }
};
using EffectPtr = std::unique_ptr<Ofx::Effect, ReleaseEffect>;

EffectPtr make(const char* name)
{
    // createBuiltinEffect can give null for an unknown name; the pointer is then empty and
    // unique_ptr never calls the deleter on it.
    return EffectPtr(createBuiltinEffect(name));
}

void enter(NumberFrame* frame, const char* text)
{
    frame->valueEdit->setText(QString::fromLatin1(text));
    // Setting the text alone does not reach the effect; the validate call makes the frame take the
    // text, and the tests read the effect's settings straight after it.
    frame->valueEdit->validate(false);
}

class OtherPages : public ::testing::Test, WithApplication {
protected:
    void SetUp() override
    {
        testApplication();
        // Warnings from pages parented to owner are collected here instead of waiting on a user.
        boxes.answerFor(owner);
    }

    OwnSettings settings;
    ScriptedBoxes boxes;
    QWidget owner;
    TestDocuments documents;
};

} // namespace

TEST_F(OtherPages, EachEffectWithSettingsHasItsPageAndHelpTopic)
{
    // Pages that draw a curve can also apply and be resized; the other rows expect neither bit.
    const int curve = Obase::PageCanApply | Obase::PageResizable;
    struct Row {
        const char* name;
        const char* helpKey;
        int flags; // besides the help and host bits
    } rows[] = {
        { "Флэнжер", "effect_flanger", 0 },
        { "Механизм", "effect_mechanize", 0 },
        { "Компенсация", "effect_offset", 0 },
        { "Микшер Каналов", "effect_channelmix", 0 },
        { "Динамический Баланс", "effect_pan", curve },
        { "Удаление Голоса", "effect_reducevocals", 0 },
        { "Сглаживание", "effect_smoother", 0 },
        { "Уровень", "effect_match", 0 },
        { "Форма", "effect_volumeshape", curve },
        { "Скорость", "effect_doppler", curve },
    };
    // The manual is read from the source tree, and each help key must appear in it as an element
    // id, so a renamed key fails here and not at run time.
    QFile manual(QStringLiteral(QT_TESTCASE_SOURCEDIR "/../../docs/help/manual.html"));
    ASSERT_TRUE(manual.open(QIODevice::ReadOnly));
    const QString topics = QString::fromUtf8(manual.readAll());
    for (const Row& row : rows) {
        EXPECT_TRUE(topics.contains(QStringLiteral("id=\"%1\"").arg(QString::fromLatin1(row.helpKey)))) << row.helpKey;
        EffectPtr effect = make(row.name);
        ASSERT_TRUE(effect) << row.name;
        Obase::Page* page = effectPage(*effect);
        ASSERT_NE(page, nullptr) << row.name;
        EXPECT_STREQ(page->helpKey(), row.helpKey);
        // Every page carries the help and host bits on top of its own flags.
        EXPECT_EQ(page->pageFlags(), row.flags | Obase::PageHasHelp | Obase::PageOfHost) << row.name;
    }
    // Effects without settings get no page; each temporary EffectPtr is released at the end of its
    // statement.
    for (const char* name : { "Максимальный уровень", "Интерполяция", "Обрезать" })
        EXPECT_EQ(effectPage(*make(name)), nullptr) << name;
}

TEST_F(OtherPages, VocalRemovalSendsAWideEnoughBandAndRefusesANarrowOne)
{
    RemoveVocalsEffect effect;
    RemoveVocalsPage page(effect, &owner);
    page.showSettings();
    // A new effect's empty band gives way to the page's own.
    EXPECT_EQ(effect.settings().fromFrequency, 300);
    EXPECT_EQ(effect.settings().toFrequency, 2500);
    struct Case {
        const char* from;
        const char* to;
        double sentTo;
        bool accepted;
    } cases[] = { { "1000", "4000", 4000, true }, { "1000", "1010", 1020, false }, { "1000", "1020", 1020, true } };
    for (const Case& c : cases) {
        enter(page.from, c.from);
        enter(page.to, c.to);
        EXPECT_EQ(effect.settings().toFrequency, c.sentTo) << c.to;
        // Cleared before every apply, so value(0) is this case's warning; value gives an empty
        // string when there is none, so a missing warning fails the comparison instead of
        // crashing.
        boxes.warnings.clear();
        EXPECT_EQ(page.applyPage(), c.accepted) << c.to;
        if (!c.accepted) {
            EXPECT_EQ(boxes.warnings.value(0),
                QStringLiteral("Initial frequency range is too narrow.\n'To' must be 20Hz greater than 'From'."));
        }
    }
    enter(page.bandstopVolume, "-60");
    // The lowest entry, -60, is sent as a level of 0.
    EXPECT_EQ(effect.settings().bandstopLevel, 0.0) << "the minimum means off";
}

TEST_F(OtherPages, MechanizeOffersTheClipboardOnlyWhenItSuits)
{
    auto document = rampDocument(documents, 4000, 8000);
    document->selectionEnd = 4000;
    TrainEffect train(*document);
    auto* effect = &train.appendOwn(makeTransform<MechanizeEffect>());
    MechanizePage page(*effect, &owner);
    page.showSettings();
    QAbstractButton* clipboard = page.waveform->button(MechanizeEffect::Clipboard);
    // With no auxiliary reader the clipboard choice is disabled.
    EXPECT_FALSE(clipboard->isEnabled()) << "no clipboard reader";

    // A stored clipboard choice without a clipboard warns and changes no button.
    effect->setWaveform(MechanizeEffect::Clipboard);
    // The stored Clipboard choice has no reader to use, so showSettings warns once and keeps Sine
    // checked.
    page.showSettings();
    ASSERT_EQ(boxes.warnings.size(), 1);
    EXPECT_TRUE(boxes.warnings[0].startsWith(QStringLiteral("Буфер обмена пуст")));
    EXPECT_EQ(page.waveform->checkedId(), MechanizeEffect::Sine);

    auto clip = rampDocument(documents, 100, 8000);
    // A 100-frame ramp becomes auxiliary input 0; the next showSettings enables the clipboard
    // button and checks it.
    ASSERT_TRUE(effect->setAuxiliary(new TransformReader(*clip, 0, 100, -1), 0));
    page.showSettings();
    EXPECT_TRUE(clipboard->isEnabled());
    EXPECT_EQ(page.waveform->checkedId(), MechanizeEffect::Clipboard);
    EXPECT_FALSE(page.frequency->isEnabled()) << "the clipboard has no frequency";
    // A click is written to the effect at once and re-enables the frequency field, which the
    // clipboard waveform has no use for.
    page.waveform->button(MechanizeEffect::Square)->click();
    EXPECT_EQ(effect->waveform(), MechanizeEffect::Square);
    EXPECT_TRUE(page.frequency->isEnabled());
    enter(page.frequency, "440");
    EXPECT_EQ(effect->frequency(), 440);
}

TEST_F(OtherPages, ChannelMixAndVolumeMatchPushAndShowTheirValues)
{
    ChannelMixEffect mix;
    ChannelMixPage mixPage(mix, &owner);
    mixPage.showSettings();
    // The left combo lists nine modes, and index 8 is the geometric mean.
    EXPECT_EQ(mixPage.leftChannel->count(), 9);
    EXPECT_EQ(mixPage.rightChannel->currentText(), QStringLiteral("Правый"));
    mixPage.leftChannel->setCurrentIndex(8);
    EXPECT_EQ(mix.leftMode(), CombineGeometricMean);

    MatchEffect match;
    VolumeMatchPage matchPage(match, &owner);
    matchPage.showSettings();
    EXPECT_NEAR(matchPage.volumeFrame->value(), -18, 1e-9);
    enter(matchPage.volumeFrame, "-6");
    // -6 dB is sent as the linear target 10^(-6/20) ≈ 0.501187.
    EXPECT_NEAR(match.target(), 0.501187, 1e-6);
    struct Case {
        double rms;
        const char* text;
    } cases[] = { { 0.5, "0.5000 (-6.02dB)" }, { 1.0, "1.0000 (+0.00dB)" }, { 0.0125, "0.0125 (-38.06dB)" } };
    for (const Case& c : cases)
        EXPECT_EQ(VolumeMatchPage::levelText(c.rms), QString::fromLatin1(c.text));
}

// The page's scan sets the offsets that cancel the selection's mean, and is
// offered only before a preview has read.
TEST_F(OtherPages, TheOffsetScanCancelsTheMeanOfEachChannel)
{
    auto document = rampDocument(documents, 4000, 8000, 0.5f);
    document->selectionStart = 1000;
    document->selectionEnd = 3000;
    TrainEffect train(*document);
    auto* effect = &train.appendOwn(makeTransform<OffsetEffect>());
    ASSERT_TRUE(effect->scan(*new TrainProgress));
    OffsetPage page(*effect, &owner);
    page.showSettings();
    ASSERT_TRUE(page.scan->isEnabled());
    // The click sets each offset to minus the channel's mean: about -0.5001 on the left, and +0.25
    // on the right, which is the left ramp scaled by -0.5.
    page.scanClick();
    // The ramp's mean over frames 1000 to 2999: (1001 + 3000) / 2 / 4000.
    EXPECT_NEAR(effect->leftOffset(), -2000.5 / 4000, 1e-7);
    EXPECT_NEAR(effect->rightOffset(), 0.5 * 2000.5 / 4000, 1e-7);
    EXPECT_NEAR(page.left->value(), -2000.5 / 4000, 1e-7);
    float frame[2];
    // Reading one frame starts the run, and after that the page no longer offers the scan.
    ASSERT_EQ(train.read(frame, 1), 1);
    page.showSettings();
    EXPECT_FALSE(page.scan->isEnabled()) << "a run has started";
}

TEST_F(OtherPages, PanShowsTheSelectionsBalanceBehindItsCurve)
{
    auto document = rampDocument(documents, 20000, 8000, 0.5f);
    document->selectionEnd = 20000;
    TrainEffect train(*document);
    auto* pan = &train.appendOwn(makeTransform<PanEffect>());
    PanPage page(*pan, &owner);
    page.showSettings();
    // The page is sized and shown so that the shape box has a width to split into columns.
    page.resize(500, 300);
    page.show();
    EXPECT_TRUE(page.waveform->isEnabled()) << "the reader can seek";
    // Volume-only mode switches the effect's mixing off.
    page.volumeOnly->setChecked(true);
    EXPECT_FALSE(pan->mixes());
    page.waveform->setChecked(true);
    // Checking the waveform starts reading the existing sound on a background thread; the test
    // waits up to 20 s for it to finish.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.existing().running(); }, 20000));
    auto columns = page.existing().columns();
    ASSERT_FALSE(columns.empty());
    // The ramp's left channel rises to 1, its right one falls to -0.5.
    EXPECT_NEAR(columns.back().peak[0], 1.0, 1e-6);
    // The peak is a magnitude, so the right channel's -0.5 shows as 0.5, while the first column is
    // still near silence.
    EXPECT_NEAR(columns.back().peak[1], 0.5, 1e-6);
    EXPECT_LT(columns.front().peak[0], 0.05);
    page.shapeBox->repaint();
    page.waveform->setChecked(false);
    // The reading thread put the source back: the run starts at the start.
    EXPECT_EQ(train.position(), 0.0);
}

// An effect released while its page still reads the existing sound takes
// the page, and its reading thread, down before the shape and its lock go.
TEST_F(OtherPages, ReleasingAShapeEffectStopsItsPagesReading)
{
    // 200000 frames, 25 s at 8000 Hz, so the reading thread is still busy when the train goes.
    auto document = rampDocument(documents, 200000, 8000, 0.5f);
    document->selectionEnd = 200000;
    auto train = std::make_unique<TrainEffect>(*document);
    // The effect is made from the table, so the train owns it through OwnedTransform.
    auto* effect = &train->appendOwn(OwnedTransform<VolumeShapeEffect>(
        static_cast<VolumeShapeEffect*>(createBuiltinEffect(volumeShapeDescriptor.name))));
    // effectForm gives the page's widget, cast to the volume shape page to reach its waveform box.
    auto* page = static_cast<VolumeShapePage*>(effectForm(effectPage(*effect)));
    ASSERT_NE(page, nullptr);
    page->showSettings();
    page->resize(2000, 300);
    page->waveform->setChecked(true);
    // Destroying the train releases the effect mid-read; the test expects nothing more than a
    // return without a crash or a hang.
    train.reset();
}
