/*
 * Builds the save dialogs and the file-format options dialog. The UserDialogs form of saveFileAs
 * asks through saveFileName with the type labels as filters. The QtUserDialogs form builds a Qt
 * file dialog with an extra attributes box that calls the SaveAsChoice callbacks when the user
 * changes the filter, picks an attribute or types a name. Both forms write the final type and
 * attribute back into the choice for the caller. FileFormatsDialog lists the save types and their
 * attributes and loads and stores the default save settings in Options. Its associations page gets
 * a help opener that shows sections of the manual.
 */
#include "app/save_dialogs.h"

#include "app/format_choice_dialogs.h"
#include "app/user_dialogs.h"
#include "audiofile/audio_module.h"
#include "audiofile/save_format.h"
#include "document/document_context.h"
#include "effects/pages/help_target.h"

#include <QCoreApplication>

#include "ui_file_formats.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

// Keeps the table's order, so a position in the returned list is the attribute index the callbacks
// use.
QStringList textsOf(const TypeTable& table)
{
    QStringList texts;
    for (const std::string& text : table.texts)
        texts << QString::fromStdString(text);
    return texts;
}

QString UserDialogs::saveFileAs(const QString& proposed, SaveAsChoice& choice)
{
    // An out-of-range type selects no filter. The type is read back from selected afterwards, and
    // when it names another label, the attribute is reset to that type's proposal, or to 0 without
    // a proposal callback.
    QString selected = choice.type >= 0 && choice.type < choice.types.size() ? choice.types[choice.type] : QString();
    QString name = saveFileName(proposed, choice.types.join(QStringLiteral(";;")), selected);
    int type = choice.types.indexOf(selected);
    if (type >= 0 && type != choice.type) {
        choice.type = type;
        choice.attribute = choice.proposedAttribute ? choice.proposedAttribute(type) : 0;
    }
    return name;
}

QString QtUserDialogs::saveFileAs(const QString& proposed, SaveAsChoice& choice)
{
    QFileDialog dialog(parent_, QStringLiteral("Сохранить как"));
    // Only our own dialog can carry the attributes box.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    QFileInfo start(proposed);
    // A proposal ending in "/" is only a folder. Otherwise the dialog opens in the name's folder
    // with its file name filled in, so "/music/take" opens "/music" with "take".
    dialog.setDirectory(proposed.endsWith(QLatin1Char('/')) ? proposed : start.absolutePath());
    if (!proposed.endsWith(QLatin1Char('/')))
        dialog.selectFile(start.fileName());
    dialog.setNameFilters(choice.types);
    if (choice.type >= 0 && choice.type < choice.types.size())
        dialog.selectNameFilter(choice.types[choice.type]);

    auto* label = new QLabel(QStringLiteral("Атрибуты:"), &dialog);
    auto* attributes = new QComboBox(&dialog);
    attributes->setObjectName(QStringLiteral("Attributes"));
    label->setBuddy(attributes);
    // The box is placed only when the dialog's layout is a grid; otherwise it is created without a
    // place in any layout.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        int row = grid->rowCount();
        grid->addWidget(label, row, 0);
        grid->addWidget(attributes, row, 1);
    }
    // attributeShown holds the last accepted entry so that a rejected pick can be undone.
    int attributeShown = choice.attribute;
    auto fill = [&](int type, int attribute) {
        attributes->clear();
        if (type >= 0 && choice.attributes)
            attributes->addItems(choice.attributes(type));
        attributes->setCurrentIndex(attribute);
        attributeShown = attribute;
    };
    fill(choice.type, choice.attribute);
    // "Custom" opens the type's settings page; cancelled, the entry before
    // stays chosen.
    QObject::connect(attributes, &QComboBox::activated, &dialog, [&, attributes](int attribute) {
        const int type = choice.types.indexOf(dialog.selectedNameFilter());
        if (choice.attributePicked && !choice.attributePicked(type, attribute)) {
            attributes->setCurrentIndex(attributeShown);
            return;
        }
        attributeShown = attribute;
    });
    // Changing the filter refills the box with the new type's attributes and its proposed entry,
    // dropping the earlier pick.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& filter) {
        int type = choice.types.indexOf(filter);
        fill(type, type >= 0 && choice.proposedAttribute ? choice.proposedAttribute(type) : 0);
    });
    // An extension typed that a type claims selects that type, and the
    // attributes follow; the name stays as typed.
    auto* nameEdit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (nameEdit && choice.typeOfName)
        QObject::connect(nameEdit, &QLineEdit::textEdited, &dialog, [&, nameEdit](const QString& name) {
            const int shown = choice.types.indexOf(dialog.selectedNameFilter());
            const int claiming = choice.typeOfName(name, shown);
            if (claiming < 0 || claiming == shown)
                return;
            // Selecting a filter can rewrite the name field, so the typed text and the cursor
            // position are put back afterwards.
            const int cursor = nameEdit->cursorPosition();
            dialog.selectNameFilter(choice.types[claiming]);
            nameEdit->setText(name);
            nameEdit->setCursorPosition(cursor);
            fill(claiming, choice.proposedAttribute ? choice.proposedAttribute(claiming) : 0);
        });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    // This may be -1 when the selected filter is not one of the labels; askSaveTarget checks for
    // that.
    choice.type = choice.types.indexOf(dialog.selectedNameFilter());
    choice.attribute = attributes->currentIndex();
    return dialog.selectedFiles().front();
}

namespace {

// The dialogs' topics are sections of the manual, named by their help keys.
HelpOpener manualSections(UserDialogs& dialogs)
{
    // The opener holds the dialogs by reference. Without a help folder nothing opens; otherwise
    // the key "save", for example, opens manual.html#save.
    return [&dialogs](const char* key) {
        QString folder = helpFolder(QCoreApplication::applicationDirPath());
        if (folder.isEmpty())
            return;
        QUrl page = QUrl::fromLocalFile(folder + QStringLiteral("/manual.html"));
        page.setFragment(QString::fromLatin1(key));
        dialogs.openHelp(page);
    };
}

} // namespace

Oap::Format* QtUserDialogs::chooseFileFormat(const QString& path)
{
    // Dialogs without documents only ask questions.
    if (!documents_)
        return nullptr;
    return ::chooseFileFormat(*documents_, path, parent_, manualSections(*this));
}

// The dialog keeps a reference to formats, which must outlive it.
FileFormatsDialog::FileFormatsDialog(const DocumentContext& documents, SaveFormatList& formats, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::FileFormatsDialog>())
    , formats_(formats)
{
    ui->setupUi(this);
    // The associations of extensions come first, before the default save format.
    associations = new AssociationsPage(documents, ui->Pages);
    // Each help request makes a short-lived QtUserDialogs parented to this dialog.
    associations->help = [this](const char* key) {
        QtUserDialogs dialogs(this);
        manualSections(dialogs)(key);
    };
    ui->Pages->insertTab(0, associations, QStringLiteral("Неопределенные Типы"));
    ui->Pages->setCurrentIndex(0);
    for (const std::string& label : formats_.labels())
        ui->DefaultType->addItem(QString::fromStdString(label));
    // The connection is made after the box is filled, so filling it does not call typeChange; the
    // attributes stay empty until load runs.
    connect(ui->DefaultType, &QComboBox::currentIndexChanged, this, &FileFormatsDialog::typeChange);
}

FileFormatsDialog::~FileFormatsDialog() = default;

void FileFormatsDialog::typeChange()
{
    int type = ui->DefaultType->currentIndex();
    ui->DefaultAttributes->clear();
    if (type < 0)
        return;
    const TypeTable& table = formats_.types()[static_cast<size_t>(type)];
    ui->DefaultAttributes->addItems(textsOf(table));
    // Proposes the entry for two channels and no current format.
    ui->DefaultAttributes->setCurrentIndex(proposedEntry(table, 2, nullptr));
}

void FileFormatsDialog::load(const Options& options)
{
    ui->UseDefaultSave->setChecked(options.useDefaultSave);
    int type = typeNamed(formats_, options.defaultSaveType);
    // With no types, only the checkbox is loaded.
    if (ui->DefaultType->count() == 0)
        return;
    if (type < 0)
        type = 0;
    // Setting the index it already has emits no signal, so typeChange is called directly to fill
    // the attributes.
    if (ui->DefaultType->currentIndex() == type)
        typeChange();
    else
        ui->DefaultType->setCurrentIndex(type);
    // A saved attribute text that the type no longer lists leaves the proposed entry selected.
    int entry = entryNamed(formats_.types()[static_cast<size_t>(type)], options.defaultSaveAttributes);
    if (entry >= 0)
        ui->DefaultAttributes->setCurrentIndex(entry);
}

void FileFormatsDialog::store(Options& options) const
{
    options.useDefaultSave = ui->UseDefaultSave->isChecked();
    int type = ui->DefaultType->currentIndex();
    int entry = ui->DefaultAttributes->currentIndex();
    // With no type or entry selected, only the checkbox is stored.
    if (type < 0 || entry < 0)
        return;
    const TypeTable& table = formats_.types()[static_cast<size_t>(type)];
    options.defaultSaveType = table.typeName;
    // Names are stored rather than indices, so the setting still matches after the list's order
    // changes.
    options.defaultSaveAttributes = table.texts[static_cast<size_t>(entry)];
}
