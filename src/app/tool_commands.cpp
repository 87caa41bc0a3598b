#include "app/main_window.h"

#include "app/batch_dialog.h"
#include "app/cd_reader_dialog.h"
#include "app/cue_dialogs.h"
#include "app/dialogs.h"
#include "app/evaluator_dialog.h"
#include "app/merger_dialog.h"
#include "app/sound_child.h"
#include "audiofile/save_format.h"

// The tools' commands: the batch processor, the file merger, the
// expression evaluator and the cue tools.

void MainWindow::toolMerger()
{
    MergerDialog::Host host;
    host.dialogs = dialogs_;
    host.chooseFiles = [this] { return chooseSoundFiles(); };
    host.chooseTarget = [this](QString& path, Referencer<Oap::Format>& format) {
        return askSaveTarget(lastFolder().toStdString() + "/", 2, nullptr, path, format);
    };
    host.help = [this] { openHelpPage("tool_merger"); };
    host.clearFloatingPointFlags = context_.documents.clearFloatingPointFlags;
    MergerDialog dialog(context_.documents.audioModules(), std::move(host), this);
    dialog.exec();
}

void MainWindow::toolCdReader()
{
    CdReaderDialog::Host host;
    host.dialogs = dialogs_;
    host.chooseTarget = [this](QString& path, Referencer<Oap::Format>& format) {
        return askSaveTarget(lastFolder().toStdString() + "/", 2, nullptr, path, format);
    };
    host.openFile = [this](const QString& path) { openFiles({ path }); };
    host.help = [this] { openHelpPage("tool_cdreader"); };
    host.preview = effectPreview_;
    CdReaderDialog dialog(context_.documents, std::move(host), this);
    if (dialog.usable())
        dialog.exec();
}

void MainWindow::toolExpressionEvaluator()
{
    EvaluatorDialog::Host host;
    std::vector<SoundChild*> windows = sounds();
    for (SoundChild* sound : windows) {
        host.sounds.push_back({&sound->document(), sound->windowTitle()});
        if (sound == activeSound())
            host.active = static_cast<int>(host.sounds.size() - 1);
    }
    host.dialogs = dialogs_;
    host.memory = &evaluatorMemory_;
    host.play = [this](SoundDocument& document) {
        context_.transport().play(document, document.selectionStart, document.selectionEnd, Transport::PlayCommand::First);
    };
    host.stop = [this](SoundDocument& document) { context_.transport().stop(document); };
    host.help = [this] { openHelpPage("tool_evaluator"); };
    EvaluatorDialog dialog(context_.engine.settings(), std::move(host), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    for (SoundChild* sound : windows)
        if (&sound->document() == dialog.destination())
            sound->documentChanged();
    idle();
}

Referencer<Oap::Format> MainWindow::defaultSaveFormatFor(int channels)
{
    if (!options_.useDefaultSave)
        return {};
    return defaultSaveFormat(saveFormats(), options_.defaultSaveType, options_.defaultSaveAttributes, channels);
}

void MainWindow::toolCuePoints()
{
    SoundChild* sound = activeSound();
    if (!sound)
        return;
    CueListDialog::Host host;
    host.window = sound;
    host.dialogs = dialogs_;
    host.defaultSaveFormat = [this](int channels) { return defaultSaveFormatFor(channels); };
    host.soundFolder = lastFolder();
    CueListDialog dialog(std::move(host), this);
    dialog.exec();
    sound->documentChanged();
    idle();
}

void MainWindow::editCueSplitFile()
{
    if (SoundChild* sound = activeSound())
        splitSoundByCues(sound->document(), dialogs_, [this](int channels) { return defaultSaveFormatFor(channels); }, this);
}

void MainWindow::fileBatchProcessing()
{
    BatchDialog::Host host;
    host.dialogs = dialogs_;
    host.chooseFiles = [this] { return chooseSoundFiles(); };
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
    BatchDialog dialog(context_.documents, std::move(host), this);
    dialog.exec();
}
