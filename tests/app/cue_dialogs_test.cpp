/*
 * Tests the cue dialogs on a sound window whose mono 8000 Hz document holds cues at 10, 20 and 30
 * s and a selection from 12 s to 25 s. Each test builds the dialog it checks on that fixture,
 * drives its widgets or slots directly, and reads the outcome back from the document, the
 * clipboard, the settings store or the scripted dialogs' list of messages shown. The split test
 * has acceptNextDialog fill in the split dialog that the markers dialog opens, so the split writes
 * real files into a temporary store folder.
 */
#include "app/cue_dialogs.h"
#include "app/sound_child.h"
#include "audiofile/save_format.h"
#include "config/settings_key.h"
#include "support/own_settings.h"
#include "support/qt_application.h"
#include "support/temporary_store_folder.h"
#include "ui_auto_cue.h"
#include "ui_cue_edit.h"
#include "ui_cue_list.h"
#include "ui_split_file.h"
#include "window_test_support.h"
#include "support/test_editor.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Members are built in declaration order, so context exists before stores asks it for its storage,
// and window, built in SetUp, can use both.
class CueDialogs : public ::testing::Test, public WithApplication {
protected:
    OwnSettings settings;
    TestEditorContext context;
    TemporaryStoreFolder stores { context.documents.storage() };
    ScriptedDialogs dialogs;
    std::unique_ptr<SoundChild> window;

    void SetUp() override
    {
        // The auto-cue test gets exactly four cues from a 180 s interval (0, 180, 360, 540), which
        // fits a length of 600 s with no room for a cue at 720.
        auto document = std::make_unique<SoundDocument>(
            context.documents, 600.0, 8000, 1, TempFileKind, formatFor("Wave", 1, 8000, nullptr));
        for (double position : {10.0, 20.0, 30.0}) {
            std::string name = "cue " + std::to_string(static_cast<int>(position));
            // The name's pointer is valid only until name goes out of scope at the end of this
            // iteration.
            Oap::CuePoint cue{position, name.c_str(), ""};
            document->cues.Add(&cue);
        }
        window = std::make_unique<SoundChild>(context, std::move(document));
        // The selection is in frames: 12 s × 8000 = 96000 to 25 s × 8000 = 200000.
        window->setSelection(12 * 8000, 25 * 8000);
    }

    CueListDialog::Host host()
    {
        CueListDialog::Host made;
        made.window = window.get();
        made.dialogs = &dialogs;
        return made;
    }
    SoundDocument& document() { return window->document(); }
};

TEST_F(CueDialogs, EverythingDoneWhileOpenIsOneUndoStep)
{
    {
        CueListDialog dialog(host());
        // Closing without a change must leave the undo list as it was.
        dialog.done(QDialog::Accepted);
    }
    EXPECT_EQ(document().undoName(), nullptr) << "nothing changed, no step";

    {
        CueListDialog dialog(host());
        dialog.ui->List->setCurrentItem(dialog.ui->List->topLevelItem(0));
        // Two deletions from the first row remove two of the three cues, which leaves the count at
        // 1.
        dialog.deleteCue();
        dialog.deleteCue();
        EXPECT_EQ(document().cues.count, 1);
        dialog.done(QDialog::Accepted);
    }
    EXPECT_STREQ(document().undoName(), "All Cue Tool Changes");
    // A single undo brings back both deleted cues, and no step is left after it, so the dialog's
    // changes made exactly one step.
    document().undoLast(false);
    ASSERT_EQ(document().cues.count, 3);
    EXPECT_EQ(document().undoName(), nullptr);
}

TEST_F(CueDialogs, SelectionEdgesFollowOnlyCuesOnTheirSide)
{
    CueListDialog dialog(host());
    struct Row {
        int cue;
        bool setStart, setFinish;
    };
    // The selection is 12 s to 25 s.
    const Row rows[] = {{0, true, false}, {1, true, true}, {2, false, true}};
    // Cue 0 at 10 s lies before the 12 s start and can only move the start; cue 1 at 20 s lies
    // inside and can move either edge; cue 2 at 30 s lies past the 25 s end and can only move the
    // finish.
    for (const Row& row : rows) {
        dialog.ui->List->setCurrentItem(dialog.ui->List->topLevelItem(row.cue));
        EXPECT_EQ(dialog.ui->SetStart->isEnabled(), row.setStart) << row.cue;
        EXPECT_EQ(dialog.ui->SetFinish->isEnabled(), row.setFinish) << row.cue;
    }
    dialog.ui->List->setCurrentItem(dialog.ui->List->topLevelItem(1));
    // With cue 1 current, false moves the start to its 20 s (160000 frames) and leaves the end at
    // 200000.
    dialog.setSelectionEdge(false);
    EXPECT_EQ(document().selectionStart, 20 * 8000);
    EXPECT_EQ(document().selectionEnd, 25 * 8000);
}

TEST_F(CueDialogs, CopyPutsTheCuesOnTheClipboardAsText)
{
    CueListDialog dialog(host());
    dialog.copyAll();
    QString text = QGuiApplication::clipboard()->text();
    // Each cue is written as its time, its frame (10 s × 8000 = 80000), its name and then two
    // blank lines, all separated by CRLF.
    EXPECT_TRUE(text.startsWith(QStringLiteral("00:00:10.00000\r\n80000\r\ncue 10\r\n\r\n\r\n00:00:20.00000")))
        << text.toStdString();
}

TEST_F(CueDialogs, AutomaticCuesAtIntervalsAndTheStoredValues)
{
    document().cues.clear();
    {
        AutoCueDialog dialog(context.settings());
        dialog.ui->PageControl->setCurrentIndex(1);
        dialog.ui->Start->setText(QStringLiteral("0"));
        dialog.ui->Interval->setText(QStringLiteral("180"));
        // From 0 every 180 s gives 0, 180, 360 and 540, so the run reports four cues.
        EXPECT_EQ(dialog.run(document(), &dialogs, nullptr), 4);
        // Rejecting still stores the page and the interval, which the checks below read back.
        dialog.done(QDialog::Rejected); // stored however it closes
    }
    std::vector<double> positions;
    for (int i = 0; i < document().cues.count; ++i)
        positions.push_back(document().cues.Get(i)->position);
    EXPECT_EQ(positions, (std::vector<double>{0, 180, 360, 540}));
    // An automatic cue is named after its own time.
    EXPECT_STREQ(document().cues.Get(1)->name, "00:03:00.00000");
    SettingsKey key(context.settings(), "Auto Cue");
    EXPECT_EQ(key.readInteger("PageControl", 0), 1);
    EXPECT_EQ(key.readReal("Interval", 0), 180.0);
}

TEST_F(CueDialogs, TheSplitDialogRefusesNamesThatCannotNumberEveryFile)
{
    const std::pair<const char*, const char*> rows[] = {
        {"t#", "The base filename must contain at least 3 or more '#' symbols."},
        {"#########", "The base filename contains too many '#' symbols."},
        {"a/b###", "The filename contains invalid characters."},
    };
    for (auto [name, message] : rows) {
        dialogs.shown.clear();
        SplitFileDialog dialog(context.settings(), 150, &dialogs);
        dialog.ui->Folder->setText(QString::fromStdString(stores.path()));
        dialog.ui->CueNumbers->setChecked(true);
        dialog.ui->Filename->setText(QString::fromLatin1(name));
        dialog.accept();
        // Each bad name keeps the dialog open with exactly one message, so the user sees one
        // reason at a time.
        EXPECT_NE(dialog.result(), QDialog::Accepted) << name;
        ASSERT_EQ(dialogs.shown.size(), 1u) << name;
        EXPECT_EQ(dialogs.shown[0], QString::fromLatin1(message));
    }
}

TEST_F(CueDialogs, TheCueEditorNeedsANameAndATime)
{
    CueEditDialog editor(1.5, 2.5);
    QPushButton* ok = editor.ui->Buttons->button(QDialogButtonBox::Ok);
    EXPECT_FALSE(ok->isEnabled());
    editor.ui->Name->setText(QStringLiteral("verse"));
    // Finish copies the second value, 2.5, into the position, and with a name now given, OK
    // becomes enabled.
    editor.ui->Finish->click();
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_EQ(editor.position(), 2.5);
    editor.ui->Position->setText(QStringLiteral("soon"));
    // Text that does not parse as a time yields -1.
    EXPECT_EQ(editor.position(), -1);
    editor.ui->Description->setPlainText(QStringLiteral("one\ntwo"));
    // Line breaks in the description come back as CRLF.
    EXPECT_EQ(editor.description(), QStringLiteral("one\r\ntwo"));
}

} // namespace

// The split shows its progress over the markers dialog once for the split
// and once more for each file's save; afterwards the dialog must be usable:
// enabled, closed by its button and by Escape.
TEST_F(CueDialogs, TheMarkersDialogIsUsableAfterASplit)
{
    for (const char* closing : { "button", "escape" }) {
        CueListDialog dialog(host());
        dialog.show();
        // This handler fills in the split dialog before it is accepted: numbered by cue, starting
        // at 1, overwriting old files and keeping the sound's current format.
        acceptNextDialog([this](QDialog& split) {
            auto& form = dynamic_cast<SplitFileDialog&>(split);
            form.ui->Folder->setText(QString::fromStdString(stores.path()));
            form.ui->CueNumbers->setChecked(true);
            form.ui->Filename->setText(QStringLiteral("track###"));
            form.ui->Number->setValue(1);
            form.ui->Overwrite->setChecked(true);
            form.ui->FormatCurrent->setChecked(true);
        });
        dialog.ui->Split->click();
        // The fourth numbered file shows the split ran to the last piece.
        EXPECT_TRUE(std::filesystem::exists(stores.path() + "/track004.wav")) << closing;
        EXPECT_TRUE(dialog.isEnabled()) << closing;
        EXPECT_TRUE(dialog.ui->Close->isEnabled()) << closing;
        if (std::string(closing) == "button") {
            dialog.ui->Close->click();
        } else {
            // Escape is delivered straight to the dialog, the way a key press would reach it.
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&dialog, &escape);
        }
        EXPECT_FALSE(dialog.isVisible()) << closing;
    }
}
