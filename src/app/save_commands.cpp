/*
 * Runs the editor's save commands: Save, Save As, Save Selection, Copy To and the file-format
 * options. Save As and Save Selection go through askSaveAs and askSaveTarget. Those fill a
 * SaveAsChoice with callbacks over the save format list, show the save dialog, clone the chosen
 * format and build the path through saveNameFor. saveDocument then writes either the whole
 * document or a copy trimmed to the selection. fileSave reuses the document's own name and type,
 * and a sound with no name or no format goes to saveNewSound, which uses the default save type
 * from the options or else falls back to the full Save As dialog.
 */
#include "app/file_commands.h"
#include "app/format_choice_dialogs.h"
#include "app/options.h"
#include "app/precedence_page.h"
#include "app/save_dialogs.h"
#include "app/save_types.h"
#include "app/sound_child.h"
#include "app/user_dialogs.h"
#include "audiofile/audio_module.h"
#include "audiofile/save_format.h"
#include "base/errors.h"
#include "config/presets.h"
#include "config/settings_key.h"
#include "document/sound_document.h"
#include "engine/plugin_managers.h"
#include "soundwindow/editor_context.h"
#include "ui_file_formats.h"

#include <QFileInfo>

namespace {

// The type of the sound's own format, else "Wave", else the first.
int proposedType(SaveFormatList& list, Oap::Format* current)
{
    // The first table whose type name matches wins. The module names are compared only when both
    // the format and the table name one, so a format without a module name matches any table of
    // that type name.
    if (current)
        for (size_t t = 0; t < list.types().size(); ++t) {
            const TypeTable& table = list.types()[t];
            bool sameModule = !current->moduleName || !table.module || table.module->name == current->moduleName;
            if (sameModule && table.typeName == current->TypeName())
                return static_cast<int>(t);
        }
    // typeNamed gives a negative index when no type is called "Wave", and then type 0 is proposed;
    // askSaveTarget has already returned on an empty list.
    int wave = typeNamed(list, "Wave");
    return wave >= 0 ? wave : 0;
}

// The chosen name is made absolute against the current directory before saveNameFor adjusts it for
// the chosen type's table.
QString savePath(const QString& chosen, const TypeTable& table)
{
    return QString::fromStdString(saveNameFor(QFileInfo(chosen).absoluteFilePath().toStdString(), table));
}

} // namespace

SaveFormatList& FileCommands::saveFormats()
{
    // The list is the managers', released before they close a library.
    return host_.editor().engine.plugins().saveFormats(filePresets(host_.editor().engine.settings()));
}

// For a selection or an unnamed sound, the proposal is the last folder with a trailing slash,
// which the dialog opens as a folder with no name. Otherwise it is the document's name with a
// short extension dropped, so "/music/take.wav" is proposed as "/music/take".
bool FileCommands::askSaveAs(SoundChild& sound, bool selectionOnly, QString& path, Referencer<Oap::Format>& format)
{
    SoundDocument& document = sound.document();
    std::string folder = lastFolder().toStdString() + "/";
    std::string proposed
        = selectionOnly || document.fileName.empty() ? folder : nameWithoutExtension(document.fileName);
    return askSaveTarget(proposed, document.channels(), document.format.get(), path, format);
}

// Returns false on an empty format list, a cancel, an out-of-range type or a format that cannot be
// chosen; only on true are both path and format set.
bool FileCommands::askSaveTarget(
    const std::string& proposed, int channels, Oap::Format* current, QString& path, Referencer<Oap::Format>& format)
{
    SaveFormatList& list = saveFormats();
    if (list.types().empty()) {
        host_.showError(Oerr::TypeNotSupported);
        return false;
    }
    SaveAsChoice choice;
    for (const std::string& label : list.labels())
        choice.types << QString::fromStdString(label);
    // These callbacks hold the list by reference and are only called while saveFileAs runs inside
    // this method.
    choice.attributes = [&list](int type) { return textsOf(list.types()[static_cast<size_t>(type)]); };
    choice.proposedAttribute = [&list, channels, current](int type) {
        return proposedEntryKeeping(list.types()[static_cast<size_t>(type)], channels, current);
    };
    // Returning true accepts the picked entry. Only the entry at index realFormats of a type with
    // options opens the type's settings page, and a false result from customizeType makes the
    // dialog restore the entry shown before.
    choice.attributePicked = [this, &list](int type, int attribute) {
        if (type < 0 || type >= static_cast<int>(list.types().size()))
            return true;
        TypeTable& table = list.types()[static_cast<size_t>(type)];
        if (!table.hasOptions || attribute != table.realFormats)
            return true;
        return customizeType(table);
    };
    choice.typeOfName = [&list](const QString& name, int chosen) {
        return typeClaimingName(list, name.toStdString(), chosen);
    };
    choice.type = proposedType(list, current);
    choice.attribute = choice.proposedAttribute(choice.type);

    QString chosen = host_.dialogs().saveFileAs(QString::fromStdString(proposed), choice);
    if (chosen.isEmpty())
        return false;
    // The dialog writes back the index of its selected filter, which is -1 when that filter is not
    // one of the labels.
    if (choice.type < 0 || choice.type >= static_cast<int>(list.types().size()))
        return false;
    // An extension typed that another type claims chooses that type.
    const int claiming = typeClaimingName(list, chosen.toStdString(), choice.type);
    if (claiming >= 0 && claiming != choice.type) {
        choice.type = claiming;
        choice.attribute = choice.proposedAttribute(claiming);
    }
    Oap::Format* picked = list.choose(choice.type, choice.attribute);
    // The list's format is cloned, so the returned Referencer does not share the list's object; a
    // null pick or clone ends in the error.
    format = Referencer<Oap::Format>(picked ? picked->Clone() : nullptr);
    if (!format) {
        host_.showError(Oerr::FormatNotSupported);
        return false;
    }
    // The module name is set on the clone here, which proposedType later compares against the
    // tables.
    format->moduleName = picked->moduleName;
    path = savePath(chosen, list.types()[static_cast<size_t>(choice.type)]);
    return true;
}

// Returns true only when the settings page was accepted and stored as the type's default. A
// missing module, a failed creation or a cancel gives false, and the dialog treats that as
// rejecting the entry.
bool FileCommands::customizeType(const TypeTable& table)
{
    if (!table.module)
        return false;
    Referencer<Oap::AudioFile> object(createAudioFile(*table.module, table.typeName.c_str()));
    if (!object)
        return false;
    object->moduleName = table.module->name.c_str();
    // The page starts from the settings made last time.
    ConfigStore& store = host_.editor().engine.settings();
    PresetSource presets = filePresets(store);
    // The result of load is not checked, so the page still opens when no saved preset can be read.
    presets.load("File\\" + table.module->name, table.typeName, std::string(defaultPresetName), *object);
    if (!showTypeSettings(*object, QString::fromStdString(table.typeName), &host_.owner()))
        return false;
    storeTypeDefault(store, *object);
    return true;
}

void FileCommands::saveNewSound(SoundChild& sound)
{
    SaveFormatList& list = saveFormats();
    // The type index is looked up first because a default format is only built when the type
    // exists, which keeps the table index below valid.
    int type = typeNamed(list, host_.options().defaultSaveType);
    Referencer<Oap::Format> format;
    if (host_.options().useDefaultSave && type >= 0)
        format = defaultSaveFormat(
            list, host_.options().defaultSaveType, host_.options().defaultSaveAttributes, sound.document().channels());
    // Without a usable default the whole dialog asks for the type as well.
    if (!format) {
        // fileSaveAs takes the active sound again, not the sound passed here.
        fileSaveAs();
        return;
    }
    // type is known to be non-negative here, since format is only set when it was.
    const TypeTable& table = list.types()[static_cast<size_t>(type)];
    SaveAsChoice choice;
    // The dialog offers only the default type with a single attribute line, the format's
    // description, so the user chooses just the name.
    choice.types << QString::fromStdString(table.label);
    QString attributes = QString::fromUtf8(format->Description());
    choice.attributes = [attributes](int) { return QStringList { attributes }; };
    choice.proposedAttribute = [](int) { return 0; };
    QString chosen = host_.dialogs().saveFileAs(lastFolder() + QStringLiteral("/"), choice);
    if (!chosen.isEmpty())
        saveDocument(sound, savePath(chosen, table), *format, false);
}

bool FileCommands::saveDocument(SoundChild& sound, const QString& path, const std::string& typeName, bool selectionOnly)
{
    SoundDocument& document = sound.document();
    // formatFor builds the format from the type name, the sound's channels and rate, and its
    // current format.
    Referencer<Oap::Format> format = formatFor(host_.editor().documents.audioModules(), typeName, document.channels(),
        document.rate(), document.format.get());
    if (!format) {
        host_.showError(Oerr::FormatNotSupported);
        return false;
    }
    return saveDocument(sound, path, *format, selectionOnly);
}

bool FileCommands::saveDocument(SoundChild& sound, const QString& path, Oap::Format& format, bool selectionOnly)
{
    SoundDocument& document = sound.document();
    std::string name = path.toStdString();
    int code;
    // A selection is saved from a copy trimmed to the selection, so the open sound keeps its name
    // and content; the copy asks its questions through the host's asker.
    if (selectionOnly) {
        SoundDocument part(document);
        part.asker = &host_.asker();
        part.trimToSelection(false);
        code = part.saveAs(name, format, false);
    } else {
        // The old name, rate and channels are kept before saving so the host can be told that the
        // old file was left and soundChanged whether the rate or channel count differs afterwards.
        std::string previous = document.fileName;
        int rate = document.rate(), channels = document.channels();
        code = document.saveAs(name, format, true);
        if (code == 0 && previous != name && !previous.empty())
            host_.fileLeft(previous);
        if (code == 0)
            sound.soundChanged(rate != document.rate() || channels != document.channels());
    }
    // The document has already told the user what went wrong.
    sound.documentChanged();
    // Only a successful save moves the remembered folder.
    if (code == 0)
        rememberFolder(path);
    host_.idle();
    return code == 0;
}

void FileCommands::fileSave()
{
    SoundChild* sound = host_.activeSound();
    if (!sound)
        return;
    // With confirmation on, any answer but OK cancels the save.
    if (host_.options().confirmSave
        && host_.dialogs().message(UserDialogs::Question,
               QStringLiteral("Save confirmation required.  Please choose OK to save changes."),
               Oap::AnswerOk | Oap::AnswerCancel, Oap::AnswerOk)
            != Oap::AnswerOk)
        return;
    SoundDocument& document = sound->document();
    // Without a file name or a format there is nothing to save over, so the sound is saved as a
    // new one.
    if (document.fileName.empty() || !document.format) {
        saveNewSound(*sound);
        return;
    }
    saveDocument(*sound, QString::fromStdString(document.fileName), document.format->TypeName(), false);
}

// Empty when default saving is off or when defaultSaveFormat yields none.
Referencer<Oap::Format> FileCommands::defaultSaveFormatFor(int channels)
{
    const Options& options = host_.options();
    if (!options.useDefaultSave)
        return {};
    return defaultSaveFormat(saveFormats(), options.defaultSaveType, options.defaultSaveAttributes, channels);
}

void FileCommands::fileSaveAs()
{
    SoundChild* sound = host_.activeSound();
    if (!sound)
        return;
    QString path;
    Referencer<Oap::Format> format;
    if (askSaveAs(*sound, false, path, format))
        saveDocument(*sound, path, *format, false);
}

void FileCommands::fileSaveSelection()
{
    SoundChild* sound = host_.activeSound();
    if (!sound)
        return;
    QString path;
    Referencer<Oap::Format> format;
    if (askSaveAs(*sound, true, path, format))
        saveDocument(*sound, path, *format, true);
}

void FileCommands::editCopyTo()
{
    fileSaveSelection();
}

void FileCommands::optionFileFormats()
{
    PluginManagers& plugins = host_.editor().engine.plugins();
    FileFormatsDialog form(host_.editor().documents, saveFormats(), &host_.owner());
    auto* precedence = new PrecedencePage(plugins.audio, form.ui->Pages);
    precedence->setObjectName(QStringLiteral("PrecedencePage"));
    // The precedence page goes in at tab 1, after the associations page that the dialog's
    // constructor placed at tab 0.
    form.ui->Pages->insertTab(1, precedence, QStringLiteral("Приоритет плагинов"));
    form.load(host_.options());
    if (form.exec() != QDialog::Accepted)
        return;
    // The options and settings are written and the new precedence is applied and attached before
    // it is stored. A failure to store it is only shown as an error.
    form.store(host_.options());
    host_.writeSettings();
    plugins.setFilePrecedence(precedence->order());
    plugins.attach(host_.editor().documents);
    try {
        saveFilePrecedence(host_.editor().engine.settings(), plugins.audio);
    } catch (const Oerr::Exception& error) {
        host_.showError(error.code());
    }
}

