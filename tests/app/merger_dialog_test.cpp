/*
 * Tests the file-merging dialog by driving its widgets directly: button enabling against list
 * contents and selection, parsing of the rate text, and a full merge of two generated Wave files.
 * Each test builds a MergerDialog from the builtin modules and a Host whose message dialogs are
 * scripted. The Host's target chooser always answers merged.wav in the temporary folder as stereo
 * 44100 Hz Wave, so no user input is needed. Shown messages collect in dialogs.shown for checking.
 */
#include "app/merger_dialog.h"
#include "app/user_dialogs.h"
#include "audiofile/audio_module.h"
#include "audiofile/save_format.h"
#include "document/sound_document.h"
#include "support/qt_application.h"
#include "support/temporary_folder.h"
#include "ui_file_merger.h"
#include "window_test_support.h"
#include "support/test_engine.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Saves a Wave document with the given channels, rate and length to path, failing the test if
// saveAs returns nonzero; it returns path so calls can be used inline.
std::string makeSound(const std::string& path, int channels, int rate, double seconds)
{
    TestDocuments documents;
    SoundDocument document(documents, seconds, rate, channels, TempFileKind, formatFor("Wave", channels, rate, nullptr));
    EXPECT_EQ(document.saveAs(path, *document.format, false), 0);
    return path;
}

class MergerDialogs : public ::testing::Test, public WithApplication {
protected:
    TemporaryFolder folder;
    ScriptedDialogs dialogs;
    // Relies on folder being declared above, since members initialize in declaration order.
    std::string target = folder.path() + "/merged.wav";

    MergerDialog::Host host()
    {
        MergerDialog::Host made;
        made.dialogs = &dialogs;
        // Always returns true, so a merge never stops at target selection.
        made.chooseTarget = [this](QString& path, Referencer<Oap::Format>& format) {
            path = QString::fromStdString(target);
            format = formatFor("Wave", 2, 44100, nullptr);
            return true;
        };
        return made;
    }
};

TEST_F(MergerDialogs, ButtonsFollowTheList)
{
    MergerDialog dialog(builtinModules(), host());
    struct Row {
        QStringList files;
        int selected;
        bool remove, removeAll, merge;
    };
    // Remove needs a selected row, while RemoveAll and Merge need at least two files.
    const Row rows[] = {
        {{}, -1, false, false, false},
        {{"/a.wav"}, 0, true, false, false},
        {{"/a.wav", "/b.wav"}, -1, false, true, true},
        {{"/a.wav", "/b.wav", "/c.wav"}, 1, true, true, true},
    };
    for (const Row& row : rows) {
        // Cleared first so each row starts from an empty list.
        dialog.ui->FileList->clear();
        dialog.addFiles(row.files);
        dialog.ui->FileList->setCurrentRow(row.selected);
        EXPECT_EQ(dialog.ui->RemoveFile->isEnabled(), row.remove) << row.files.size();
        EXPECT_EQ(dialog.ui->RemoveAllFiles->isEnabled(), row.removeAll) << row.files.size();
        EXPECT_EQ(dialog.ui->ButtonMerge->isEnabled(), row.merge) << row.files.size();
    }
    // Removing the middle file selects the one before it.
    dialog.ui->RemoveFile->click();
    // The loop left row 1 (b.wav) selected from the three-file case.
    EXPECT_EQ(dialog.files(), (QStringList{"/a.wav", "/c.wav"}));
    EXPECT_EQ(dialog.ui->FileList->currentRow(), 0);
}

TEST_F(MergerDialogs, TheRateMustBeARateAndTheLocaleDoesNotMatter)
{
    MergerDialog dialog(builtinModules(), host());
    const std::pair<const char*, int> rows[] = {
        {"44100", 44100}, {"1000", 1000}, {"192000", 192000}, {"999", 0}, {"200000", 0}, {"4,41", 0}, {"fast", 0}};
    for (auto [text, rate] : rows) {
        dialog.ui->Rate->setCurrentText(QString::fromLatin1(text));
        EXPECT_EQ(dialog.rate(), rate) << text;
    }
}

TEST_F(MergerDialogs, AMergeWritesTheTargetAndAFailedOneSaysWhichFile)
{
    std::string first = makeSound(folder.path() + "/one.wav", 1, 22050, 1.0);
    std::string second = makeSound(folder.path() + "/two.wav", 2, 44100, 2.0);
    {
        MergerDialog dialog(builtinModules(), host());
        dialog.addFiles({QString::fromStdString(first), QString::fromStdString(second)});
        dialog.ui->ButtonMerge->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        ASSERT_EQ(dialogs.shown.size(), 1u) << "the merge says it is done";
        EXPECT_EQ(dialogs.shown[0], QStringLiteral("2 files merged into\n") + QString::fromStdString(target));
        dialogs.shown.clear();
    }
    auto size = std::filesystem::file_size(target);
    // Both inputs end up in the 2-channel 44100 Hz target, 3 seconds in total: 3 × 44100 × 4 =
    // 529200 bytes, less 16 of slack.
    EXPECT_GT(size, 3u * 44100 * 4 - 16);
    {
        MergerDialog dialog(builtinModules(), host());
        dialog.addFiles({QString::fromStdString(first), QString::fromStdString(folder.path() + "/gone.wav")});
        dialog.ui->ButtonMerge->click();
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_TRUE(dialogs.shown[0].contains(QStringLiteral("gone.wav")));
    }
    // The failed merge leaves the earlier target's size unchanged.
    EXPECT_EQ(std::filesystem::file_size(target), size) << "the earlier result stays";
}

} // namespace
