/*
 * Tests the batch-processing dialogs: the main batch dialog, the edit-step form, the file-pattern
 * form and the progress window, plus the file-name cutting the report uses. Each BatchDialog is
 * built on a shared TestDocuments, whose settings carry steps and choices from one dialog to the
 * next. Its Host swaps running for recording the BatchRequest and swaps message boxes for
 * ScriptedDialogs. That lets each test check what begin() would start and what it asked. Only the
 * progress-window test actually processes files, waiting on the Qt event loop until the window
 * reports it has finished.
 */
#include "app/batch_dialog.h"
#include "app/batch_progress_dialog.h"
#include "app/batch_step_forms.h"
#include "audiofile/save_format.h"
#include "config/config_store.h"
#include "document/sound_document.h"
#include "support/qt_application.h"
#include "support/temporary_folder.h"
#include "ui_add_edit.h"
#include "ui_batch.h"
#include "ui_batch_progress.h"
#include "ui_file_pattern.h"
#include "window_test_support.h"
#include "support/test_engine.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Writes a mono 8000 Hz Wave file of the given length to path and returns path, so a call can sit
// directly inside an addFiles list; the save must return 0.
std::string makeSound(const std::string& path, double seconds)
{
    TestDocuments documents;
    SoundDocument document(documents, seconds, 8000, 1, TempFileKind, formatFor("Wave", 1, 8000, nullptr));
    EXPECT_EQ(document.saveAs(path, *document.format, false), 0);
    return path;
}

// Turns an edit command into a BatchStep by passing its record through a StoredBatchStep, the same
// route steps take when loaded from settings, and assumes batchStepFrom yields a step.
BatchStep editStep(std::unique_ptr<EditCommand> edit)
{
    StoredBatchStep stored;
    stored.kind = StoredBatchStep::Edit;
    stored.record = edit->record();
    return *batchStepFrom(stored);
}

class BatchDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        testApplication();
    }

    BatchDialog::Host host()
    {
        BatchDialog::Host made;
        made.dialogs = &dialogs;
        // Collects each request instead of running it, so tests can count starts and inspect the
        // steps passed on.
        made.run = [this](BatchRequest request) { ran.push_back(std::move(request)); };
        return made;
    }

    TemporaryFolder folder;
    ScriptedDialogs dialogs;
    std::vector<BatchRequest> ran;
    // Shared by every dialog a test builds, so settings written by one dialog's begin() are what
    // the next one restores.
    TestDocuments documents;
};

TEST_F(BatchDialogs, ReopeningRestoresStepsWithTheirParametersAndTheChoices)
{
    {
        BatchDialog dialog(documents, host());
        BatchStep effect;
        effect.caption = "Эхо <Ostrevan*>";
        effect.preset = "Зал";
        dialog.addStep(effect);
        dialog.addStep(
            editStep(std::make_unique<Selection>(PositionSpec { true, 10, 0 }, PositionSpec { false, 1, 2 })));
        // A factor of 0.5 is expected to read back as -6.021dB, which matches 20·log10(0.5).
        dialog.addStep(editStep(std::make_unique<Mix>(0.5)));
        dialog.ui->ConvertAll->setChecked(true);
        dialog.ui->RateBox->setChecked(true);
        dialog.ui->Rate->setCurrentText("22050");
        dialog.ui->CommonFolder->setChecked(true);
        dialog.ui->Folder->setText(QString::fromStdString(folder.path()));
        dialog.addFiles({ QString::fromStdString(folder.path() + "/*.wav") });
        ASSERT_TRUE(dialog.begin());
    }
    BatchDialog again(documents, host());
    struct Row {
        const char* caption;
        const char* parameters;
    } rows[] = {
        { "Эхо <Ostrevan*>", "Зал" },
        { "Set Marker/Selection", "[10.0%] - [T-1.000]" },
        { "Mix", "-6.021dB" },
    };
    ASSERT_EQ(again.ui->EffectList->topLevelItemCount(), 3);
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(again.ui->EffectList->topLevelItem(n)->text(0), QString::fromUtf8(rows[n].caption)) << n;
        EXPECT_EQ(again.ui->EffectList->topLevelItem(n)->text(1), QString::fromUtf8(rows[n].parameters)) << n;
    }
    EXPECT_TRUE(again.ui->ConvertAll->isChecked());
    EXPECT_EQ(again.ui->Rate->currentText(), "22050");
    EXPECT_TRUE(again.ui->CommonFolder->isChecked());
    EXPECT_TRUE(again.files().isEmpty()) << "the file list is not kept";
    // With no files in the list there is nothing to start, so Begin stays disabled.
    EXPECT_FALSE(again.ui->Begin->isEnabled());
}

// A list stored by the command line holds steps the dialog cannot compose:
// they show with what they do, and Begin stores them back unchanged.
TEST_F(BatchDialogs, StepsTypedOnTheCommandLineShowAndStoreUnchanged)
{
    std::vector<StoredBatchStep> typed(3);
    typed[0] = { StoredBatchStep::Effect, "Громкость <Ostrevan*>", "", {}, { "volume=0.5" } };
    BatchStep formula;
    formula.kind = BatchStep::Expression;
    formula.caption = evaluationCaption;
    formula.formula = BatchStep::Formula {};
    formula.formula->text = "wave(n)*x";
    formula.formula->variables.x = 0.5;
    typed[1] = storedStepOf(formula);
    BatchStep fade;
    fade.kind = BatchStep::Crossfade;
    fade.caption = crossfadeCaption;
    fade.fade = BatchStep::Fade {};
    fade.fade->seconds = 0.5;
    typed[2] = storedStepOf(fade);
    // Writes the steps straight to settings as the command line would, so the dialog first meets
    // them when it loads.
    saveBatchSteps(documents.settings(), typed);

    BatchDialog dialog(documents, host());
    struct Row {
        const char* caption;
        const char* parameters;
    } rows[] = {
        { "Громкость <Ostrevan*>", "" },
        { "Evaluation", "wave(n)*x" },
        { "Crossfade", "0.500" },
    };
    ASSERT_EQ(dialog.ui->EffectList->topLevelItemCount(), 3);
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(dialog.ui->EffectList->topLevelItem(n)->text(0), QString::fromUtf8(rows[n].caption)) << n;
        EXPECT_EQ(dialog.ui->EffectList->topLevelItem(n)->text(1), QString::fromUtf8(rows[n].parameters)) << n;
    }
    dialog.addFiles({ QString::fromStdString(makeSound(folder.path() + "/a.wav", 1)) });
    ASSERT_TRUE(dialog.begin());
    std::vector<StoredBatchStep> stored = loadBatchSteps(documents.settings());
    ASSERT_EQ(stored.size(), typed.size());
    for (size_t n = 0; n < typed.size(); ++n) {
        EXPECT_EQ(stored[n].caption, typed[n].caption) << n;
        EXPECT_EQ(stored[n].record, typed[n].record) << n;
        // Caption, record and settings must all match exactly, so the dialog must not rebuild
        // these steps from what it displays.
        EXPECT_EQ(stored[n].settings, typed[n].settings) << n;
    }
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0].steps.size(), 3u);
}

TEST_F(BatchDialogs, BeginStopsForWhatCannotStart)
{
    std::string missing = folder.path() + "/new/out";
    struct Case {
        const char* name;
        bool step, commonFolder;
        std::deque<int> answers;
        bool started;
        bool folderMade;
    } cases[] = {
        { "nothing to do", false, false, {}, false, false },
        { "a missing folder not made", true, true, { Oap::AnswerNo }, false, false },
        { "a missing folder made", true, true, { Oap::AnswerYes }, true, true },
        { "steps into the source folders", true, false, {}, true, false },
    };
    for (const Case& c : cases) {
        // Removes the folder so each case starts with the target folder missing, whatever an
        // earlier case made.
        std::filesystem::remove_all(folder.path() + "/new");
        dialogs.shown.clear();
        // Queued replies to the dialog's questions; only the two folder cases queue one, answering
        // whether to create the folder.
        dialogs.answers = c.answers;
        ran.clear();
        BatchDialog dialog(documents, host());
        // Clears steps restored from settings stored by earlier cases, so only c.step decides
        // whether a step exists.
        dialog.ui->EffectList->clear();
        if (c.step)
            dialog.addStep(editStep(std::make_unique<SimpleEdit>(EditCommand::Mute)));
        dialog.ui->CommonFolder->setChecked(c.commonFolder);
        dialog.ui->OriginalFolders->setChecked(!c.commonFolder);
        dialog.ui->Folder->setText(QString::fromStdString(missing));
        // A path that does not exist; the expected results show begin() starts without checking
        // that the input file exists.
        dialog.addFiles({ "/nowhere/a.wav" });
        EXPECT_EQ(dialog.begin(), c.started) << c.name;
        EXPECT_EQ(ran.size(), c.started ? 1u : 0u) << c.name;
        EXPECT_EQ(std::filesystem::is_directory(missing), c.folderMade) << c.name;
        if (!c.step) {
            ASSERT_EQ(dialogs.shown.size(), 1u) << c.name;
            EXPECT_TRUE(dialogs.shown[0].startsWith(
                "No modifications have been selected.  Please do one or more of the following:"));
        }
    }
}

TEST_F(BatchDialogs, TheEditFormAppendsOneStepPerPressAndRefusesBadNumbers)
{
    std::vector<BatchStep> added;
    // The callback gets one step per accepted press; a refused press adds nothing.
    AddEditDialog form([&](const BatchStep& step) { added.push_back(step); });
    form.ui->Kind->setCurrentIndex(EditCommand::setSelection);
    form.ui->StartValue->setText("10");
    form.ui->StartOrigin->setCurrentIndex(0);
    form.ui->EndValue->setText("1");
    form.ui->EndOrigin->setCurrentIndex(3);
    form.addCurrent();
    form.addCurrent();
    // "1,5" is refused, so this press adds nothing; the -2 below is refused too, leaving two
    // selections and one silence.
    form.ui->EndValue->setText("1,5");
    form.addCurrent();
    form.ui->Kind->setCurrentIndex(EditCommand::InsertSilence);
    form.ui->Value->setText("-2");
    form.addCurrent();
    form.ui->Value->setText("2");
    form.addCurrent();
    ASSERT_EQ(added.size(), 3u);
    EXPECT_EQ(batchStepTexts(added[0]), (QStringList { "Set Marker/Selection", "[10.0%] - [T-1.000]" }));
    // Of five presses three are accepted: two identical selections, then the silence of 2.
    EXPECT_EQ(batchStepTexts(added[2]), (QStringList { "Insert Silence", "2.000" }));
}

TEST_F(BatchDialogs, ThePatternFormAddsOneEntryPerFolderBelow)
{
    std::filesystem::create_directories(folder.path() + "/b/c");
    std::filesystem::create_directories(folder.path() + "/a");
    FilePatternDialog form(QString::fromStdString(folder.path()), {});
    // With an empty filter the form falls back to "*.*" in the chosen folder only.
    form.ui->Filter->setCurrentText("");
    QString root = QString::fromStdString(folder.path());
    EXPECT_EQ(form.entries(), QStringList { root + "/*.*" });
    form.ui->Filter->setCurrentText("*.wav");
    form.ui->SubFolder->setChecked(true);
    EXPECT_EQ(
        form.entries(), (QStringList { root + "/*.wav", root + "/a/*.wav", root + "/b/*.wav", root + "/b/c/*.wav" }));
    form.ui->Folder->setText(root + "/gone");
    // A folder that does not exist yields no entries at all rather than a pattern.
    EXPECT_TRUE(form.entries().isEmpty());
}

TEST_F(BatchDialogs, TheReportWindowShowsEachFileAndTheSummaryThenOffersOk)
{
    makeSound(folder.path() + "/one.wav", 0.5);
    makeSound(folder.path() + "/two.wav", 0.5);
    std::filesystem::create_directory(folder.path() + "/out");
    BatchRequest request;
    request.settings.commonFolder = true;
    request.settings.folder = folder.path() + "/out";
    // Each file goes through a Delete step, then is saved into the common out folder.
    request.steps.push_back(editStep(std::make_unique<SimpleEdit>(EditCommand::Delete)));
    request.entries = { folder.path() + "/*.wav" };
    BatchProgressDialog window(documents, std::move(request));
    window.start();
    // Spins the event loop until processing ends, for up to 60 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(window.finished(), 60000);
    QStringList lines;
    for (int row = 0; row < window.ui->Messages->count(); ++row)
        lines << window.ui->Messages->item(row)->text();
    EXPECT_EQ(lines,
        (QStringList {
            "one.wav: Готово.", "two.wav: Готово.", "Выполнено: 2 из 2.", "Ошибок: 0,  Предупреждений: 0" }));
    EXPECT_EQ(window.ui->FileCount->text(), "2/2");
    // The label keeps the name of the last stage reached, which is the save.
    EXPECT_EQ(window.ui->ProcessLabel->text(), "Saving") << "the last step shown";
    EXPECT_EQ(window.ui->Close->text(), "OK");
    EXPECT_TRUE(std::filesystem::exists(folder.path() + "/out/two.wav"));
}

TEST(BatchReport, LongFileNamesAreCut)
{
    struct Case {
        QString name, shown;
    } cases[] = {
        { "short.wav", "short.wav" },
        { QString(35, 'a'), QString(35, 'a') },
        { QString(36, 'a'), QString(35, 'a') + "..." },
    };
    // 35 characters pass unchanged; a 36-character name is cut to 35 and gets "..." appended.
    for (const Case& c : cases)
        EXPECT_EQ(shortFileName(c.name), c.shown);
}

} // namespace
