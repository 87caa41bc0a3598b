/*
 * Tests the evaluator dialog against two in-memory sounds, one mono and one stereo, each one
 * second at 8000 Hz with frames 800 to 1600 selected. Each test builds a Host that lists both
 * sounds and picks the active one, then constructs the dialog with the document settings and
 * drives its ui widgets. Afterwards it checks the target document's undo name and samples.
 * ScriptedDialogs records every message shown and feeds queued answers to questions.
 * EvaluatorMemory is shared by successive dialogs so a later dialog starts from earlier values.
 * ListeningPreview takes the place of the playback device by draining the Train itself when the
 * test asks.
 */
#include "app/evaluator_dialog.h"
#include "audiofile/save_format.h"
#include "config/settings_key.h"
#include "document/sound_document.h"
#include "effects/pages/effect_preview.h"
#include "pipeline/train.h"
#include "support/own_settings.h"
#include "support/qt_application.h"
#include "support/temporary_store_folder.h"
#include "support/test_engine.h"
#include "ui_evaluator.h"
#include "window_test_support.h"

#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Reads what it is given to play into `heard`, as a device would.
class ListeningPreview : public EffectPreview {
public:
    // Only records the train and reports success; nothing is read until listen() is called, so the
    // test decides when the formula is computed.
    bool play(Train& train) override
    {
        played = &train;
        running = true;
        return true;
    }
    void stop() override { running = false; }
    bool playing() const override { return running; }
    std::vector<float> listen()
    {
        // The buffer holds 512 frames of up to two channels, which is enough for the stereo sound
        // the preview test uses.
        std::vector<float> heard, buffer(2 * 512);
        // read returns a frame count, so got * channels() is the number of interleaved floats
        // copied; the loop ends on zero or a negative result.
        for (int32_t got; (got = played->read(buffer.data(), 512)) > 0;)
            heard.insert(heard.end(), buffer.begin(), buffer.begin() + got * played->channels());
        // Ends this pass over the train; a later listen() reads it again as a new pass.
        played->done();
        return heard;
    }

    // Null until play is called, and listen() dereferences it, so the test asserts it is set
    // before listening.
    Train* played = nullptr;
    bool running = false;
};

class EvaluatorDialogs : public ::testing::Test, public WithApplication {
protected:
    OwnSettings settings;
    TestDocuments documents;
    // Built from documents.storage(), so it relies on documents being declared, and so
    // constructed, first.
    TemporaryStoreFolder stores { documents.storage() };
    ScriptedDialogs dialogs;
    EvaluatorMemory memory;
    // makeSound uses documents, which members declared earlier already hold; the first sound is
    // mono and the second stereo.
    std::unique_ptr<SoundDocument> first = makeSound(1);
    std::unique_ptr<SoundDocument> second = makeSound(2);

    std::unique_ptr<SoundDocument> makeSound(int channels)
    {
        // 1.0 second at 8000 Hz gives 8000 frames. The selection 800 to 1600 starts at 800 / 8000
        // = 0.1 s, which is the t shown below, and spans the 800 frames the preview yields.
        auto document = std::make_unique<SoundDocument>(
            documents, 1.0, 8000, channels, TempFileKind, formatFor("Wave", channels, 8000, nullptr));
        document->selectionStart = 800;
        document->selectionEnd = 1600;
        return document;
    }

    // active is an index into sounds, so host(1) makes the stereo second sound the destination.
    EvaluatorDialog::Host host(int active = 0)
    {
        EvaluatorDialog::Host made;
        made.sounds = {{first.get(), QStringLiteral("one.wav")}, {second.get(), QStringLiteral("two.wav")}};
        made.active = active;
        made.dialogs = &dialogs;
        made.memory = &memory;
        return made;
    }

    static float sampleAt(SoundDocument& document, int64_t frame)
    {
        // One frame needs a float for each channel; only channel 0 is returned.
        std::vector<float> samples(static_cast<size_t>(document.channels()));
        SoundDocument::Reader reader(document);
        reader.read(samples.data(), frame, 1);
        return samples[0];
    }
};

TEST_F(EvaluatorDialogs, OkComputesIntoTheDestinationAndRemembersFxy)
{
    EvaluatorDialog dialog(documents.settings(), host(1));
    // 800 / 8000 = 0.1.
    EXPECT_EQ(dialog.ui->T->text(), QStringLiteral("0.1")) << "t starts at the selection";
    // y, t and n are each multiplied by zero, so every selected sample must equal X.
    dialog.ui->Expression->setText(QStringLiteral("x+y*0+t*0+n*0"));
    dialog.ui->X->setText(QStringLiteral("0.25"));
    dialog.ui->Ok->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_STREQ(second->undoName(), "Evaluation");
    // Frame 1000 lies inside 800 to 1600 and takes the value; frame 100 lies outside and stays
    // silent.
    EXPECT_EQ(sampleAt(*second, 1000), 0.25f);
    EXPECT_EQ(sampleAt(*second, 100), 0.0f);
    EXPECT_EQ(first->undoName(), nullptr);
    EXPECT_EQ(memory.x, 0.25);

    // A new dialog for another active sound still shows the X remembered by the shared memory.
    EvaluatorDialog next(documents.settings(), host(0));
    EXPECT_EQ(next.ui->X->text(), QStringLiteral("0.25"));
}

// The preview plays the formula as it is computed, from n = 0 each time it
// plays, and changes nothing; OK stops it first.
TEST_F(EvaluatorDialogs, PreviewPlaysTheFormulaAndChangesNothing)
{
    ListeningPreview player;
    EvaluatorDialog::Host withPlayer = host(1);
    withPlayer.preview = &player;
    EvaluatorDialog dialog(documents.settings(), withPlayer);
    dialog.ui->Expression->setText(QStringLiteral("n/1000+wave(n)"));
    dialog.ui->Preview->click();
    ASSERT_NE(player.played, nullptr);
    EXPECT_TRUE(player.running);
    // The train's position is 0.1 s, the selection start, before any frame has been read.
    EXPECT_DOUBLE_EQ(player.played->position(), 0.1) << "nothing is computed before it plays";
    for (int pass = 1; pass <= 2; ++pass) {
        const std::vector<float> heard = player.listen();
        // 800 selected frames times 2 channels gives 1600 floats.
        ASSERT_EQ(heard.size(), 2u * 800) << pass;
        // Index 2 * 799 is frame 799's first channel, where n/1000 = 0.799; on pass 2 the expected
        // value doubles to 1.598.
        EXPECT_FLOAT_EQ(heard[2 * 799], 0.799f * pass) << "pass " << pass << " reads the last one's output";
        EXPECT_FLOAT_EQ(heard[2 * 799 + 1], 0.799f * pass);
    }
    EXPECT_EQ(second->undoName(), nullptr);
    EXPECT_EQ(sampleAt(*second, 1599), 0.0f);
    dialog.ui->Expression->setText(QStringLiteral("0.5"));
    dialog.ui->Ok->click();
    EXPECT_FALSE(player.running) << "OK stops the preview first";
    EXPECT_EQ(sampleAt(*second, 1599), 0.5f);
}

TEST_F(EvaluatorDialogs, ErrorsAreShownWithTheCaretAtTheirPlace)
{
    struct Row {
        const char* formula;
        const char* message;
        int caret;
    };
    // A caret of -1 leaves the cursor position unchecked for that row.
    const Row rows[] = {
        {"sin t", "Function needs '('.", 4},
        {"1/0", "Divide by zero.", -1},
        {"wave9(n)", "Number used in 'wave#' does not exist.", -1},
    };
    for (const Row& row : rows) {
        // Cleared so that each row sees only its own message.
        dialogs.shown.clear();
        EvaluatorDialog dialog(documents.settings(), host());
        dialog.ui->Expression->setText(QString::fromLatin1(row.formula));
        dialog.ui->Ok->click();
        EXPECT_NE(dialog.result(), QDialog::Accepted) << row.formula;
        ASSERT_EQ(dialogs.shown.size(), 1u) << row.formula;
        EXPECT_EQ(dialogs.shown[0], QString::fromLatin1(row.message));
        if (row.caret >= 0) {
            EXPECT_EQ(dialog.ui->Expression->cursorPosition(), row.caret) << row.formula;
        }
        // host() makes the first sound active; a failed evaluation must leave it without an undo
        // step.
        EXPECT_EQ(first->undoName(), nullptr);
    }
}

TEST_F(EvaluatorDialogs, PresetsAreStoredByGroupAndName)
{
    // The queued Yes answers the question about creating the missing group.
    dialogs.answers = {Oap::AnswerYes}; // create the group
    {
        EvaluatorDialog dialog(documents.settings(), host());
        dialog.ui->Expression->setText(QStringLiteral("sin(2*pi*f*t)"));
        dialog.ui->F->setText(QStringLiteral("440"));
        // The dialog ends with this block, so the dialog below must find the preset in the
        // settings alone.
        dialog.addPreset(QStringLiteral("Tones"), QStringLiteral("A"));
    }
    // Presets live under Evaluator\group\name, with the equation and each variable's value.
    SettingsKey key(documents.settings(), "Evaluator\\Tones\\A");
    EXPECT_EQ(key.readText("Equation", ""), "sin(2*pi*f*t)");
    EXPECT_EQ(key.readReal("f", 0), 440.0);

    EvaluatorDialog dialog(documents.settings(), host());
    ASSERT_EQ(dialog.ui->Presets->topLevelItemCount(), 1);
    // The top-level item is the group, and its first child is the preset.
    QTreeWidgetItem* preset = dialog.ui->Presets->topLevelItem(0)->child(0);
    ASSERT_NE(preset, nullptr);
    // F is changed first so that the click visibly brings back 440.
    dialog.ui->F->setText(QStringLiteral("1"));
    emit dialog.ui->Presets->itemClicked(preset, 0);
    EXPECT_EQ(dialog.ui->Expression->text(), QStringLiteral("sin(2*pi*f*t)"));
    EXPECT_EQ(dialog.ui->F->text(), QStringLiteral("440"));

    // A second Yes answers the removal question.
    dialogs.answers = {Oap::AnswerYes};
    dialog.ui->Presets->setCurrentItem(preset);
    dialog.removePreset();
    EXPECT_FALSE(SettingsKey(documents.settings(), "Evaluator\\Tones").keyExists("A"));
    EXPECT_EQ(dialogs.shown.back(), QStringLiteral("Удалить заготовку?"));
}

} // namespace
