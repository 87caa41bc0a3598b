#include "app/main_window.h"
#include "app/precedence_page.h"
#include "app/save_dialogs.h"
#include "app/save_types.h"
#include "app/sound_child.h"
#include "audiofile/audio_module.h"
#include "audiofile/save_format.h"
#include "base/errors.h"
#include "config/settings_key.h"
#include "document/sound_document.h"
#include "engine/plugin_managers.h"
#include "ui_file_formats.h"

#include <QFileInfo>

namespace {

// The type of the sound's own format, else "Wave", else the first.
int proposedType(SaveFormatList& list, Oap::Format* current)
{
    if (current)
        for (size_t t = 0; t < list.types().size(); ++t) {
            const TypeTable& table = list.types()[t];
            bool sameModule = !current->moduleName || !table.module || table.module->name == current->moduleName;
            if (sameModule && table.typeName == current->TypeName())
                return static_cast<int>(t);
        }
    int wave = typeNamed(list, "Wave");
    return wave >= 0 ? wave : 0;
}

QString savePath(const QString& chosen, const TypeTable& table)
{
    return QString::fromStdString(
        nameWithExtension(QFileInfo(chosen).absoluteFilePath().toStdString(), typeExtension(table)));
}

} // namespace

SaveFormatList& MainWindow::saveFormats()
{
    // The list is the managers', released before they close a library.
    return context_.engine.plugins().saveFormats(filePresets(context_.engine.settings()));
}

bool MainWindow::askSaveAs(SoundChild& sound, bool selectionOnly, QString& path, Referencer<Oap::Format>& format)
{
    SoundDocument& document = sound.document();
    std::string folder = lastFolder().toStdString() + "/";
    std::string proposed
        = selectionOnly || document.fileName.empty() ? folder : nameWithoutExtension(document.fileName);
    return askSaveTarget(proposed, document.channels(), document.format.get(), path, format);
}

bool MainWindow::askSaveTarget(
    const std::string& proposed, int channels, Oap::Format* current, QString& path, Referencer<Oap::Format>& format)
{
    SaveFormatList& list = saveFormats();
    if (list.types().empty()) {
        showError(Oerr::TypeNotSupported);
        return false;
    }
    SaveAsChoice choice;
    for (const std::string& label : list.labels())
        choice.types << QString::fromStdString(label);
    choice.attributes = [&list](int type) { return textsOf(list.types()[static_cast<size_t>(type)]); };
    choice.proposedAttribute = [&list, channels, current](int type) {
        return proposedEntry(list.types()[static_cast<size_t>(type)], channels, current);
    };
    choice.type = proposedType(list, current);
    choice.attribute = choice.proposedAttribute(choice.type);

    QString chosen = dialogs_->saveFileAs(QString::fromStdString(proposed), choice);
    if (chosen.isEmpty())
        return false;
    if (choice.type < 0 || choice.type >= static_cast<int>(list.types().size()))
        return false;
    Oap::Format* picked = list.choose(choice.type, choice.attribute);
    format = Referencer<Oap::Format>(picked ? picked->Clone() : nullptr);
    if (!format) {
        showError(Oerr::FormatNotSupported);
        return false;
    }
    format->moduleName = picked->moduleName;
    path = savePath(chosen, list.types()[static_cast<size_t>(choice.type)]);
    return true;
}

void MainWindow::saveNewSound(SoundChild& sound)
{
    SaveFormatList& list = saveFormats();
    int type = typeNamed(list, options_.defaultSaveType);
    Referencer<Oap::Format> format;
    if (options_.useDefaultSave && type >= 0)
        format = defaultSaveFormat(
            list, options_.defaultSaveType, options_.defaultSaveAttributes, sound.document().channels());
    // Without a usable default the whole dialog asks for the type as well.
    if (!format) {
        fileSaveAs();
        return;
    }
    const TypeTable& table = list.types()[static_cast<size_t>(type)];
    SaveAsChoice choice;
    choice.types << QString::fromStdString(table.label);
    QString attributes = QString::fromUtf8(format->Description());
    choice.attributes = [attributes](int) { return QStringList { attributes }; };
    choice.proposedAttribute = [](int) { return 0; };
    QString chosen = dialogs_->saveFileAs(lastFolder() + QStringLiteral("/"), choice);
    if (!chosen.isEmpty())
        saveDocument(sound, savePath(chosen, table), *format, false);
}

void MainWindow::fileSaveAs()
{
    SoundChild* sound = activeSound();
    if (!sound)
        return;
    QString path;
    Referencer<Oap::Format> format;
    if (askSaveAs(*sound, false, path, format))
        saveDocument(*sound, path, *format, false);
}

void MainWindow::fileSaveSelection()
{
    SoundChild* sound = activeSound();
    if (!sound)
        return;
    QString path;
    Referencer<Oap::Format> format;
    if (askSaveAs(*sound, true, path, format))
        saveDocument(*sound, path, *format, true);
}

void MainWindow::editCopyTo()
{
    fileSaveSelection();
}

void MainWindow::optionFileFormats()
{
    PluginManagers& plugins = context_.engine.plugins();
    FileFormatsDialog form(context_.documents, saveFormats(), this);
    auto* precedence = new PrecedencePage(plugins.audio, form.ui->Pages);
    precedence->setObjectName(QStringLiteral("PrecedencePage"));
    form.ui->Pages->insertTab(1, precedence, QStringLiteral("Приоритет плагинов"));
    form.load(options_);
    if (form.exec() != QDialog::Accepted)
        return;
    form.store(options_);
    writeSettings();
    plugins.setFilePrecedence(precedence->order());
    plugins.attach(context_.documents);
    try {
        saveFilePrecedence(context_.engine.settings(), plugins.audio);
    } catch (const Oerr::Exception& error) {
        showError(error.code());
    }
}
