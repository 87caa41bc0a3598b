/*
 * Carries out the File menu commands for the main window through a CommandHost. This covers
 * opening files, including files dropped on the window, creating sounds, showing information,
 * closing and exiting. Each command name maps to a member function in a table built once. Opening
 * wraps a SoundDocument in a new window; each new untitled sound receives the next running number.
 * The folder of the last opened file is remembered when the options ask for it.
 */
#include "app/file_commands.h"

#include "app/dialogs.h"
#include "app/format_choice.h"
#include "app/options.h"
#include "app/progress_dialog.h"
#include "app/save_types.h"
#include "app/sound_child.h"
#include "app/user_dialogs.h"
#include "audiofile/audio_register.h"
#include "base/errors.h"
#include "document/sound_document.h"
#include "soundwindow/editor_context.h"
#include "storage/store_factory.h"

#include <QFileInfo>
#include <QWidget>

namespace {

constexpr const char* cdReaderMessage = "You must use the CD Reader tool to read audio from a CD.";

bool isCdTrack(const QString& path)
{
    return QFileInfo(path).suffix().compare(QStringLiteral("cda"), Qt::CaseInsensitive) == 0;
}

} // namespace

FileCommands::FileCommands(CommandHost& host)
    : host_(host)
{
}

const std::vector<CommandEntry<FileCommands>>& FileCommands::commands()
{
    // The table is built on the first call and shared afterwards. Each entry pairs a command name
    // with the member function that runs it.
    static const std::vector<CommandEntry<FileCommands>> table = {
        { "FileNew", &FileCommands::fileNew },
        { "FileOpen", &FileCommands::fileOpen },
        { "FileInformation", &FileCommands::fileInformation },
        { "FileClose", &FileCommands::fileClose },
        { "FileSave", &FileCommands::fileSave },
        { "FileSaveAs", &FileCommands::fileSaveAs },
        { "FileSaveSelection", &FileCommands::fileSaveSelection },
        { "FileExit", &FileCommands::fileExit },
        { "EditCopyTo", &FileCommands::editCopyTo },
        { "OptionFileFormats", &FileCommands::optionFileFormats },
    };
    return table;
}

bool FileCommands::openFile(const QString& path)
{
    EditorContext& context = host_.editor();
    // The document is opened, and reported as opened, under its absolute path.
    std::string name = QFileInfo(path).absoluteFilePath().toStdString();
    try {
        SoundDocument::OpenOptions open;
        open.asker = &host_.asker();
        // A file no type recognises opens as its extension is associated,
        // else as the user says.
        open.forced.association = [&context](const std::string& extension) {
            return associatedFormat(context.engine.settings(), context.documents.audioModules(), extension);
        };
        if (host_.dialogs().offersFileFormatChoice())
            open.forced.choose = [this, path](int& rate) -> Oap::Format* {
                Oap::Format* format = host_.dialogs().chooseFileFormat(path);
                if (format)
                    rate = format->Rate();
                return format;
            };
        WindowProgress progress(&host_.owner(), host_.editor().documents);
        auto document = std::make_unique<SoundDocument>(context.documents, name, storageKind_, &progress, open);
        host_.addSound(std::move(document));
    } catch (const Oerr::Refusal& refusal) {
        // Says which file and what is the matter with it.
        host_.dialogs().error(path + QLatin1Char('\n') + QString::fromUtf8(refusal.what()));
        return false;
    } catch (const Oerr::Exception& error) {
        host_.showError(error.code());
        return false;
    }
    host_.fileOpened(name);
    rememberFolder(path);
    return true;
}

void FileCommands::openFiles(const QStringList& paths, bool dropped)
{
    bool told = false;
    for (const QString& path : paths) {
        if (isCdTrack(path)) {
            if (!told)
                host_.dialogs().error(QString::fromUtf8(cdReaderMessage));
            // For dropped files the CD message is shown once however many tracks there are. Files
            // chosen in the dialog show it once per track, since told stays false.
            told = dropped;
            continue;
        }
        // Failures are reported one by one and do not stop the remaining files.
        openFile(path);
    }
    host_.idle();
}

void FileCommands::rememberFolder(const QString& path)
{
    if (host_.options().useLastFolder)
        lastFolder_ = QFileInfo(path).absolutePath().toStdString();
}

QString FileCommands::lastFolder() const
{
    const Options& options = host_.options();
    // The order is the last folder, when it is wanted and known, then the configured sound folder,
    // then the default one.
    if (options.useLastFolder && !lastFolder_.empty())
        return QString::fromStdString(lastFolder_);
    return QString::fromStdString(options.soundFolder.empty() ? defaultSoundFolder() : options.soundFolder);
}

QStringList FileCommands::chooseSoundFiles()
{
    QString filter = QString::fromStdString(dialogFilter(openDialogFilter(host_.editor().documents.audioModules())));
    return host_.dialogs().openFileNames(lastFolder(), filter);
}

void FileCommands::fileOpen()
{
    openFiles(chooseSoundFiles());
}

void FileCommands::newSound(int channels, int rate, double seconds)
{
    // New sounds always get the "Wave" format for their channels and rate.
    Referencer<Oap::Format> format
        = formatFor(host_.editor().documents.audioModules(), "Wave", channels, rate, nullptr);
    auto document
        = std::make_unique<SoundDocument>(host_.editor().documents, seconds, rate, channels, storageKind_, format);
    SoundChild* sound = host_.addSound(std::move(document));
    nameUntitled(*sound);
}

void FileCommands::nameUntitled(SoundChild& sound)
{
    // The running number is never reused while the program runs.
    sound.setUntitledName(QStringLiteral("Untitled%1").arg(++untitledCount_));
    sound.parentWidget()->setWindowTitle(sound.windowTitle());
}

void FileCommands::fileNew()
{
    NewSoundDialog form(&host_.owner());
    // A rate of 0 from the dialog is treated like a cancel.
    if (form.exec() != QDialog::Accepted || form.rate() == 0)
        return;
    newSound(form.channels(), form.rate(), form.seconds());
    host_.idle();
}

void FileCommands::fileInformation()
{
    if (SoundChild* sound = host_.activeSound()) {
        InfoDialog form(sound->document(), &host_.owner());
        form.exec();
        // The window is refreshed after the dialog however it was closed.
        sound->documentChanged();
    }
}

void FileCommands::fileClose()
{
    if (SoundChild* sound = host_.activeSound())
        host_.closeSound(*sound);
    // The idle pass runs even when there was no sound to close.
    host_.idle();
}

void FileCommands::fileExit()
{
    host_.owner().close();
}
