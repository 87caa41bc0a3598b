#include "app/main_window.h"
#include "app/merger_dialog.h"
#include "app/save_types.h"
#include "audiofile/audio_register.h"
#include "audiofile/host_save.h"

// The tools' commands: the file merger, the expression evaluator and the
// cue tools.

void MainWindow::toolMerger()
{
    MergerDialog::Host host;
    host.dialogs = dialogs_;
    host.chooseFiles = [this] {
        QString filter = QString::fromStdString(dialogFilter(openDialogFilter(builtinModules())));
        return dialogs_->openFileNames(lastFolder(), filter);
    };
    host.chooseTarget = [this](QString& path, Referencer<Oap::Format>& format) {
        return askSaveTarget(lastFolder().toStdString() + "/", 2, nullptr, path, format);
    };
    host.help = [this] { openHelpPage("tool_merger"); };
    MergerDialog dialog(std::move(host), this);
    dialog.exec();
}
