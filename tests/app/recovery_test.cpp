/*
 * Crash recovery end to end: a separate probe program edits two WAV sounds inside a workspace
 * under root, writes the frames and cues it expects into expected, and then dies by SIGKILL. Each
 * test then starts a new editor over the same root with a scripted recovery answer. It checks
 * which sounds come back, what is reported and which workspace folders remain. SetUp writes the
 * stereo and mono sources the probe opens; start builds workspace, context, dialogs and window in
 * that order, and finish closes the window's documents.
 */
#include "app/main_window.h"
#include "app/sound_child.h"
#include "audiofile/save_format.h"
#include "document/journal_recovery.h"
#include "storage/workspace.h"
#include "support/temporary_folder.h"
#include "window_test_support.h"
#include "support/document_frames.h"
#include "support/test_editor.h"

#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>

// Passed to posix_spawn so the probe inherits this process's environment.
extern char** environ;

namespace {

// Reads a raw file of native floats written by the probe; trailing bytes short of a whole float
// are dropped by the integer division.
std::vector<float> expectedFrames(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples(bytes.size() / 4);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
    return samples;
}

// One cue position per whitespace-separated number; reading stops at end of file or at the first
// thing that is not a number.
std::vector<double> expectedCues(const std::string& path)
{
    std::ifstream in(path);
    std::vector<double> cues;
    for (double position; in >> position;)
        cues.push_back(position);
    return cues;
}

// A program's answer to what its predecessor left: scripted dialogs that
// also answer the recovery question.
class RecoveryDialogs : public ScriptedDialogs {
public:
    // Returned by recoverDocuments. Each offered list is kept, so tests can check how many times
    // the question came and how many documents it named.
    int recoveryAnswer = RecoverAll;
    std::vector<QStringList> offered;
    int recoverDocuments(const QStringList& documents) override
    {
        offered.push_back(documents);
        return recoveryAnswer;
    }
};

class Recovery : public ::testing::Test, public WithApplication {
protected:
    TemporaryFolder files;
    // Members initialise in declaration order, so files exists before root and expected use its
    // path.
    std::string root = files.path() + "/workspaces";
    std::string expected = files.path() + "/expected";
    std::vector<std::string> sounds;

    void SetUp() override
    {
        std::filesystem::create_directory(expected);
        TestDocuments documents;
        // Two sources, sound2.wav in stereo and sound1.wav in mono, each 20000 frames at 22050 Hz.
        for (int channels : {2, 1}) {
            std::string path = files.path() + "/sound" + std::to_string(channels) + ".wav";
            SoundDocument document(documents, 0.0, 22050, channels, TempFileKind, formatFor("Wave", channels, 22050, nullptr));
            RegionRef store = document.createStorage(20000);
            std::vector<float> samples(static_cast<size_t>(20000 * channels));
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = static_cast<float>(static_cast<int>(i % 60000) - 30000) / 32767.0f;
            store->write(samples.data(), 0, 20000);
            document.clear();
            document.insertRegion(store.get(), 0);
            ASSERT_EQ(document.saveAs(path, *document.format, false), 0);
            sounds.push_back(path);
        }
    }

    // The probe edits the two sounds and dies by SIGKILL.
    void crashAnEditor()
    {
        // The probe gets the workspace root, the expected folder and both sound paths; argv[0] is
        // also the path spawned.
        std::vector<std::string> arguments = {OSTREVAN_CRASH_PROBE, root, expected, sounds[0], sounds[1]};
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid_t child = 0;
        ASSERT_EQ(::posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Only death by SIGKILL counts; a normal exit fails here and prints its status.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "exit status " << WEXITSTATUS(status);
    }

    std::vector<std::string> workspaceFolders() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(root))
            names.push_back(entry.path().filename().string());
        return names;
    }

    // The next start of the editor, answering the recovery question.
    struct Start {
        // Built in declaration order and destroyed in reverse, so the window goes before the
        // context and before the workspace whose folder the context holds.
        std::unique_ptr<Workspace> workspace;
        TestEditorContext context;
        RecoveryDialogs dialogs;
        std::unique_ptr<MainWindow> form;
    };
    std::unique_ptr<Start> start(int answer)
    {
        auto next = std::make_unique<Start>();
        // This start's own workspace is created under root beside the dead one, so
        // workspaceFolders counts both until recovery removes the old one.
        next->workspace = Workspace::create(root);
        next->context.workspaceFolder = next->workspace->folder();
        next->dialogs.recoveryAnswer = answer;
        next->form = std::make_unique<MainWindow>(next->context);
        next->form->setDialogs(&next->dialogs);
        next->form->idle();
        return next;
    }
    // Closes the window's documents; the Start itself is destroyed by whoever owns it.
    static void finish(Start& started) { closeAll(*started.form); }
};

TEST_F(Recovery, TheNextStartRecoversBothSoundsAsTheyWereAfterTheLastStep)
{
    crashAnEditor();
    // One folder, the probe's; no start has made its own yet.
    ASSERT_EQ(workspaceFolders().size(), 1u);
    auto next = start(UserDialogs::RecoverAll);
    ASSERT_EQ(next->dialogs.offered.size(), 1u);
    // One question, naming two documents, one per edited sound.
    EXPECT_EQ(next->dialogs.offered[0].size(), 2);
    std::vector<SoundChild*> recovered = next->form->sounds();
    ASSERT_EQ(recovered.size(), 2u) << next->dialogs.shown.size();
    for (int n : {0, 1}) {
        SoundDocument& document = recovered[n]->document();
        // Each recovered document keeps its file name and is modified, as its edits were never
        // saved.
        EXPECT_EQ(document.fileName, sounds[n]);
        EXPECT_TRUE(document.modified);
        EXPECT_EQ(framesOf(document), expectedFrames(expected + "/" + std::to_string(n + 1) + ".f32"));
        std::vector<double> cues;
        for (int i = 0; i < document.cues.count; ++i)
            cues.push_back(document.cues.Get(i)->position);
        std::vector<double> wanted = expectedCues(expected + "/" + std::to_string(n + 1) + ".cues");
        ASSERT_EQ(cues.size(), wanted.size());
        for (size_t i = 0; i < cues.size(); ++i)
            EXPECT_NEAR(cues[i], wanted[i], 1e-6);
    }
    // Still one folder, but now it is the new workspace; the dead one was removed.
    EXPECT_EQ(workspaceFolders().size(), 1u) << "the dead workspace is gone, ours stays";
    EXPECT_TRUE(next->dialogs.shown.empty());

    // Recovered sounds are journalled again in the new workspace.
    next->form->idle();
    next->form->waitForJournals();
    EXPECT_EQ(readJournals(next->workspace->folder()).size(), 2u);
    finish(*next);
}

TEST_F(Recovery, DiscardRemovesTheWorkspaceAndLaterKeepsItForTheNextStart)
{
    crashAnEditor();
    {
        // RecoverLater opens nothing and keeps the dead workspace; this start's own workspace goes
        // when it finishes.
        auto later = start(UserDialogs::RecoverLater);
        EXPECT_TRUE(later->form->sounds().empty());
        finish(*later);
    }
    ASSERT_EQ(workspaceFolders().size(), 1u) << "the dead one stays; ours went with its program";
    auto next = start(UserDialogs::DiscardAll);
    EXPECT_EQ(next->dialogs.offered.size(), 1u);
    EXPECT_TRUE(next->form->sounds().empty());
    // Discarding leaves only the new workspace's folder.
    EXPECT_EQ(workspaceFolders(), std::vector<std::string>{std::filesystem::path(next->workspace->folder()).filename()});
    finish(*next);
}

TEST_F(Recovery, ADamagedJournalOrAMissingStoreIsReportedAndTheRestRecovered)
{
    struct Damage {
        const char* name;
        void (*apply)(const std::string& folder);
    };
    // Each damage leaves one of the two sounds unrecoverable: document-1's journal is halved, or
    // every file whose name begins "ovt" is removed.
    const Damage damages[] = {
        {"a journal cut short",
            [](const std::string& folder) {
                std::string journal = folder + "/document-1.journal";
                std::filesystem::resize_file(journal, std::filesystem::file_size(journal) / 2);
            }},
        {"a temporary store gone",
            [](const std::string& folder) {
                for (const auto& entry : std::filesystem::directory_iterator(folder))
                    if (entry.path().filename().string().rfind("ovt", 0) == 0)
                        std::filesystem::remove(entry.path());
            }},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        // A fresh crash for each damage, since the previous pass removed its workspace.
        crashAnEditor();
        std::vector<std::string> folders = workspaceFolders();
        ASSERT_EQ(folders.size(), 1u);
        damage.apply(root + "/" + folders[0]);
        {
            auto next = start(UserDialogs::RecoverAll);
            EXPECT_EQ(next->form->sounds().size(), 1u);
            ASSERT_EQ(next->dialogs.shown.size(), 1u);
            EXPECT_TRUE(next->dialogs.shown[0].startsWith(QStringLiteral("These sounds could not be recovered")))
                << next->dialogs.shown[0].toStdString();
            finish(*next);
        }
        // Once a start has recovered from a damaged workspace, that workspace is removed as well.
        EXPECT_TRUE(workspaceFolders().empty()) << "the damaged workspace went too";
    }
}

// The dialog itself: each document a row of time, name and state; each
// button its answer.
TEST(RecoveryDialog, ListsTheSoundsAndAnswersByItsButtons)
{
    testApplication();
    // Tab-separated rows of time, name and state; the second row has an empty time and a damage
    // note in place of a state.
    const QStringList lines = {QStringLiteral("2026-12-13 10:00:00\t/music/take.wav\t"),
        QStringLiteral("\tdocument-2.journal\tdamaged journal")};
    struct Row {
        const char* button;
        int answer;
    };
    const Row rows[] = {{"Recover", UserDialogs::RecoverAll}, {"Later", UserDialogs::RecoverLater}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.button);
        int shownRows = 0;
        QString name;
        // Fires in the dialog's modal loop, reads its list and clicks the button named by the row.
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            auto* list = dialog->findChild<QTreeWidget*>(QStringLiteral("Documents"));
            shownRows = list->topLevelItemCount();
            name = list->topLevelItem(0)->text(1);
            dialog->findChild<QPushButton*>(QString::fromLatin1(row.button))->click();
        });
        // A real dialog without a parent; the returned answer must match the button clicked.
        QtUserDialogs dialogs(nullptr);
        EXPECT_EQ(dialogs.recoverDocuments(lines), row.answer);
        EXPECT_EQ(shownRows, 2);
        EXPECT_EQ(name, QStringLiteral("/music/take.wav"));
    }
}

} // namespace
