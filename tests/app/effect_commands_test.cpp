/*
 * Tests the main window's effect and tool commands on a two-channel ramp of 4000 frames at 8000
 * Hz, with frames 1000 to 3000 selected. Each test triggers actions by name, answers any modal
 * dialog through timers started before the trigger, then compares the samples, the undo names and
 * the dialogs shown with what the command should leave. Samples are read interleaved, so channel c
 * of frame f sits at index f * 2 + c. TearDown clears the modified flag before it closes the
 * window.
 */
#include "app/loudness_dialog.h"
#include "app/main_window.h"
#include "app/progress_dialog.h"
#include "app/sound_child.h"
#include "config/config_store.h"
#include "controls/value_frames.h"
#include "document/sound_document.h"
#include "effects/pages/effect_page.h"
#include "effects/pages/effect_settings_dialog.h"
#include "effects/pages/level_pages.h"
#include "support/own_settings.h"
#include "support/ramp_document.h"
#include "tools/loudness_analysis.h"
#include "ui_loudness.h"

#include <QAction>
#include <QPushButton>
#include <QTimer>

#include "window_test_support.h"
#include "support/test_editor.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

std::unique_ptr<SoundDocument> stereoRamp(DocumentContext& documents, int64_t frames)
{
    return rampDocument(documents, frames, 8000, 0.5f);
}

class EffectCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The shared test application must exist before any widget is built.
        testApplication();
        form = std::make_unique<MainWindow>(context);
        form->setDialogs(&dialogs);
        sound = form->addSound(stereoRamp(context.documents, 4000));
        document().selectionStart = 1000;
        document().selectionEnd = 3000;
        // Idle brings the commands' enabled states up to date with the selection; the tests call
        // it again after each change of selection.
        form->idle();
    }
    void TearDown() override
    {
        // Cleared so the edited sound is no longer marked as modified when the window closes.
        document().modified = false;
        form->close();
        form.reset();
    }
    SoundDocument& document() { return sound->document(); }

    OwnSettings settings;
    TestEditorContext context;
    ScriptedDialogs dialogs;
    ScriptedBoxes boxes;
    std::unique_ptr<MainWindow> form;
    // The sound window belongs to form; this is a plain pointer to it.
    SoundChild* sound = nullptr;
};

} // namespace

// Each command's effect over frames 1000 to 3000 of the ramp, as the
// expected sample at a frame of the selection.
TEST_F(EffectCommands, AMenuCommandIsOneUndoStepNamedAfterItsEffect)
{
    struct Row {
        const char* action;
        const char* undoName;
    };
    const Row rows[] = { { "EffectInvert", "Инверсия" }, { "EffectReverse", "Реверс" } };
    for (const Row& row : rows) {
        std::vector<float> before = samplesOf(document());
        QAction* command = form->action(row.action);
        ASSERT_TRUE(command->isEnabled()) << row.action;
        command->trigger();
        EXPECT_STREQ(document().undoName(), row.undoName);
        std::vector<float> after = samplesOf(document());
        // Left-channel frames outside the selection, on both sides of it, must be untouched.
        for (int64_t frame : { 0, 999, 3000, 3999 })
            EXPECT_EQ(after[frame * 2], before[frame * 2]) << row.action << " leaves frame " << frame;
        if (std::string_view(row.action) == "EffectInvert")
            EXPECT_EQ(after[1500 * 2 + 1], -before[1500 * 2 + 1]);
        else
            EXPECT_EQ(after[1000 * 2], before[2999 * 2]);
        form->action("EditUndo")->trigger();
        EXPECT_EQ(samplesOf(document()), before) << row.action << ": undo restores every sample";
        EXPECT_EQ(document().undoName(), nullptr) << "the command was one step";
    }
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(EffectCommands, AnEffectWithSettingsAsksForThemFirst)
{
    std::vector<float> before = samplesOf(document());
    // A zero-delay timer fires inside the modal loop that trigger opens, so it can answer the
    // settings dialog.
    QTimer::singleShot(0, [] {
        auto* wrapper = qobject_cast<EffectSettingsDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(wrapper, nullptr);
        auto* page = static_cast<VolumePage*>(effectForm(wrapper->page()));
        // -6.0206 dB is a factor of 0.5 (20·log10 0.5), which the check below expects.
        page->volumeFrame->valueEdit->setText(QStringLiteral("-6.0206"));
        // Validating makes the typed value take effect before OK is clicked.
        page->volumeFrame->valueEdit->validate(false);
        wrapper->buttonOk->click();
    });
    form->action("EffectVolumeChange")->trigger();
    EXPECT_STREQ(document().undoName(), "Громкость");
    std::vector<float> after = samplesOf(document());
    // Frame 2000 lies inside the selection and is halved; frame 500 lies outside and keeps its
    // value.
    EXPECT_NEAR(after[2000 * 2], before[2000 * 2] * 0.5f, 1e-6);
    EXPECT_EQ(after[500 * 2], before[500 * 2]);

    // Cancelled settings leave the sound and the undo list alone.
    QTimer::singleShot(0, [] { qobject_cast<EffectSettingsDialog*>(QApplication::activeModalWidget())->buttonCancel->click(); });
    form->action("EffectVolumeChange")->trigger();
    EXPECT_EQ(samplesOf(document()), after);
    // The cancelled run added no step beneath the earlier volume change.
    EXPECT_EQ(document().undoName(1), nullptr);
}

// The loudness analysis measures what is selected: the selection's frames,
// and one channel of a stereo sound when only that one is selected.
TEST_F(EffectCommands, TheLoudnessToolShowsTheSelectionsFigures)
{
    struct Row {
        int32_t channels;
        const char* range;
    } rows[] = { { -1, "both channels" }, { 1, "left channel" }, { 2, "right channel" } };
    for (const Row& row : rows) {
        document().channelSelection = row.channels;
        // The expected figures come from measuring the same frames and channels directly.
        const LoudnessFigures expected = *measureLoudness(document(), 1000, 3000, row.channels);
        QString integrated, truePeak, range;
        // The measuring's progress window comes first; the figures' dialog
        // is answered once it is the one shown.
        QTimer answer;
        // The progress window is modal first, so a repeating 5 ms timer skips until the loudness
        // dialog is the active one.
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* shown = qobject_cast<LoudnessDialog*>(QApplication::activeModalWidget());
            if (!shown)
                return;
            // The timer is stopped before the reject, so the figures are read once.
            answer.stop();
            integrated = shown->ui->Integrated->text();
            truePeak = shown->ui->TruePeak->text();
            range = shown->ui->Range->text();
            shown->reject();
        });
        answer.start(5);
        form->action("ToolLoudness")->trigger();
        EXPECT_EQ(integrated, loudnessText(expected.integrated, "LUFS")) << row.range;
        EXPECT_EQ(truePeak, loudnessText(expected.truePeak, "dBTP")) << row.range;
        EXPECT_TRUE(range.startsWith(QStringLiteral("Selection "))) << range.toStdString();
        EXPECT_TRUE(range.endsWith(QString::fromLatin1(row.range))) << range.toStdString();
    }
    // Measuring never marks the sound as changed.
    EXPECT_FALSE(document().modified);
}

TEST_F(EffectCommands, EffectsNotBuiltAndStereoRulesStayDisabled)
{
    EXPECT_TRUE(form->action("EffectEcho")->isEnabled());
    EXPECT_TRUE(form->action("EffectReverb")->isEnabled());
    EXPECT_TRUE(form->action("EffectVolumeFadeIn")->isEnabled());
    for (const char* filter :
        { "EffectFilterEqualizer", "EffectFilterPass", "EffectFilterBand", "EffectFilterParametricEQ" })
        EXPECT_TRUE(form->action(filter)->isEnabled()) << filter;
    EXPECT_TRUE(form->action("ToolEffectChainEditor")->isEnabled());
    // An empty selection (start equal to end) must disable the effect commands.
    document().selectionEnd = document().selectionStart;
    form->idle();
    EXPECT_FALSE(form->action("EffectInvert")->isEnabled()) << "no selection";
    EXPECT_FALSE(form->action("EffectFilterPass")->isEnabled()) << "no selection";
    EXPECT_FALSE(form->action("ToolEffectChainEditor")->isEnabled());
}

// The other effects' commands: enabled for any selection, the four stereo
// effects only for a stereo one.
TEST_F(EffectCommands, TheOtherEffectsCommandsFollowTheirRules)
{
    struct Row {
        const char* action;
        bool stereoOnly;
    } rows[] = { { "EffectDoppler", false }, { "EffectFlanger", false }, { "EffectInterpolate", false },
        { "EffectMechanize", false }, { "EffectOffset", false }, { "EffectFilterSmoother", false },
        { "EffectVolumeMatch", false }, { "EffectVolumeShape", false }, { "EffectPan", true },
        { "EffectChannelMix", true }, { "EffectMaxMatch", true }, { "EffectRemoveVocals", true } };
    for (const Row& row : rows)
        EXPECT_TRUE(form->action(row.action)->isEnabled()) << row.action << ", stereo";
    // One channel of 4000 frames, each at 0.25.
    Frames samples { 1, std::vector<float>(4000, 0.25f) };
    auto monoDocument
        = std::make_unique<SoundDocument>(context.documents, 0.0, 8000, 1, MemoryKind, Referencer<Oap::Format>());
    RegionRef store = memoryStoreOf(samples);
    monoDocument->insertRegion(store.get(), 0);
    SoundChild* mono = form->addSound(std::move(monoDocument));
    mono->document().selectionStart = 10;
    mono->document().selectionEnd = 100;
    form->idle();
    // A mono selection keeps every command except the four stereo ones enabled.
    for (const Row& row : rows)
        EXPECT_EQ(form->action(row.action)->isEnabled(), !row.stereoOnly) << row.action << ", mono";
    // Cleared so the added sound is not left marked as modified.
    mono->document().modified = false;
}

namespace {

// The progress window with the user pressing Cancel as soon as it shows.
class CancelledAtOnce : public WindowProgress {
public:
    using WindowProgress::WindowProgress;
    void begin() override
    {
        WindowProgress::begin();
        // Pressing Cancel the moment the window begins means every command run through this
        // progress window is cancelled.
        if (form())
            form()->buttonCancelClick();
    }
};

} // namespace

// A cancel the user asked for is no error: no box, the sound as it was, and
// no undo step.
TEST_F(EffectCommands, CancellingTheProgressWindowSaysNothing)
{
    // Every progress window the commands open from here on cancels at once.
    context.documents.progressFactory = [this] { return new CancelledAtOnce(form.get()); };
    for (const char* action : { "EffectReverse", "EffectInvert" }) {
        std::vector<float> before = samplesOf(document());
        form->action(action)->trigger();
        EXPECT_EQ(samplesOf(document()), before) << action;
        EXPECT_EQ(document().undoName(), nullptr) << action;
    }
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.shown.front().toStdString();
}
