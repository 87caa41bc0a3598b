/*
 * Carries out the tool and help commands. Each command fills its dialog's Host with callbacks into
 * the file commands and the command host, then runs the dialog modally. Afterwards, the sound
 * windows whose documents may have changed follow them. commands() maps command names to these
 * members. Help pages are found in a folder that tests can override, and openHelpPage is shared
 * with the dialogs' help callbacks.
 */
#include "app/tool_commands.h"

#include "app/batch_dialog.h"
#include "app/cd_reader_dialog.h"
#include "app/cue_dialogs.h"
#include "app/dialogs.h"
#include "app/file_commands.h"
#include "app/loudness_dialog.h"
#include "app/merger_dialog.h"
#include "app/progress_dialog.h"
#include "app/sound_child.h"
#include "app/user_dialogs.h"
#include "audiofile/save_format.h"
#include "base/errors.h"
#include "base/time_text.h"
#include "document/sound_document.h"
#include "effects/pages/help_target.h"
#include "soundwindow/editor_context.h"
#include "storage/storage_context.h"
#include "tools/loudness_analysis.h"

#include <QCoreApplication>
#include <QUrl>

namespace {

// Shown both when no help folder is found and when the page fails to open.
constexpr const char* helpMissing = "The help pages could not be found.";

} // namespace

// The tools' commands: the batch processor, the file merger, the
// expression evaluator and the cue tools; and the help pages.

ToolCommands::ToolCommands(CommandHost& host, FileCommands& files)
    : host_(host)
    , files_(files)
{
}

const std::vector<CommandEntry<ToolCommands>>& ToolCommands::commands()
{
    // A function-local static, built on the first call; each name is paired with the member the
    // command host calls on an instance.
    static const std::vector<CommandEntry<ToolCommands>> table = {
        { "FileBatchProcessing", &ToolCommands::fileBatchProcessing },
        { "ToolMerger", &ToolCommands::toolMerger },
        { "ToolCDReader", &ToolCommands::toolCdReader },
        { "ToolExpressionEvaluator", &ToolCommands::toolExpressionEvaluator },
        { "ToolCuePoints", &ToolCommands::toolCuePoints },
        { "ToolLoudness", &ToolCommands::toolLoudness },
        { "EditCueSplitFile", &ToolCommands::editCueSplitFile },
        { "HelpContents", &ToolCommands::helpContents },
        { "HelpManual", &ToolCommands::helpManual },
        { "HelpAbout", &ToolCommands::helpAbout },
    };
    return table;
}

void ToolCommands::toolMerger()
{
    MergerDialog::Host host;
    host.dialogs = &host_.dialogs();
    // The callbacks capture this, and the dialog that holds them is local to this call.
    host.chooseFiles = [this] { return files_.chooseSoundFiles(); };
    host.chooseTarget = [this](QString& path, Referencer<Oap::Format>& format) {
        // The save target is offered starting in the last folder the file commands used.
        return files_.askSaveTarget(files_.lastFolder().toStdString() + "/", 2, nullptr, path, format);
    };
    host.help = [this] { openHelpPage("tool_merger"); };
    // The merger receives the documents' flag-clearing function and workspace folder, not the
    // documents themselves.
    host.clearFloatingPointFlags = host_.editor().documents.clearFloatingPointFlags;
    host.workspace = host_.editor().documents.storage().workspaceFolder();
    MergerDialog dialog(host_.editor().documents.audioModules(), std::move(host), &host_.owner());
    dialog.exec();
}

void ToolCommands::toolCdReader()
{
    CdReaderDialog::Host host;
    host.dialogs = &host_.dialogs();
    host.chooseTarget = [this](QString& path, Referencer<Oap::Format>& format) {
        return files_.askSaveTarget(files_.lastFolder().toStdString() + "/", 2, nullptr, path, format);
    };
    host.openFile = [this](const QString& path) { files_.openFiles({ path }); };
    host.help = [this] { openHelpPage("tool_cdreader"); };
    host.preview = host_.effectDialogContext().previewPlayer;
    CdReaderDialog dialog(host_.editor().documents, std::move(host), &host_.owner());
    // When usable() is false, the dialog is built but never shown.
    if (dialog.usable())
        dialog.exec();
}

void ToolCommands::toolExpressionEvaluator()
{
    EvaluatorDialog::Host host;
    // The window list is taken once, so the same windows are checked against the destination after
    // the dialog closes.
    std::vector<SoundChild*> windows = host_.sounds();
    for (SoundChild* sound : windows) {
        host.sounds.push_back({&sound->document(), sound->windowTitle()});
        // host.active becomes the active window's position in host.sounds; for example, 1 when it
        // is the second window.
        if (sound == host_.activeSound())
            host.active = static_cast<int>(host.sounds.size() - 1);
    }
    host.dialogs = &host_.dialogs();
    // A pointer to a member, so the evaluator's fields persist from one opening to the next.
    host.memory = &evaluatorMemory_;
    host.preview = host_.effectDialogContext().previewPlayer;
    host.help = [this] { openHelpPage("tool_evaluator"); };
    EvaluatorDialog dialog(host_.editor().engine.settings(), std::move(host), &host_.owner());
    // When the dialog is not accepted, no window is refreshed and idle is not called.
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Only the windows showing the document the evaluator wrote into are told to follow it.
    for (SoundChild* sound : windows)
        if (&sound->document() == dialog.destination())
            sound->documentChanged();
    host_.idle();
}

void ToolCommands::toolCuePoints()
{
    SoundChild* sound = host_.activeSound();
    if (!sound)
        return;
    CueListDialog::Host host;
    host.window = sound;
    host.dialogs = &host_.dialogs();
    host.defaultSaveFormat = [this](int channels) { return files_.defaultSaveFormatFor(channels); };
    host.soundFolder = files_.lastFolder();
    CueListDialog dialog(std::move(host), &host_.owner());
    dialog.exec();
    // The window follows its document once the dialog closes, however it was closed.
    sound->documentChanged();
    host_.idle();
}

void ToolCommands::toolLoudness()
{
    SoundChild* sound = host_.activeSound();
    if (!sound)
        return;
    SoundDocument& document = sound->document();
    // An empty selection, with the end not past the start, means the whole sound, from 0 to
    // length().
    const bool selection = document.selectionEnd > document.selectionStart;
    const int64_t start = selection ? document.selectionStart : 0;
    const int64_t end = selection ? document.selectionEnd : document.length();
    // Passes -1 unless a single channel is selected; in that case channelSelection is passed.
    const int32_t channels = document.singleChannelSelected() ? document.channelSelection : -1;
    std::optional<LoudnessFigures> figures;
    try {
        // The progress window exists only during the measurement and is gone before any error box
        // or result dialog.
        WindowProgress progress(&host_.owner(), document.context());
        figures = measureLoudness(document, start, end, channels, &progress);
    } catch (const Oerr::Exception& error) {
        host_.dialogs().error(QString::fromUtf8(Oerr::message(error.code())));
        return;
    } catch (const std::invalid_argument& error) {
        host_.dialogs().error(QString::fromUtf8(error.what()));
        return;
    }
    // An empty result without an exception shows nothing.
    if (!figures)
        return;
    const double rate = document.rate();
    // Frames become seconds by dividing by the rate; for example, frame 66150 at 44100 is 1.5
    // seconds.
    auto time = [rate](int64_t frame) { return QString::fromStdString(timeText(frame / rate, 3)); };
    QString range = selection ? QStringLiteral("Selection %1 – %2").arg(time(start), time(end))
                              : QStringLiteral("The whole sound, %1").arg(time(end));
    // Channels are named only for stereo: 1 is left, 2 is right, and -1 is both.
    if (document.channels() == 2)
        range += channels == 1 ? QStringLiteral(", left channel")
            : channels == 2    ? QStringLiteral(", right channel")
                               : QStringLiteral(", both channels");
    LoudnessDialog dialog(*figures, range, &host_.owner());
    dialog.exec();
}

void ToolCommands::editCueSplitFile()
{
    if (SoundChild* sound = host_.activeSound())
        splitSoundByCues(
            sound->document(), &host_.dialogs(), [this](int channels) { return files_.defaultSaveFormatFor(channels); },
            &host_.owner());
}

void ToolCommands::fileBatchProcessing()
{
    BatchDialog::Host host;
    host.dialogs = &host_.dialogs();
    host.chooseFiles = [this] { return files_.chooseSoundFiles(); };
    host.chooseFolder = [this](const QString& folder) { return host_.dialogs().folderName(folder); };
    // The batch's table is copied into a temporary document so that InfoDialog can edit it, and is
    // copied back only when the dialog is accepted; a cancelled edit leaves info as it was.
    host.editInfo = [this](InfoTable& info) {
        // The information dialog edits a document's list: a sound of its
        // own carries the batch's.
        SoundDocument holder(host_.editor().documents);
        holder.info.copyFrom(info);
        InfoDialog dialog(holder, &host_.owner());
        if (dialog.exec() == QDialog::Accepted)
            info.copyFrom(holder.info);
    };
    host.help = [this] { openHelpPage("tool_batch"); };
    host.storageKind = files_.storageKind();
    BatchDialog dialog(host_.editor().documents, std::move(host), &host_.owner());
    dialog.exec();
}

void ToolCommands::openHelpPage(const char* page)
{
    // A folder set with setHelpFolder takes precedence; otherwise helpFolder searches from the
    // program's directory, and an empty result means no help is found.
    QString folder = helpFolder_ ? *helpFolder_ : helpFolder(QCoreApplication::applicationDirPath());
    if (folder.isEmpty()) {
        host_.dialogs().error(QString::fromLatin1(helpMissing));
        return;
    }
    // The page name is joined to the folder, so the folder /x/help and tool_batch give
    // /x/help/tool_batch.
    if (!host_.dialogs().openHelp(QUrl::fromLocalFile(folder + QLatin1Char('/') + QLatin1String(page))))
        host_.dialogs().error(QString::fromLatin1(helpMissing));
}

void ToolCommands::helpContents()
{
    openHelpPage("index.html");
}

void ToolCommands::helpManual()
{
    openHelpPage("manual.html");
}

void ToolCommands::helpAbout()
{
    // The version shown comes from a preprocessor macro.
    host_.dialogs().information(
        QStringLiteral("Ostrevan %1\nЗвуковой редактор.").arg(QStringLiteral(OSTREVAN_VERSION)));
}
