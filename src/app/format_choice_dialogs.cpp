/*
 * Provides the dialogs for choosing how a headerless file is read and which extensions are read
 * that way. RawFormatFrame shows a FormatChoice in type, attribute and rate boxes and redraws
 * everything from the choice after each change. FileFormatDialog wraps the frame to ask about one
 * unrecognised file and keeps the answer under lastChoiceKey. AssociateFormatDialog wraps it with
 * an extension field for AssociationsPage, which lists, adds, edits and removes the stored
 * associations. showTypeSettings hosts a type's own settings page in a modal dialog.
 * typeSettingsPage first installs the page makers, including the one for the raw form defined
 * here.
 */
#include "app/format_choice_dialogs.h"

#include "app/flac_options_page.h"
#include "app/hosted_form_page.h"
#include "app/mpeg_options_page.h"
#include "app/opus_options_page.h"
#include "app/vorbis_options_page.h"
#include "audiofile/flac.h"
#include "audiofile/mpeg.h"
#include "audiofile/ogg_vorbis.h"
#include "audiofile/opus_file.h"
#include "audiofile/raw_file.h"
#include "config/presets.h"
#include "config/settings_key.h"
#include "config/settings_stream.h"
#include "document/document_context.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QString text(const std::string& s)
{
    return QString::fromStdString(s);
}

// The rate box's suggested values. Any integer the validator allows can also be typed.
const char* const rates[] = { "5500", "6000", "7333", "8000", "11025", "16000", "22050", "32000", "44100", "48000",
    "88200", "96000", "192000" };

} // namespace

namespace {

// Accepted however it is (OK, Enter), the page takes its values first and
// may refuse.
class TypeSettingsDialog : public QDialog {
public:
    TypeSettingsDialog(Obase::Page& page, QWidget* parent)
        : QDialog(parent)
        , page_(page)
    {
    }
    // Rejecting closes the dialog. Accepting closes it only when the page's apply succeeds, so a
    // page that refuses its values keeps the dialog open.
    void done(int result) override
    {
        if (result == QDialog::Accepted && !page_.apply())
            return;
        QDialog::done(result);
    }

private:
    Obase::Page& page_;
};

} // namespace

bool showTypeSettings(Oap::AudioFile& object, const QString& title, QWidget* parent)
{
    // A type without a settings page gives false, just as a cancel would.
    Obase::Page* page = typeSettingsPage(object);
    if (!page)
        return false;
    TypeSettingsDialog dialog(*page, parent);
    dialog.setObjectName(QStringLiteral("AudioForm"));
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    auto* panel = new QWidget(&dialog);
    layout->addWidget(panel);
    // The page makes its window inside the panel, and the panel's layout then fills it edge to
    // edge.
    auto* window = static_cast<QWidget*>(page->window(panel));
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(window);
    // show and hide bracket the modal loop, so the page is shown only while the dialog runs.
    page->show();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    bool accepted = dialog.exec() == QDialog::Accepted;
    page->hide();
    // The page's window goes with the object, not with this dialog.
    window->setParent(nullptr);
    return accepted;
}

void storeTypeDefault(ConfigStore& store, Oap::AudioFile& object)
{
    try {
        SettingsWriter settings;
        // The config is saved only when the object writes it. It goes under the preset path built
        // from "File\" plus the module name and the object's name, as defaultPresetName. A null
        // module name gives an empty part.
        if (object.WriteConfig(settings))
            settings.save(store,
                presetKeyPath(std::string("File\\") + (object.moduleName ? object.moduleName : ""), "", object.Name(), true),
                defaultPresetName);
    } catch (const std::exception&) {
        // The choice stands without the preset.
    }
}

// ---- RawFormatFrame

RawFormatFrame::RawFormatFrame(const DocumentContext& documents, QWidget* parent)
    : QWidget(parent)
    , store_(documents.settings())
    , choice_(documents.audioModules())
{
    // No margins, so the frame sits flush in whichever dialog holds it.
    auto* form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    type = new QComboBox(this);
    type->setObjectName(QStringLiteral("Type"));
    attributes = new QComboBox(this);
    attributes->setObjectName(QStringLiteral("Attributes"));
    rate = new QComboBox(this);
    rate->setObjectName(QStringLiteral("Rate"));
    // Editable so that any rate from 1000 to 192000 can be typed, not only the listed ones.
    rate->setEditable(true);
    for (const char* r : rates)
        rate->addItem(QString::fromLatin1(r));
    rate->setValidator(new QIntValidator(1000, 192000, rate));
    custom = new QPushButton(QStringLiteral("Изменить..."), this);
    custom->setObjectName(QStringLiteral("Custom"));
    rateLabel = new QLabel(QStringLiteral("Частота (Гц):"), this);
    form->addRow(QStringLiteral("Тип файла:"), type);
    auto* attributeRow = new QHBoxLayout;
    attributeRow->addWidget(attributes, 1);
    attributeRow->addWidget(custom);
    form->addRow(QStringLiteral("Атрибуты:"), attributeRow);
    form->addRow(rateLabel, rate);
    for (const ChoiceType& entry : choice_.types())
        type->addItem(text(entry.label));
    // A replaceable hook for the settings dialog. customClick does nothing when it is empty or
    // returns false.
    showSettings
        = [this](Oap::AudioFile& object, const QString& title) { return showTypeSettings(object, title, this); };
    // showing_ stops the index changes made by showChoice itself from feeding back into the
    // choice.
    connect(type, &QComboBox::currentIndexChanged, this, [this] {
        if (!showing_)
            typeChange();
    });
    connect(attributes, &QComboBox::currentIndexChanged, this, [this] {
        if (!showing_)
            attributesChange();
    });
    // Only text that parses as an integer changes the rate, so an emptied box keeps the last valid
    // rate.
    connect(rate, &QComboBox::currentTextChanged, this, [this](const QString& typed) {
        bool ok = false;
        int hertz = typed.toInt(&ok);
        if (ok && !showing_)
            choice_.setRate(hertz);
    });
    connect(custom, &QPushButton::clicked, this, &RawFormatFrame::customClick);
    showChoice();
}

void RawFormatFrame::showChoice()
{
    // The widgets are rebuilt from the choice alone, with the change handlers blocked meanwhile.
    showing_ = true;
    type->setCurrentIndex(choice_.type());
    attributes->clear();
    for (const std::string& entry : choice_.attributeTexts())
        attributes->addItem(text(entry));
    attributes->setCurrentIndex(choice_.attribute());
    custom->setEnabled(choice_.customEnabled());
    bool anyRate = choice_.rateEnabled();
    rate->setEnabled(anyRate);
    rateLabel->setEnabled(anyRate);
    Oap::Format* chosen = choice_.chosen();
    // A fixed-rate format shows its own rate in a disabled box. Any-rate formats, or no format,
    // show the choice's rate. For example, a fixed 8000 Hz format shows 8000 even when the stored
    // rate is 44100.
    rate->setCurrentText(QString::number(anyRate || !chosen ? choice_.rate() : chosen->Rate()));
    showing_ = false;
}

void RawFormatFrame::typeChange()
{
    choice_.selectType(type->currentIndex());
    showChoice();
    emit changed();
}

void RawFormatFrame::attributesChange()
{
    choice_.selectAttribute(attributes->currentIndex());
    showChoice();
    emit changed();
}

void RawFormatFrame::customClick()
{
    Oap::AudioFile* object = choice_.customObject();
    // A type that cannot make its object disables the button. customObject has also marked custom
    // disabled, so later showChoice calls keep the button off.
    if (!object) {
        custom->setEnabled(false);
        return;
    }
    // A missing hook or a cancelled page leaves the choice as it was.
    if (!showSettings || !showSettings(*object, QString::fromUtf8(object->Name())))
        return;
    choice_.acceptCustom();
    // The last layout made is the type's "Default" preset, which the save
    // dialog's "Custom" entry starts from.
    storeTypeDefault(store_, *object);
    showChoice();
    emit changed();
}

void RawFormatFrame::saveChoice(std::string_view keyPath)
{
    choice_.save(store_, keyPath);
}

bool RawFormatFrame::loadChoice(std::string_view keyPath)
{
    // The widgets are refreshed even when nothing was restored, showing whatever state the choice
    // holds after the attempt.
    bool restored = choice_.load(store_, keyPath);
    showChoice();
    return restored;
}

// ---- FileFormatDialog

FileFormatDialog::FileFormatDialog(const DocumentContext& documents, const QString& path, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Формат файлов"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Не определен формат файла:"), this));
    auto* name = new QLabel(this);
    name->setObjectName(QStringLiteral("FileName"));
    name->setTextFormat(Qt::PlainText);
    // Only the file name is shown, as plain text, so any markup characters in it appear literally.
    name->setText(QFileInfo(path).fileName());
    layout->addWidget(name);
    layout->addWidget(new QLabel(QStringLiteral("Пожалуйста определите формат из списка."), this));
    frame = new RawFormatFrame(documents, this);
    layout->addWidget(frame);
    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // help is optional. When none is set, the Help button does nothing.
    connect(buttons, &QDialogButtonBox::helpRequested, this, [this] {
        if (help)
            help("file_format");
    });
    // With no headerless type in any module there is nothing to choose, so OK stays disabled.
    buttons->button(QDialogButtonBox::Ok)->setEnabled(!frame->choice().types().empty());
}

Oap::Format* chooseFileFormat(
    const DocumentContext& documents, const QString& path, QWidget* parent, HelpOpener help)
{
    FileFormatDialog dialog(documents, path, parent);
    dialog.help = std::move(help);
    // The dialog starts from the last choice made. It is saved back only on OK, so a cancel leaves
    // the stored choice as it was.
    dialog.frame->loadChoice(lastChoiceKey);
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    dialog.frame->saveChoice(lastChoiceKey);
    // Returns a new format from openFormat, or null on cancel.
    return dialog.frame->choice().openFormat();
}

// ---- AssociateFormatDialog

AssociateFormatDialog::AssociateFormatDialog(const DocumentContext& documents, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Формат расширений"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    extension = new QLineEdit(this);
    extension->setObjectName(QStringLiteral("Type"));
    extension->setMaxLength(10);
    row->addWidget(extension);
    row->addWidget(new QLabel(QStringLiteral("(vox, snd, dat, aud,  ...)"), this));
    layout->addLayout(row);
    frame = new RawFormatFrame(documents, this);
    layout->addWidget(frame);
    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::helpRequested, this, [this] {
        if (help)
            help("filetypes_edit");
    });
    connect(extension, &QLineEdit::textChanged, this, &AssociateFormatDialog::extensionChange);
    // Run once at the start so OK is disabled while the field is empty.
    extensionChange();
}

void AssociateFormatDialog::extensionChange()
{
    // Forbidden characters, whether typed or pasted, are stripped in place.
    QString kept = QString::fromStdString(filterExtension(extension->text().toStdString()));
    if (kept != extension->text()) {
        // The cursor moves back by the number of removed characters and is clamped at zero. For
        // example, typing "." into "abc" after "b" gives "ab.c" with the cursor at 3, which
        // becomes "abc" with the cursor at 2.
        int cursor = extension->cursorPosition() - (extension->text().size() - kept.size());
        extension->setText(kept);
        extension->setCursorPosition(std::max(0, static_cast<int>(cursor)));
    }
    // OK is enabled only when the filtered extension is not empty.
    buttons->button(QDialogButtonBox::Ok)->setEnabled(!kept.isEmpty());
}

// ---- AssociationsPage

AssociationsPage::AssociationsPage(const DocumentContext& documents, QWidget* parent)
    : QWidget(parent)
    , documents_(documents)
{
    auto* layout = new QVBoxLayout(this);
    list = new QTreeWidget(this);
    list->setObjectName(QStringLiteral("List"));
    list->setRootIsDecorated(false);
    list->setHeaderLabels({ QStringLiteral("Расш."), QStringLiteral("Модуль"), QStringLiteral("Тип"),
        QStringLiteral("Частота (Гц)"), QStringLiteral("Атрибуты") });
    layout->addWidget(list);
    auto* row = new QHBoxLayout;
    add = new QPushButton(QStringLiteral("Добавить..."), this);
    edit = new QPushButton(QStringLiteral("Правка..."), this);
    remove = new QPushButton(QStringLiteral("Удалить"), this);
    row->addWidget(add);
    row->addWidget(edit);
    row->addWidget(remove);
    row->addStretch();
    layout->addLayout(row);
    // runDialog and confirm are replaceable hooks around the modal steps that addExecute uses;
    // editExecute runs its dialog through runDialog too.
    runDialog = [](AssociateFormatDialog& dialog) { return dialog.exec() == QDialog::Accepted; };
    confirm = [this](const QString& question) {
        return QMessageBox::question(this, QString(), question, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    connect(add, &QPushButton::clicked, this, &AssociationsPage::addExecute);
    connect(edit, &QPushButton::clicked, this, &AssociationsPage::editExecute);
    connect(remove, &QPushButton::clicked, this, &AssociationsPage::removeExecute);
    connect(list, &QTreeWidget::itemSelectionChanged, this, &AssociationsPage::selectionChange);
    connect(list, &QTreeWidget::itemDoubleClicked, this, &AssociationsPage::editExecute);
    reload();
}

void AssociationsPage::reload()
{
    list->clear();
    for (const std::string& name : associatedExtensions(documents_.settings())) {
        // A throwaway frame loads each stored choice. An association whose module, type or custom
        // settings no longer restore is left out of the list but stays stored.
        RawFormatFrame hidden(documents_);
        if (!hidden.loadChoice(associationKey(name)))
            continue;
        list->addTopLevelItem(new QTreeWidgetItem);
        fillRow(list->topLevelItemCount() - 1, text(name), hidden.choice());
    }
    // Nothing is selected after the clear, so edit and remove are disabled.
    selectionChange();
}

void AssociationsPage::fillRow(int row, const QString& extension, FormatChoice& choice)
{
    QTreeWidgetItem* item = list->topLevelItem(row);
    // The row is built from the selected type and the attribute index, so the choice must have a
    // type.
    const ChoiceType& type = choice.types()[static_cast<size_t>(choice.type())];
    std::vector<std::string> texts = choice.attributeTexts();
    item->setText(0, extension);
    item->setText(1, text(type.module->name));
    item->setText(2, text(type.typeName));
    Oap::Format* chosen = choice.chosen();
    // The rate column follows the same rule as showChoice: a fixed rate shows the format's own
    // rate.
    item->setText(3, QString::number(choice.rateEnabled() || !chosen ? choice.rate() : chosen->Rate()));
    item->setText(4, text(texts[static_cast<size_t>(choice.attribute())]));
}

int AssociationsPage::rowOf(const QString& extension) const
{
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        if (list->topLevelItem(row)->text(0).compare(extension, Qt::CaseInsensitive) == 0)
            return row;
    return -1;
}

void AssociationsPage::selectionChange()
{
    // Both a current item and a selection are needed, because the current item can be left
    // unselected.
    bool selected = list->currentItem() && list->currentItem()->isSelected();
    edit->setEnabled(selected);
    remove->setEnabled(selected);
}

void AssociationsPage::addExecute()
{
    AssociateFormatDialog dialog(documents_, this);
    dialog.help = help;
    if (!runDialog(dialog))
        return;
    QString extension = dialog.extension->text();
    int row = rowOf(extension);
    // An existing row is replaced only after confirmation, and that row is reused instead of
    // adding a new one.
    if (row >= 0 && !confirm(extension + QStringLiteral("\nAn association already exists.  Replace it?")))
        return;
    if (row < 0) {
        list->addTopLevelItem(new QTreeWidgetItem);
        row = list->topLevelItemCount() - 1;
    }
    std::string key = associationKey(extension.toStdString());
    // The key is cleared first, so nothing from the earlier association remains beside the new
    // values.
    SettingsKey(documents_.settings(), key).clearKey();
    dialog.frame->saveChoice(key);
    fillRow(row, extension, dialog.frame->choice());
}

void AssociationsPage::editExecute()
{
    QTreeWidgetItem* item = list->currentItem();
    if (!item)
        return;
    QString extension = item->text(0);
    std::string key = associationKey(extension.toStdString());
    AssociateFormatDialog dialog(documents_, this);
    dialog.help = help;
    dialog.extension->setText(extension);
    // The extension is the key, so it cannot be changed while editing.
    dialog.extension->setEnabled(false);
    // A failed load still opens the dialog, starting from whatever state the frame's choice is in.
    dialog.frame->loadChoice(key);
    if (!runDialog(dialog))
        return;
    dialog.frame->saveChoice(key);
    fillRow(list->indexOfTopLevelItem(item), extension, dialog.frame->choice());
}

void AssociationsPage::removeExecute()
{
    QTreeWidgetItem* item = list->currentItem();
    if (!item)
        return;
    SettingsKey key(documents_.settings(), associationKey(item->text(0).toStdString()));
    // The stored association is deleted, then the row, and the buttons are updated for the new
    // current item.
    key.deleteKey();
    delete item;
    selectionChange();
}

// ---- The raw options page

namespace {

class RawForm : public QWidget {
public:
    explicit RawForm(QWidget* parent)
        : QWidget(parent)
    {
        setWindowTitle(QStringLiteral("Параметры файла"));
        auto* form = new QFormLayout(this);
        encoding = new QComboBox(this);
        encoding->setObjectName(QStringLiteral("Encoding"));
        // One entry per name in rawEncodingNames, so the combo index is the encoding number that
        // load and store use.
        for (const char* name : rawEncodingNames)
            encoding->addItem(QString::fromUtf8(name));
        channels = new QSpinBox(this);
        channels->setObjectName(QStringLiteral("Channels"));
        channels->setRange(1, 2);
        rate = new QSpinBox(this);
        rate->setObjectName(QStringLiteral("Rate"));
        rate->setRange(10, 192000);
        skipBytes = new QSpinBox(this);
        skipBytes->setObjectName(QStringLiteral("SkipBytes"));
        skipBytes->setRange(0, 100000);
        bits = new QComboBox(this);
        bits->setObjectName(QStringLiteral("Bits"));
        bitsLabel = new QLabel(QStringLiteral("Bits"), this);
        isUnsigned = new QCheckBox(QStringLiteral("Однокомпонентный"), this);
        isUnsigned->setObjectName(QStringLiteral("Unsigned"));
        bigEndian = new QCheckBox(QStringLiteral("Файл для систем типа Mac"), this);
        bigEndian->setObjectName(QStringLiteral("BigEndian"));
        form->addRow(QStringLiteral("Encoding"), encoding);
        form->addRow(QStringLiteral("Channels"), channels);
        form->addRow(QStringLiteral("Sampling rate"), rate);
        form->addRow(QStringLiteral("Skip bytes"), skipBytes);
        form->addRow(bitsLabel, bits);
        form->addRow(isUnsigned);
        form->addRow(bigEndian);
        connect(encoding, &QComboBox::currentIndexChanged, this, [this] { encodingChange(); });
        connect(bits, &QComboBox::currentIndexChanged, this, [this] { bitsChange(); });
    }

    void encodingChange()
    {
        // The bit sizes depend on the encoding. PCM offers 8 to 32 with 16 preset, and IEEE float
        // offers 32 or 64 with 32 preset. Any other encoding offers none and hides the bits, sign
        // and byte-order rows.
        int chosen = encoding->currentIndex();
        bits->clear();
        bool pcm = chosen == RawFormat::Pcm;
        bool ieee = chosen == RawFormat::IeeeFloat;
        if (pcm) {
            bits->addItems({ "8", "12", "16", "24", "32" });
            bits->setCurrentText(QStringLiteral("16"));
        } else if (ieee) {
            bits->addItems({ "32", "64" });
            bits->setCurrentText(QStringLiteral("32"));
        }
        bits->setVisible(pcm || ieee);
        bitsLabel->setVisible(pcm || ieee);
        isUnsigned->setVisible(pcm);
        bigEndian->setVisible(pcm || ieee);
        bitsChange();
    }

    void bitsChange()
    {
        // 8-bit PCM has no byte order, so big-endian is unchecked and disabled.
        bool eight = encoding->currentIndex() == RawFormat::Pcm && bits->currentText() == QStringLiteral("8");
        bigEndian->setEnabled(!eight);
        if (eight)
            bigEndian->setChecked(false);
    }

    void load(const RawFormat& layout)
    {
        // An out-of-range encoding is clamped, so -1 becomes 0. encodingChange refills the bit
        // sizes before the stored one is looked up, so a size that is not listed leaves the preset
        // size.
        encoding->setCurrentIndex(std::clamp(layout.encoding, 0, RawFormat::encodingCount - 1));
        encodingChange();
        int entry = bits->findText(QString::number(layout.bits));
        if (entry >= 0)
            bits->setCurrentIndex(entry);
        if (!bits->isHidden())
            bitsChange();
        skipBytes->setValue(layout.skipBytes);
        // Rates under 10, below the box's range, are shown as 44100.
        rate->setValue(layout.rate < 10 ? 44100 : layout.rate);
        channels->setValue(layout.channels);
        isUnsigned->setChecked(!layout.isSigned);
        // Big-endian is kept only where the box is enabled, so it stays off for 8-bit PCM.
        bigEndian->setChecked(layout.bigEndian && bigEndian->isEnabled());
    }

    void store(RawFormat& layout) const
    {
        layout.encoding = encoding->currentIndex();
        // When the bits box is hidden, the layout's bit size is left as it was.
        if (!bits->isHidden())
            layout.bits = bits->currentText().toInt();
        layout.skipBytes = skipBytes->value();
        layout.rate = rate->value();
        layout.channels = channels->value();
        layout.isSigned = !isUnsigned->isChecked();
        layout.bigEndian = bigEndian->isChecked();
        bool text = layout.encoding == RawFormat::AsciiFloat || layout.encoding == RawFormat::AsciiInteger;
        // Every layout gets Beyond4GB. The two text encodings also get DecodeWhole and
        // InexactLength.
        layout.flags = Oap::Beyond4GB | (text ? Oap::DecodeWhole | Oap::InexactLength : 0);
    }

    QComboBox* encoding;
    QSpinBox* channels;
    QSpinBox* rate;
    QSpinBox* skipBytes;
    QComboBox* bits;
    QLabel* bitsLabel;
    QCheckBox* isUnsigned;
    QCheckBox* bigEndian;
};

class RawPage final : public HostedFormPage<RawOptionsPage, RawForm, RawFormat> {
public:
    using HostedFormPage::HostedFormPage;
    // Copies the form into the layout the page was made for. It never refuses.
    bool apply() override
    {
        if (form_)
            form_->store(settings_);
        return true;
    }
    int pageFlags() override { return Obase::PageOfHost; }
};

RawOptionsPage* makeRawPage(RawFormat& layout)
{
    return new RawPage(layout);
}

} // namespace

Obase::Page* typeSettingsPage(Oap::AudioFile& object)
{
    // Each of these classes gets the page maker for its form before CreatePage runs. Objects of
    // any other class get whatever CreatePage gives.
    if (auto* raw = dynamic_cast<Raw*>(&object))
        raw->setPageMaker(makeRawPage);
    if (auto* mpeg = dynamic_cast<Mpeg*>(&object))
        mpeg->setPageMaker(makeMpegOptionsPage);
    if (auto* flac = dynamic_cast<Flac*>(&object))
        flac->setPageMaker(makeFlacOptionsPage);
    if (auto* vorbis = dynamic_cast<OggVorbis*>(&object))
        vorbis->setPageMaker(makeVorbisOptionsPage);
    if (auto* opus = dynamic_cast<OpusFile*>(&object))
        opus->setPageMaker(makeOpusOptionsPage);
    return object.CreatePage();
}
