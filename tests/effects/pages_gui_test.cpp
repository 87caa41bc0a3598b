/*
 * Drives the effect settings pages, the settings dialog, the chain editor and the help lookup
 * through their widgets, and checks what each one pushes into the effect or into the stored
 * settings. The fixture gives every test an application, a settings file of its own and an owner
 * widget whose message boxes answer from a script, so questions and warnings are recorded and not
 * shown. Effects come from the built-in module by name through make. Each page obtained with
 * effectPage is released by the test, since the effect keeps the same page until then. Modal
 * dialogs are driven by a callback queued with onNextDialog before the call that opens them.
 */
#include "config/chains.h"
#include "config/config_store.h"
#include "config/presets.h"
#include "config/settings_key.h"
#include "controls/shape_box.h"
#include "controls/value_fields.h"
#include "controls/value_frames.h"
#include "document/sound_document.h"
#include "effects/builtin_effects.h"
#include "effects/echo.h"
#include "effects/effect_manager.h"
#include "effects/effect_shape.h"
#include "effects/fade.h"
#include "effects/pages/chain_editor.h"
#include "effects/pages/echo_reverb_pages.h"
#include "effects/pages/effect_page.h"
#include "effects/pages/effect_preview.h"
#include "effects/pages/effect_settings_dialog.h"
#include "effects/pages/effect_tree.h"
#include "effects/pages/help_target.h"
#include "effects/pages/level_pages.h"
#include "effects/pages/shape_page.h"
#include "effects/reverb.h"
#include "effects/volume.h"
#include "pipeline/train.h"
#include "support/own_settings.h"
#include "support/qt_application.h"
#include "support/ramp_document.h"
#include "support/temporary_folder.h"
#include "support/test_engine.h"

#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

// Builds the location string that names an effect inside the built-in module. The chain editor,
// createFromLocation and runEffect take this same form.
std::string location(const char* name)
{
    return effectLocation(name, builtinEffectModuleName);
}

// Deleter for EffectPtr. Effects made by createEffect are ended with their own Release, so the
// pointer calls that instead of delete when it is reset or goes out of scope.
struct ReleaseEffect {
    void operator()(Ofx::Effect* effect) const { effect->Release(); }
};
using EffectPtr = std::unique_ptr<Ofx::Effect, ReleaseEffect>;

EffectPtr make(const char* name)
{
    // Splits the location back into its parts for createEffect and wraps the result, so every
    // effect a test makes is released when its pointer ends.
    return EffectPtr(createEffect(builtinEffectModules(), splitEffectLocation(location(name))));
}

// The whole ramp selected.
std::unique_ptr<SoundDocument> stereoRamp(DocumentContext& documents, int64_t frames)
{
    auto document = rampDocument(documents, frames, 1000);
    // Moving selectionEnd to frames is what selects the whole ramp. The start is left as
    // rampDocument set it.
    document->selectionEnd = frames;
    return document;
}

// Runs `act` on the next modal dialog once it is shown.
void onNextDialog(std::function<void(QDialog&)> act)
{
    // A zero-delay single shot runs on a later turn of the event loop, which happens inside the
    // dialog's own modal loop. So the callback must be queued before the call that opens the
    // dialog. The lambda copies act because it outlives this function.
    QTimer::singleShot(0, [act] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // ASSERT_NE here ends only this callback, not the test body, so act is never called with a
        // null dialog.
        ASSERT_NE(dialog, nullptr);
        act(*dialog);
    });
}

// Plays nothing; keeps what it was asked.
class ScriptedPreview : public EffectPreview {
public:
    // Records the train and its position at the moment of play instead of sounding it, so a test
    // can check that the dialog rewound the train first. It reports success, so the dialog treats
    // the preview as running.
    bool play(Train& train) override
    {
        played = &train;
        positionAtPlay = train.position();
        running = true;
        return true;
    }
    void stop() override { running = false; }
    bool playing() const override { return running; }

    // These start at values no call to play leaves behind (null and -1), so a test can tell
    // whether play was reached.
    Train* played = nullptr;
    double positionAtPlay = -1;
    bool running = false;
};

// Presets go to a settings file of the test's own.
class EffectPages : public ::testing::Test, WithApplication {
protected:
    void SetUp() override
    {
        // The application must exist before any widget is made. answerFor ties the scripted boxes
        // to owner, so message boxes of dialogs parented to owner take their answers from
        // boxes.answer and are recorded in boxes.
        testApplication();
        boxes.answerFor(owner);
    }

    // Declared first, so it is destroyed last, after owner and documents.
    OwnSettings settings;
    ScriptedBoxes boxes;
    QWidget owner; // the dialogs' parent, whose boxes answer them
    // Supplies the settings, clipboard and document context handed to the pages, dialogs and
    // editors below.
    TestDocuments documents;
};

} // namespace

TEST_F(EffectPages, OnlyEffectsWithSettingsHavePages)
{
    for (const char* name : { "Инверсия", "Реверс" }) {
        EffectPtr effect = make(name);
        EXPECT_EQ(effectPage(*effect), nullptr) << name;
        // For an effect without settings, showSettings returns this message instead of opening a
        // dialog.
        EXPECT_EQ(showSettings(*effect, &owner, { documents.settings() }, nullptr), "The effect does not have any settings.") << name;
    }
    struct Row {
        const char* name;
        const char* helpKey;
    };
    for (Row row : { Row { "Громкость", "effect_volume" }, Row { "Нарастание", "effect_fadein" },
             Row { "Затухание", "effect_fadeout" }, Row { "Эхо", "effect_echo" },
             Row { "Реверберация", "effect_reverb" } }) {
        EffectPtr effect = make(row.name);
        Obase::Page* page = effectPage(*effect);
        ASSERT_NE(page, nullptr) << row.name;
        // A second call must return the same object, so one page is kept per effect rather than
        // made per call.
        EXPECT_EQ(effectPage(*effect), page) << "the same page until it is released";
        EXPECT_STREQ(page->helpKey(), row.helpKey);
        EXPECT_EQ(page->pageFlags(), Obase::PageOfHost | Obase::PageHasHelp);
        EXPECT_GE(page->width(), 334);
        // After Release the effect's page() is null, so a later effectPage builds a new page.
        page->Release();
        EXPECT_EQ(static_cast<EditorEffect&>(*effect).page(), nullptr);
    }
}

TEST_F(EffectPages, TheVolumePagePushesEveryChange)
{
    EffectPtr effect = make("Громкость");
    auto& volume = static_cast<VolumeEffect&>(*effect);
    // effectForm gives the widget behind the page. The cast to VolumePage holds only because this
    // is the volume effect.
    auto* form = static_cast<VolumePage*>(effectForm(effectPage(*effect)));
    EXPECT_EQ(form->volumeFrame->value(), 0) << "0 dB for unity";
    form->volumeFrame->valueEdit->setText(QStringLiteral("-6.0206"));
    // Setting the text alone does not reach the effect; validate(false) pushes it. -6.0206 dB
    // converts to a gain of 10^(-6.0206/20), about 0.5.
    form->volumeFrame->valueEdit->validate(false);
    EXPECT_NEAR(volume.volume(), 0.5, 1e-4);
    // Released through a second effectPage call, which returns the same page used above.
    effectPage(*effect)->Release();
}

namespace {

// Types text into a number frame and validates it. These are the two steps a page needs before the
// value reaches its effect.
void enter(NumberFrame* frame, const char* text)
{
    frame->valueEdit->setText(QString::fromUtf8(text));
    frame->valueEdit->validate(false);
}

// A source of the given channels and selection for linking an effect.
struct Selection final : Ofx::Transform {
    // Gives a linked effect only a channel count and a channel mask. read yields no samples
    // because the pages only look at the layout.
    Selection(int channels, int32_t channelMask)
    {
        channelCount = channels;
        // A mask of -1 has every bit set; the rows below use it for all channels selected.
        mask = channelMask;
    }
    int32_t read(float*, int32_t) override { return 0; }
};

} // namespace

TEST_F(EffectPages, TheEchoPageShowsAndPushesItsSettings)
{
    EffectPtr effect = make("Эхо");
    auto& echo = static_cast<EchoEffect&>(*effect);
    auto* form = static_cast<EchoPage*>(effectForm(effectPage(*effect)));
    // The stored feedback 0.001 is 20·log10(0.001) = -60 dB. Showing the page must leave it as it
    // was, even though the frame shows that level as off (0).
    EXPECT_EQ(echo.settings().feedback, 0.001) << "showing the page changes nothing";
    EXPECT_EQ(form->feedbackFrame->volume(), 0) << "-60 dB is shown as off";
    EXPECT_NEAR(form->volumeFrame->value(), -6, 1e-9);
    EXPECT_EQ(form->delayFrame->value(), 0.5);

    // setCurrentIndex does not emit activated, so the test emits it by hand to make the page
    // react. Item 2 gives a delay of 0.1 and, with feedback shown as off, stores a feedback of
    // exactly 0.
    form->delayList->setCurrentIndex(2);
    emit form->delayList->activated(2);
    EXPECT_EQ(echo.settings().delay, 0.1);
    EXPECT_EQ(echo.settings().feedback, 0.0) << "off on the page is no feedback";
    enter(form->echoesFrame, "7");
    EXPECT_EQ(echo.settings().echoes, 7);
    // -20 dB is a gain of 10^(-20/20) = 0.1.
    enter(form->volumeFrame, "-20");
    EXPECT_NEAR(echo.settings().volume, 0.1, 1e-12);
    enter(form->feedbackFrame, "-6.0206");
    EXPECT_NEAR(echo.settings().feedback, 0.5, 1e-5);
    // The checkbox pushes on its own toggle, with no validate step.
    form->tailCheck->setChecked(true);
    EXPECT_EQ(echo.settings().makeTail, 1);
    effectPage(*effect)->Release();
}

TEST_F(EffectPages, PingPongIsOfferedOnlyForBothChannelsOfAStereoSound)
{
    struct Row {
        int channels;
        int32_t mask;
        bool offered;
    };
    // With two channels, mask -1 is both channels. Masks 1 and 2 each have a single bit set, and a
    // mono sound never offers ping-pong.
    for (Row row : { Row { 2, -1, true }, Row { 2, 1, false }, Row { 2, 2, false }, Row { 1, -1, false } }) {
        EffectPtr effect = make("Эхо");
        Selection selection(row.channels, row.mask);
        // The effect is linked before its page is asked for, so the page sees this selection's
        // layout.
        ASSERT_TRUE(effect->link(&selection));
        auto* form = static_cast<EchoPage*>(effectForm(effectPage(*effect)));
        EXPECT_EQ(form->stereoCheck->isEnabled(), row.offered) << row.channels << " " << row.mask;
        effectPage(*effect)->Release();
    }
}

TEST_F(EffectPages, TheReverbPageShowsAndPushesItsSettings)
{
    EffectPtr effect = make("Реверберация");
    auto& reverb = static_cast<ReverbEffect&>(*effect);
    auto* form = static_cast<ReverbPage*>(effectForm(effectPage(*effect)));
    // Fresh-effect values as the page shows them: -21 dB and 1.0 second.
    EXPECT_NEAR(form->volumeFrame->value(), -21, 1e-6);
    EXPECT_EQ(form->timeFrame->value(), 1.0);
    enter(form->timeFrame, "2.5");
    enter(form->scaleFrame, "2");
    enter(form->volumeFrame, "-12");
    const ReverbEffect::Settings settings = reverb.settings();
    EXPECT_EQ(settings.time, 2.5);
    EXPECT_EQ(settings.delayScale, 2.0);
    // -12 dB is 10^(-12/20) = 10^-0.6, about 0.251.
    EXPECT_NEAR(settings.volume, std::pow(10.0, -0.6), 1e-12);
    // The scale change reaches the filters themselves, not only the settings record, so comb 7
    // reports its new delay time.
    EXPECT_DOUBLE_EQ(reverb.comb(7).delayTime(), 0.0733334);
    effectPage(*effect)->Release();
}

TEST_F(EffectPages, ShowingAFadeKeepsItsExactEnds)
{
    EffectPtr effect = make("Нарастание");
    auto& fade = static_cast<FadeEffect&>(*effect);
    Obase::Page* page = effectPage(*effect);
    // A decibel frame cannot show a gain of 0. The page must keep the exact ends 0.0 and 1.0
    // rather than round-trip them through decibels.
    EXPECT_EQ(fade.settings().from, 0.0) << "a silent start is not turned into -160 dB";
    EXPECT_EQ(fade.settings().to, 1.0);
    page->Release();
}

// A shown form is a child of the dialog's panel as well as the page's: it
// goes once, with whichever of page, panel and effect ends first.
TEST_F(EffectPages, AShownFormGoesWithWhicheverOwnerEndsFirst)
{
    // Which of the form's three owners ends first. The other two must then end without deleting
    // the form a second time.
    enum class First { ReleasedPage, DestroyedPanel, DestroyedEffect };
    struct Row {
        const char* name;
        First first;
    };
    const Row rows[] = {
        { "the page released", First::ReleasedPage },
        { "the panel destroyed while showing it", First::DestroyedPanel },
        { "the effect destroyed with its page open", First::DestroyedEffect },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EffectPtr effect = make("Громкость");
        auto panel = std::make_unique<QWidget>();
        Obase::Page* page = effectPage(*effect);
        // window() parents the form to the panel while the page still holds it, so the form has
        // two owners. QPointer turns null when the form is deleted, whichever owner deletes it.
        QPointer<QWidget> form = static_cast<QWidget*>(page->window(panel.get()));
        ASSERT_EQ(form->parentWidget(), panel.get());
        switch (row.first) {
        case First::ReleasedPage:
            page->Release();
            EXPECT_EQ(static_cast<EditorEffect&>(*effect).page(), nullptr);
            break;
        case First::DestroyedPanel:
            panel.reset();
            break;
        case First::DestroyedEffect:
            effect.reset();
            break;
        }
        // The form must be gone as soon as the first owner ends, not only after all three have
        // ended.
        EXPECT_TRUE(form.isNull());
        // The others end afterwards without touching the form again.
        if (effect && static_cast<EditorEffect&>(*effect).page())
            page->Release();
        // Resetting a pointer that is already empty does nothing, so the same closing order works
        // for every row.
        effect.reset();
        panel.reset();
    }
}

// The page's level is the quiet end; the other end is unity, 0 dB or 1.0.
TEST_F(EffectPages, TheFadePageSetsTheQuietEnd)
{
    struct Row {
        const char* name;
        int curve; // 0 logarithmic, 1 linear
        double decibels;
        FadeEffect::Settings expected;
    };
    // For a linear fade the level is a gain: -6.0206 dB gives 0.5 at the start of a fade-in, and
    // -12.041 dB gives 0.25 at the end of a fade-out. For a logarithmic fade the ends stay in
    // decibels (-24 to 0, or 0 to -96) and logarithmic is 1.
    const Row rows[] = {
        { "Нарастание", 1, -6.0206, { 0.5, 1.0, 0 } },
        { "Нарастание", 0, -24, { -24, 0, 1 } },
        { "Затухание", 1, -12.041, { 1.0, 0.25, 0 } },
        { "Затухание", 0, -96, { 0, -96, 1 } },
    };
    for (const Row& row : rows) {
        EffectPtr effect = make(row.name);
        auto& fade = static_cast<FadeEffect&>(*effect);
        auto* form = static_cast<FadePage*>(effectForm(effectPage(*effect)));
        // The curve is chosen first, so the level that follows is read against that curve.
        form->fadeCurve->button(row.curve)->click();
        form->volumeFrame->setValue(row.decibels);
        form->volumeFrame->valueEdit->setText(QString::number(row.decibels, 'f', 4));
        // setValue and the typed text both carry the level, written with four decimals; only
        // validate pushes it to the effect.
        form->volumeFrame->valueEdit->validate(false);
        EXPECT_NEAR(fade.settings().from, row.expected.from, 1e-4) << row.name << " " << row.curve;
        EXPECT_NEAR(fade.settings().to, row.expected.to, 1e-4) << row.name << " " << row.curve;
        EXPECT_EQ(fade.settings().logarithmic, row.expected.logarithmic) << row.name;

        // Shown again from the settings, the page reads back the same level.
        form->showSettings();
        // Checked within 0.01 dB, since the linear rows go through a gain and back.
        EXPECT_NEAR(form->volumeFrame->value(), row.decibels, 0.01) << row.name;
        EXPECT_EQ(form->fadeCurve->checkedId(), row.curve);
    }
}

TEST_F(EffectPages, TheSettingsDialogAnswersOkAndCancel)
{
    EffectPtr effect = make("Громкость");
    // Queued before showSettings, because the dialog runs modally inside that call.
    onNextDialog([](QDialog& dialog) {
        auto& wrapper = dynamic_cast<EffectSettingsDialog&>(dialog);
        EXPECT_EQ(wrapper.windowTitle(), QStringLiteral("Громкость"));
        EXPECT_FALSE(wrapper.buttonHelp->isHidden()) << "the page has a help key";
        // With no preview player in the options, the preview frame stays hidden.
        EXPECT_TRUE(wrapper.findChild<QWidget*>(QStringLiteral("PreviewFrame"))->isHidden())
            << "no preview without a player";
        wrapper.buttonCancel->click();
    });
    // Cancel returns a message; OK returns nullopt, the result with no error.
    EXPECT_EQ(showSettings(*effect, &owner, { documents.settings() }, nullptr), "Settings cancelled.");

    onNextDialog([](QDialog& dialog) { dynamic_cast<EffectSettingsDialog&>(dialog).buttonOk->click(); });
    EXPECT_EQ(showSettings(*effect, &owner, { documents.settings() }, nullptr), std::nullopt);
    // Closing with OK also releases the page, so the effect holds none afterwards.
    EXPECT_EQ(static_cast<EditorEffect&>(*effect).page(), nullptr) << "the dialog released the page";
}

TEST_F(EffectPages, OkKeepsTheSettingsAsDefaultOnlyWhenAsked)
{
    for (bool update : { false, true }) {
        // Removes any Default preset left by the previous pass, so only this pass's OK can create
        // one.
        deletePreset(documents.settings(), effectPresetGroup, *make("Громкость"), "Default");
        EffectPtr effect = make("Громкость");
        static_cast<VolumeEffect&>(*effect).setVolume(0.25);
        onNextDialog([](QDialog& dialog) { dynamic_cast<EffectSettingsDialog&>(dialog).buttonOk->click(); });
        // The third option asks OK to store the current settings as the default preset. With
        // false, the fresh effect loads nothing and keeps its unity gain of 1.0.
        showSettings(*effect, &owner, { documents.settings(), nullptr, update }, nullptr);
        EffectPtr fresh = make("Громкость");
        bool loaded = loadPreset(documents.settings(), effectPresetGroup, *fresh);
        EXPECT_EQ(loaded, update);
        EXPECT_EQ(static_cast<VolumeEffect&>(*fresh).volume(), update ? 0.25 : 1.0);
    }
}

TEST_F(EffectPages, PreviewPlaysTheTrainFromItsStartAndStopsOnClose)
{
    ScriptedPreview preview;
    auto document = stereoRamp(documents, 2000);
    TrainEffect train(*document);
    train.setOneShot(false);
    ASSERT_FALSE(createFromLocation(location("Громкость"), train, documents.clipboard()));
    std::vector<float> block(200);
    // Reading 100 stereo frames, which take 200 floats, moves the train off its start. A
    // positionAtPlay of 0 later therefore proves the train was rewound.
    train.read(block.data(), 100);
    ASSERT_GT(train.position(), 0);

    // last() is the volume effect that createFromLocation just appended; its empty result above
    // means no error.
    auto& effect = dynamic_cast<Ofx::Effect&>(*train.last());
    onNextDialog([&preview, &train](QDialog& dialog) {
        auto& wrapper = dynamic_cast<EffectSettingsDialog&>(dialog);
        EXPECT_FALSE(wrapper.findChild<QWidget*>(QStringLiteral("PreviewFrame"))->isHidden());
        EXPECT_EQ(wrapper.previewAction->shortcut(), QKeySequence(Qt::Key_F4));
        EXPECT_EQ(wrapper.stopAction->shortcut(), QKeySequence(Qt::Key_F8));
        wrapper.previewAction->trigger();
        EXPECT_EQ(preview.played, &train);
        EXPECT_EQ(preview.positionAtPlay, 0) << "the train is rewound first";
        EXPECT_TRUE(preview.running);
        wrapper.buttonCancel->click();
    });
    // Passing the train lets the dialog offer preview; the player comes through the options.
    showSettings(effect, &owner, { documents.settings(), &preview }, &train);
    EXPECT_FALSE(preview.running) << "closing the dialog stops the preview";
}

TEST_F(EffectPages, PresetBoxSavesLoadsAndRemoves)
{
    EffectPtr effect = make("Громкость");
    auto& volume = static_cast<VolumeEffect&>(*effect);
    EffectSettingsDialog wrapper(*effect, { documents.settings() }, nullptr, &owner);
    wrapper.show();
    // Add stays disabled while the name box is empty, and Remove while no preset exists.
    EXPECT_FALSE(wrapper.addPreset->isEnabled()) << "nothing typed";
    EXPECT_FALSE(wrapper.removePreset->isEnabled());

    volume.setVolume(0.5);
    wrapper.presetBox->setEditText(QStringLiteral("Half"));
    EXPECT_TRUE(wrapper.addPreset->isEnabled());
    wrapper.addPresetClick();
    EXPECT_TRUE(boxes.questions.isEmpty()) << "a new name is not asked about";
    ASSERT_EQ(wrapper.presetBox->count(), 1);
    EXPECT_TRUE(wrapper.removePreset->isEnabled());

    // Overwriting asks; No keeps the stored settings.
    volume.setVolume(0.125);
    // Answering No to the overwrite question keeps 0.5 stored. The effect keeps its own 0.125
    // until a preset is loaded, which is what makes the next check meaningful.
    boxes.answer = MessageBoxes::No;
    wrapper.addPresetClick();
    ASSERT_EQ(boxes.questions.size(), 1);
    EXPECT_EQ(boxes.questions[0], QStringLiteral("Переписать заготовку с текущими настройками?\n\nHalf"));

    wrapper.presetBox->setCurrentIndex(0);
    wrapper.presetBoxChange();
    EXPECT_EQ(volume.volume(), 0.5) << "loading applies the stored settings";
    auto* form = static_cast<VolumePage*>(effectForm(wrapper.page()));
    // -6.02 dB is the gain of 0.5, shown by the reloaded form.
    EXPECT_NEAR(form->volumeFrame->value(), -6.02, 0.01) << "and shows them";

    boxes.answer = MessageBoxes::Yes;
    wrapper.removePresetClick();
    EXPECT_EQ(boxes.questions.last(), QStringLiteral("Удалить заготовку?\n\nHalf"));
    EXPECT_EQ(wrapper.presetBox->count(), 0);
    EXPECT_FALSE(wrapper.removePreset->isEnabled());
    // Removal reaches the settings file, not only the box.
    EXPECT_TRUE(listPresets(documents.settings(), effectPresetGroup, *effect).empty());
}

TEST_F(EffectPages, APresetTheEffectRefusesIsReported)
{
    EffectPtr effect = make("Громкость");
    // A block too short for the gain.
    SettingsKey(documents.settings(), presetKeyPath(effectPresetGroup, *effect, true)).writeBinary("Short", "\x01\x02", 2);
    EffectSettingsDialog wrapper(*effect, { documents.settings() }, nullptr, &owner);
    wrapper.show();
    ASSERT_EQ(wrapper.presetBox->count(), 1);
    wrapper.presetBox->setCurrentIndex(0);
    wrapper.presetBoxChange();
    ASSERT_EQ(boxes.warnings.size(), 1);
    EXPECT_EQ(boxes.warnings[0], QStringLiteral("The preset could not be loaded: Short"));
    // A refused preset leaves the effect at its unity gain.
    EXPECT_EQ(static_cast<VolumeEffect&>(*effect).volume(), 1.0);
}

TEST_F(EffectPages, TheChainTreeOffersExactlyTheEffectsChainsAllow)
{
    // Written from the effect table: every entry without the flags 0x0980.
    const QStringList allowed = { "Динамика", "Эхо", "Сужение/Расширение", "Флэнжер", "Инверсия", "Механизм",
        "Компенсация", "Тон", "Реверберация", "Продолжительность", "Фильтр частот", "Эквалайзер", "Высокие/Низкие",
        "ПМ Эквалайзер", "Фильтр Щелчков", "Сокращение тишины", "Сглаживание", "Микшер Каналов", "Удаление Голоса",
        "Громкость" };
    auto document = stereoRamp(documents, 100);
    ChainEditor chain(*document, { documents.settings() }, &owner);
    QTreeWidget& tree = *chain.effectSelectFrame;
    // All effects are listed under a single module item.
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    QTreeWidgetItem* module = tree.topLevelItem(0);
    EXPECT_EQ(module->text(0), QStringLiteral("Ostrevan*"));
    QStringList listed;
    for (int i = 0; i < module->childCount(); ++i) {
        listed << module->child(i)->text(0);
        const QString name = module->child(i)->text(0);
        const QStringList built = { "Инверсия", "Громкость", "Эхо", "Реверберация", "Фильтр частот", "Эквалайзер",
            "Высокие/Низкие", "ПМ Эквалайзер", "Динамика", "Сужение/Расширение", "Фильтр Щелчков", "Сокращение тишины",
            "Флэнжер", "Механизм", "Компенсация", "Сглаживание", "Микшер Каналов", "Удаление Голоса", "Тон",
            "Продолжительность" };
        // Items whose names are not in built stay listed but are disabled.
        EXPECT_EQ(module->child(i)->isDisabled(), !built.contains(module->child(i)->text(0)))
            << module->child(i)->text(0).toStdString();
    }
    // Both lists are sorted case-insensitively, so the check ignores the tree's order.
    QStringList expected = allowed;
    expected.sort(Qt::CaseInsensitive);
    QStringList sorted = listed;
    sorted.sort(Qt::CaseInsensitive);
    EXPECT_EQ(sorted, expected);
}

TEST_F(EffectPages, AChainSavedAndLoadedAgainGivesTheSameSoundAsItsEffectsOneByOne)
{
    auto chained = stereoRamp(documents, 3000);
    {
        ChainEditor chain(*chained, { documents.settings() }, &owner);
        chain.show();
        // addEffect takes a location and returns whether the effect was created and appended.
        ASSERT_TRUE(chain.addEffect(QString::fromStdString(location("Громкость"))));
        ASSERT_TRUE(chain.addEffect(QString::fromStdString(location("Инверсия"))));
        // Changing a link's effect marks the chain as changed; saving then clears the mark.
        static_cast<VolumeEffect&>(chain.links()[0]->effect()).setVolume(0.5);
        EXPECT_TRUE(chain.changed());
        chain.presetBox->setEditText(QStringLiteral("Half inverted"));
        chain.addPresetClick();
        EXPECT_FALSE(chain.changed()) << "saving clears the changed mark";
        EXPECT_EQ(chainNames(documents.settings()), std::vector<std::string> { "Half inverted" });
        // Everything is removed before loading, so the two links that follow can only come from
        // the stored chain.
        chain.removeAllClick();
        EXPECT_TRUE(chain.links().empty());
        EXPECT_FALSE(chain.removeEffect->isEnabled());
        chain.presetBox->setCurrentIndex(0);
        chain.presetBoxChange();
        ASSERT_EQ(chain.links().size(), 2u);
        EXPECT_EQ(static_cast<VolumeEffect&>(chain.links()[0]->effect()).volume(), 0.5);
        EXPECT_FALSE(chain.changed()) << "loading clears the changed mark";
        // applyTrain returns no error on success and records the whole chain under chainUndoName
        // as one undo step.
        EXPECT_FALSE(applyTrain(*chained, chain.train(), chainUndoName));
    }
    EXPECT_STREQ(chained->undoName(), "Effect Chain");
    EXPECT_EQ(chained->undoName(1), nullptr) << "the whole chain is one step";

    // The same ramp, run through the two effects one at a time with the volume taken from a stored
    // Half preset, must give the same samples as the chain.
    auto single = stereoRamp(documents, 3000);
    VolumeEffect half;
    // Set by hand because this effect is built directly rather than through createEffect;
    // runEffect later looks for the preset under the built-in location.
    half.moduleName = builtinEffectModuleName;
    half.setVolume(0.5);
    ASSERT_TRUE(savePreset(documents.settings(), effectPresetGroup, half, "Half"));
    ASSERT_FALSE(runEffect(*single, location("Громкость"), "Half"));
    ASSERT_FALSE(runEffect(*single, location("Инверсия")));
    EXPECT_EQ(samplesOf(*chained), samplesOf(*single));
}

TEST_F(EffectPages, ChainLinksStandBelowEachOtherAndGoFromTheEnd)
{
    auto document = stereoRamp(documents, 100);
    ChainEditor chain(*document, { documents.settings() }, &owner);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(chain.addEffect(QString::fromStdString(location("Инверсия"))));
    for (int i = 0; i < 3; ++i) {
        // Each link is 200 wide and 38 high and sits at 38 times its index, so link 2 starts at y
        // 76.
        EXPECT_EQ(chain.links()[i]->geometry(), QRect(0, 38 * i, 200, 38));
        // Link i is transform i+1 of the train; transform 0 is the reader.
        EXPECT_EQ(&chain.links()[i]->effect(), chain.train().transform(i + 1));
    }
    // Remove takes the last link: two links remain, and the train holds the reader plus two
    // effects.
    chain.removeEffectClick();
    EXPECT_EQ(chain.links().size(), 2u);
    EXPECT_EQ(chain.train().count(), 3);
    EXPECT_TRUE(chain.changed()) << "effects remain";
    chain.removeEffectClick();
    chain.removeEffectClick();
    // With no effects left, the chain no longer counts as changed.
    EXPECT_FALSE(chain.changed());
    EXPECT_EQ(chain.train().count(), 1) << "only the reader is left";
}

TEST_F(EffectPages, ChainEditorTellsWhatCannotBeDone)
{
    auto document = stereoRamp(documents, 100);
    ChainEditor chain(*document, { documents.settings() }, &owner);
    // An effect the module cannot create is refused, with a warning prefixed by its name.
    EXPECT_FALSE(chain.addEffect(QString::fromStdString(location("Хорус"))));
    ASSERT_EQ(boxes.warnings.size(), 1);
    EXPECT_EQ(boxes.warnings[0], QStringLiteral("Хорус: Невозможно создать эффект."));

    ASSERT_TRUE(chain.addEffect(QString::fromStdString(location("Инверсия"))));
    // Clicking a link opens its settings. An effect without settings reports the same message
    // showSettings gives, prefixed by the effect's name.
    chain.links()[0]->click();
    ASSERT_EQ(boxes.warnings.size(), 2);
    EXPECT_EQ(boxes.warnings[1], QStringLiteral("Инверсия: The effect does not have any settings."));
}

TEST_F(EffectPages, CancellingAnUnsavedChainAsksFirst)
{
    auto document = stereoRamp(documents, 100);
    ChainEditor chain(*document, { documents.settings() }, &owner);
    chain.show();
    ASSERT_TRUE(chain.addEffect(QString::fromStdString(location("Инверсия"))));
    // Cancel to the unsaved question keeps the editor open; Yes then lets it close.
    boxes.answer = MessageBoxes::Cancel;
    chain.buttonCancel->click();
    ASSERT_EQ(boxes.questions.size(), 1);
    EXPECT_EQ(boxes.questions[0], QString::fromUtf8(ChainEditor::unsavedQuestion));
    EXPECT_TRUE(chain.isVisible()) << "Cancel returns to the editor";
    boxes.answer = MessageBoxes::Yes;
    chain.buttonCancel->click();
    EXPECT_FALSE(chain.isVisible());
}

TEST(HelpTarget, KeysLeadWhereTheirFormSays)
{
    struct Row {
        const char* key;
        const char* expected;
    };
    // Full web addresses pass through unchanged. An http address with an empty host resolves under
    // the program folder joined with the effect folder. Two quoted words give a file and an
    // anchor, and an absolute file is kept as given. A bare key becomes an anchor in the manual.
    const Row rows[] = {
        { "http://example.org/help.html", "http://example.org/help.html" },
        { "https://example.org/a", "https://example.org/a" },
        { "http:///volume.html", "file:///opt/ostrevan/Effect/volume.html" },
        { "\"fx.html\" \"volume\"", "file:///opt/ostrevan/Effect/fx.html#volume" },
        { "\"/usr/share/doc/fx.html\" \"fade\"", "file:///usr/share/doc/fx.html#fade" },
        { "effect_volume", "file:///opt/share/ostrevan/help/manual.html#effect_volume" },
    };
    // The effect folder is given with a trailing backslash; the expected targets show it turned
    // into a slash.
    for (const Row& row : rows)
        EXPECT_EQ(helpTarget(QString::fromUtf8(row.key), QStringLiteral("/opt/ostrevan"), QStringLiteral("Effect\\"),
                      QStringLiteral("/opt/share/ostrevan/help/manual.html"))
                      .toString()
                      .toStdString(),
            row.expected)
            << row.key;
}

namespace {

// A shape effect of the test's own: a gain curve from 0 to 1.5 over ten seconds.
class CurveEffect final : public EffectShape {
public:
    // Starts with the two end points the shape page test expects. The xMax of 10 and yMax of 1.5
    // checked below come from this record.
    CurveEffect()
        : EffectShape("Curve", Ofx::HasSettings | Ofx::FollowsShape, ShapeRecord::flat(0, 10, 1.0, 0, 1.5))
    {
    }
    // Passes the samples through unchanged; only the shape matters to the page.
    int32_t read(float* buffer, int32_t count) override { return source->read(buffer, count); }
};

} // namespace

TEST_F(EffectPages, TheShapePageEditsTheEffectsCurve)
{
    CurveEffect effect;
    ShapePage page(effect);
    // showSettings loads the effect's shape into the box before the page is shown.
    page.showSettings();
    page.resize(420, 260);
    page.show();
    EXPECT_EQ(page.shapeBox->shape().points.size(), 2u);
    EXPECT_EQ(page.shapeBox->xMax(), 10);
    EXPECT_EQ(page.shapeBox->yMax(), 1.5);
    EXPECT_FALSE(page.removePoint->isEnabled()) << "an end point stays";
    EXPECT_FALSE(page.currentX->isEnabled()) << "the first point keeps the start";

    // The new point lands at x 5, between the ends 0 and 10, and becomes current point 2.
    page.addPointClick();
    ShapeRecord added = effect.shape();
    ASSERT_EQ(added.count, 3);
    EXPECT_DOUBLE_EQ(added.points[1].x, 5);
    EXPECT_EQ(page.currentPoint->value(), 2);
    EXPECT_TRUE(page.removePoint->isEnabled());

    page.currentY->setText(QStringLiteral("0.25"));
    page.currentY->validate(false);
    EXPECT_DOUBLE_EQ(effect.shape().points[1].y, 0.25);
    // The x minimum for this inner point is 0.01 (10/1000), so the point cannot reach its left
    // neighbour at 0.
    EXPECT_EQ(page.currentX->minimum, 10 / 1000.0) << "an inner point keeps its distance from its neighbours";

    page.removePointClick();
    EXPECT_EQ(effect.shape().count, 2);

    // A click on the curve editor inserts a point, and the effect has it.
    QPoint at = page.shapeBox->toPoint(2.5, 0.75);
    QMouseEvent press(QEvent::MouseButtonPress, at, page.shapeBox->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
        Qt::NoModifier);
    QApplication::sendEvent(page.shapeBox, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, page.shapeBox->mapToGlobal(at), Qt::LeftButton,
        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(page.shapeBox, &release);
    ShapeRecord clicked = effect.shape();
    ASSERT_EQ(clicked.count, 3);
    EXPECT_NEAR(clicked.points[1].x, 2.5, 0.1);
    EXPECT_NEAR(clicked.points[1].y, 0.75, 0.05);
}

TEST(HelpFolder, IsFoundWithTheProgramsDataOrBesideIt)
{
    TemporaryFolder root;
    QString base = QString::fromStdString(root.path());
    // Creates the folder with an empty index.html in it. The elsewhere folder gets none.
    auto page = [](const QString& folder) {
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/index.html"));
        file.open(QIODevice::WriteOnly);
    };
    page(base + QStringLiteral("/usr/share/ostrevan/help"));
    page(base + QStringLiteral("/build/app/help"));
    QDir().mkpath(base + QStringLiteral("/usr/bin"));
    QDir().mkpath(base + QStringLiteral("/elsewhere"));
    // From a bin folder, help is found under the sibling share folder; from a build folder, beside
    // the program. From elsewhere the result is an empty QString.
    EXPECT_EQ(helpFolder(base + QStringLiteral("/usr/bin")), base + QStringLiteral("/usr/share/ostrevan/help"));
    EXPECT_EQ(helpFolder(base + QStringLiteral("/build/app")), base + QStringLiteral("/build/app/help"));
    EXPECT_EQ(helpFolder(base + QStringLiteral("/elsewhere")), QString());
}

TEST_F(EffectPages, AChainThatCannotBeLoadedIsToldOnceInItsOwnWords)
{
    // Every settings writer succeeds, so the save stores both entries even though the second
    // effect cannot be created.
    auto always = [](Obase::ConfigWrite&) { return true; };
    ASSERT_TRUE(saveChain(documents.settings(), "Broken", { { location("Инверсия"), always }, { location("Хорус"), always } }));
    auto document = stereoRamp(documents, 100);
    ChainEditor chain(*document, { documents.settings() }, &owner);
    chain.show();
    // findText picks the chain by name rather than assuming it is at index 0.
    chain.presetBox->setCurrentIndex(chain.presetBox->findText(QStringLiteral("Broken")));
    chain.presetBoxChange();
    ASSERT_EQ(boxes.warnings.size(), 1);
    EXPECT_EQ(boxes.warnings[0],
        QStringLiteral("The preset could not be loaded: Broken (Хорус: Невозможно создать эффект.)"));
    // The first effect was appended before the failure and is removed again, so only the reader is
    // left.
    EXPECT_TRUE(chain.links().empty()) << "what the load appended is removed again";
    EXPECT_EQ(chain.train().count(), 1);
}
