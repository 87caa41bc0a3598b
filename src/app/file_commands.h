#pragma once

#include "app/command_host.h"
#include "base/referencer.h"

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

class SaveFormatList;
struct TypeTable;
namespace Oap {
class Format;
}

// The File menu's commands and the opening and saving the other groups
// share: new sounds and their "UntitledN" names, the open and save dialogs
// in the last folder, the save formats, and the file format options.
class FileCommands {
public:
    explicit FileCommands(CommandHost& host);

    static const std::vector<CommandEntry<FileCommands>>& commands();

    void fileNew();
    void fileOpen();
    void fileInformation();
    void fileClose();
    void fileSave();
    void fileSaveAs();
    void fileSaveSelection();
    void fileExit();
    // The selection saved to a file of its own, from the Edit menu.
    void editCopyTo();
    void optionFileFormats();

    // Opening and saving; false when the file did not open or save.
    bool openFile(const QString& path);
    // Audio CD tracks are refused: a dropped list says so once, any other
    // list for each.
    void openFiles(const QStringList& paths, bool dropped = false);
    bool saveDocument(SoundChild& sound, const QString& path, const std::string& typeName, bool selectionOnly);
    bool saveDocument(SoundChild& sound, const QString& path, Oap::Format& format, bool selectionOnly);

    // A new named sound in a window of its own.
    void newSound(int channels, int rate, double seconds);
    // Names a sound that has no file "UntitledN", N counting up.
    void nameUntitled(SoundChild& sound);

    // Where the open and save dialogs start: the last folder a file was
    // opened or saved in when the option asks for it, else the sound folder.
    QString lastFolder() const;
    // The open dialog's sound files, in the last folder; empty on cancel.
    QStringList chooseSoundFiles();
    // The save dialog's name, type and format for a sound of channels in
    // the current format; false on cancel.
    bool askSaveTarget(const std::string& proposed, int channels, Oap::Format* current, QString& path,
        Referencer<Oap::Format>& format);
    // The format new sounds are saved in by default, when the option is on.
    Referencer<Oap::Format> defaultSaveFormatFor(int channels);
    // The types and formats of the save dialogs, built on first use (asking
    // every type for its formats enumerates the codecs, which is slow), after
    // the start-up options have said which formats are offered.
    SaveFormatList& saveFormats();

    // The kind of store new sounds and opened files keep their samples in,
    // as the storage options last applied.
    void setStorageKind(int kind) { storageKind_ = kind; }
    int storageKind() const { return storageKind_; }

private:
    // The save dialog with type and attributes over the sound (or its
    // selection); false when cancelled.
    bool askSaveAs(SoundChild& sound, bool selectionOnly, QString& path, Referencer<Oap::Format>& format);
    // FileSave of a sound without a file: with "UseDefaultSave" only the name
    // is asked, else the whole save dialog.
    void saveNewSound(SoundChild& sound);
    // The type's settings page for its "Custom" entry, started from and
    // stored as its "Default" preset; false when cancelled.
    bool customizeType(const TypeTable& table);
    void rememberFolder(const QString& path);

    CommandHost& host_;
    int storageKind_ = 1;
    int untitledCount_ = 0;
    std::string lastFolder_;
};
