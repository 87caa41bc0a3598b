// An editor that dies in the middle of its work, for the recovery tests:
//   crash_probe <workspaces> <expected> <first.wav> <second.wav>
// opens both sounds in an offscreen main window with its workspace under
// <workspaces>, cuts from the first, pastes into the second, inverts part
// of the second and drops a cue on the first, each as the editor's commands
// do; writes what each sound then holds to <expected>/N.f32 and N.cues, and
// kills itself once the journals are on disk.
#include "app/main_window.h"
#include "app/sound_child.h"
#include "app/user_dialogs.h"
#include "document/sound_document.h"
#include "storage/workspace.h"
#include "support/test_editor.h"

#include <QApplication>
#include <QMdiArea>

#include <csignal>
#include <cstdio>
#include <fstream>

namespace {

// Nothing is asked of the user here: every question takes its default.
class SilentDialogs : public UserDialogs {
public:
    int message(Kind, const QString&, int, int defaultAnswer) override { return defaultAnswer; }
    QStringList openFileNames(const QString&, const QString&) override { return {}; }
    QString saveFileName(const QString&, const QString&, QString&) override { return {}; }
    QString folderName(const QString&) override { return {}; }
    int recoverDocuments(const QStringList&) override { return RecoverLater; }
};

void writeExpected(SoundDocument& document, const std::string& stem)
{
    std::vector<float> samples(static_cast<size_t>(document.length() * document.channels()));
    SoundDocument::Reader reader(document);
    for (int64_t at = 0; at < document.length();)
        at += reader.read(samples.data() + at * document.channels(), at, 8192);
    std::ofstream(stem + ".f32", std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 4));
    std::ofstream cues(stem + ".cues");
    for (int i = 0; i < document.cues.count; ++i)
        cues << document.cues.Get(i)->position << '\n';
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5)
        return 2;
    QApplication application(argc, argv);
    std::unique_ptr<Workspace> workspace = Workspace::create(argv[1]);
    if (!workspace)
        return 3;
    TestEditorContext context;
    context.workspaceFolder = workspace->folder();
    SilentDialogs dialogs;
    MainWindow form(context);
    form.setDialogs(&dialogs);
    form.show();
    if (!form.openFile(QString::fromLocal8Bit(argv[3])) || !form.openFile(QString::fromLocal8Bit(argv[4])))
        return 4;
    form.idle();
    SoundChild* first = form.sounds()[0];
    SoundChild* second = form.sounds()[1];

    first->setSelection(1000, 5000);
    first->document().cutToClipboard(true);
    first->documentChanged();
    form.idle();
    second->document().pasteAt(300, context.documents.clipboard(), true);
    second->documentChanged();
    form.idle();
    second->setSelection(2000, 6000);
    form.area()->setActiveSubWindow(form.area()->subWindowList()[1]);
    form.idle();
    form.action("EffectInvert")->trigger();
    form.idle();
    first->dropCue(2500);
    form.idle();

    form.waitForJournals();
    writeExpected(first->document(), std::string(argv[2]) + "/1");
    writeExpected(second->document(), std::string(argv[2]) + "/2");
    std::fflush(nullptr);
    ::raise(SIGKILL);
    return 5;
}
