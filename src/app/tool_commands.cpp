#include "app/batch_dialog.h"
#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/merger_dialog.h"
#include "app/save_types.h"
#include "audiofile/audio_register.h"
#include "audiofile/host_save.h"

// The tools' commands: the batch processor, the file merger, the expression evaluator and the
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

void MainWindow::fileBatchProcessing()
{
    BatchDialog::Host host;
    host.dialogs = dialogs_;
    host.chooseFiles = [this] {
        QString filter = QString::fromStdString(dialogFilter(openDialogFilter(builtinModules())));
        return dialogs_->openFileNames(lastFolder(), filter);
    };
    host.chooseFolder = [this](const QString& folder) { return dialogs_->folderName(folder); };
    host.editInfo = [this](InfoTable& info) {
        // The information dialog edits a document's list: a sound of its
        // own carries the batch's.
        SoundDocument holder(context_.documents);
        holder.info.copyFrom(info);
        InfoDialog dialog(holder, this);
        if (dialog.exec() == QDialog::Accepted)
            info.copyFrom(holder.info);
    };
    host.help = [this] { openHelpPage("tool_batch"); };
    BatchDialog dialog(std::move(host), this);
    dialog.exec();
}
