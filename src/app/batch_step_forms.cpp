/*
 * Builds the dialogs that gather a batch's inputs and steps: a folder-and-pattern picker that
 * expands into one entry per folder, an effect picker that lists every module's effects with their
 * stored presets, a chain picker over the stored chain names, and an edit composer that turns its
 * fields into an edit record. The effect and edit dialogs pass each step to their add callback as
 * soon as it is formed, so several steps can be added while one dialog stays open. The chain
 * dialog only hands out its step through chosen(). An edit step is produced only after its record
 * has been read back through batchStepFrom.
 */
#include "app/batch_step_forms.h"

#include "app/number_boxes.h"
#include "config/chains.h"
#include "config/presets.h"
#include "document/document_context.h"
#include "effects/effect_manager.h"

#include "ui_add_chain.h"
#include "ui_add_edit.h"
#include "ui_add_effect.h"
#include "ui_file_pattern.h"

#include <QDir>
#include <QDirIterator>
#include <QPushButton>

#include <cmath>

namespace {

// Filter offers these in this order. entries() falls back to the same "*.*" when the filter text
// is blank.
const char* const patterns[] = { "*.*", "*.wav", "*.mp3", "*.ogg", "*.wma", "*.vox", "*.afc", "*.aif", "*.txt", "*.avi",
    "*.mpg", "*.mp2", "*.mov", "*.wmv" };

// Origins as the position boxes offer them: a percentage, then seconds from
// the beginning, from the selection start and back from the end.
const char* const origins[] = { "%", "с начала", "от начала выделения", "до конца" };

// Reads one position box. Origin index 0 gives a percentage counted from the beginning, and
// indices 1 to 3 store origin - 1, so the last entry, index 3, stores 2. The result is none when
// the text holds no number.
std::optional<PositionSpec> position(const QString& text, int origin)
{
    auto value = numberIn(text);
    if (!value)
        return std::nullopt;
    PositionSpec spec;
    spec.percent = origin == 0;
    spec.value = *value;
    spec.origin = origin == 0 ? PositionSpec::FromBeginning : origin - 1;
    return spec;
}

} // namespace

// Caps a typed pattern at 10 characters. Browse passes the current folder text to chooseFolder and
// keeps the old text when no chooser was given or it returns an empty string.
FilePatternDialog::FilePatternDialog(
    const QString& folder, std::function<QString(const QString&)> chooseFolder, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::FilePatternDialog>())
{
    ui->setupUi(this);
    ui->Folder->setText(folder);
    for (const char* pattern : patterns)
        ui->Filter->addItem(QString::fromLatin1(pattern));
    ui->Filter->lineEdit()->setMaxLength(10);
    connect(ui->Browse, &QPushButton::clicked, this, [this, chooseFolder] {
        if (!chooseFolder)
            return;
        QString chosen = chooseFolder(ui->Folder->text());
        if (!chosen.isEmpty())
            ui->Folder->setText(chosen);
    });
}

FilePatternDialog::~FilePatternDialog() = default;

// Trims the typed path and normalises it, so doubled separators and "." or ".." parts collapse. A
// blank box gives an empty string.
QString FilePatternDialog::folder() const
{
    return QDir::cleanPath(ui->Folder->text().trimmed());
}

QStringList FilePatternDialog::entries() const
{
    QString root = folder();
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return {};
    QString pattern = ui->Filter->currentText().trimmed();
    if (pattern.isEmpty())
        pattern = QStringLiteral("*.*");
    QStringList found { root + "/" + pattern };
    if (ui->SubFolder->isChecked()) {
        QDirIterator below(root, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        QStringList folders;
        while (below.hasNext())
            folders << below.next();
        folders.sort();
        for (const QString& one : folders)
            found << one + "/" + pattern;
    }
    return found;
}

// Each row's text is the location string built by effectLocation. effectChanged splits that text
// back to recreate the effect, so the text is the only key. Selecting row 0 emits
// currentRowChanged, which fills the presets for the first effect.
AddEffectDialog::AddEffectDialog(
    const DocumentContext& documents, std::function<void(const BatchStep&)> add, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::AddEffectDialog>())
    , documents_(documents)
    , add_(std::move(add))
{
    ui->setupUi(this);
    for (const EffectModule& module : documents.effectModules())
        for (int i = 0; i < module.table->count; ++i) {
            std::string location = effectLocation(module.table->entries[i].name, module.name);
            ui->Effects->addItem(QString::fromStdString(location));
        }
    connect(ui->Effects, &QListWidget::currentRowChanged, this, &AddEffectDialog::effectChanged);
    connect(ui->Effects, &QListWidget::itemDoubleClicked, this, &AddEffectDialog::addCurrent);
    connect(ui->Add, &QPushButton::clicked, this, &AddEffectDialog::addCurrent);
    if (ui->Effects->count() > 0)
        ui->Effects->setCurrentRow(0);
}

AddEffectDialog::~AddEffectDialog() = default;

// The default preset name is always first, and a stored preset of the same name is skipped so it
// is not listed twice. The effect is created only to ask for its presets and is released at once.
// With no current row, or an effect that cannot be created, only the default remains.
void AddEffectDialog::effectChanged()
{
    ui->Preset->clear();
    ui->Preset->addItem(QString::fromUtf8(defaultPresetName.data(), defaultPresetName.size()));
    QListWidgetItem* item = ui->Effects->currentItem();
    if (!item)
        return;
    Ofx::Effect* effect = createEffect(documents_.effectModules(), splitEffectLocation(item->text().toStdString()));
    if (!effect)
        return;
    for (const std::string& name : listPresets(documents_.settings(), effectPresetGroup, *effect))
        if (name != defaultPresetName)
            ui->Preset->addItem(QString::fromStdString(name));
    effect->Release();
}

// The caption is the row's location text and the preset is whatever the combo shows. Nothing
// happens with no current row or no callback, and the dialog stays open for further picks.
void AddEffectDialog::addCurrent()
{
    QListWidgetItem* item = ui->Effects->currentItem();
    if (!item || !add_)
        return;
    BatchStep step;
    step.kind = BatchStep::Effect;
    step.caption = item->text().toStdString();
    step.preset = ui->Preset->currentText().toStdString();
    add_(step);
}

// Ok is disabled when no chains are stored, so accepting always leaves a row current. A
// double-click accepts directly.
AddChainDialog::AddChainDialog(ConfigStore& store, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::AddChainDialog>())
{
    ui->setupUi(this);
    for (const std::string& name : chainNames(store))
        ui->Chains->addItem(QString::fromStdString(name));
    if (ui->Chains->count() > 0)
        ui->Chains->setCurrentRow(0);
    ui->Buttons->button(QDialogButtonBox::Ok)->setEnabled(ui->Chains->count() > 0);
    connect(ui->Chains, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

AddChainDialog::~AddChainDialog() = default;

std::optional<BatchStep> AddChainDialog::chosen() const
{
    QListWidgetItem* item = ui->Chains->currentItem();
    if (!item)
        return std::nullopt;
    BatchStep step;
    step.kind = BatchStep::Chain;
    step.caption = item->text().toStdString();
    return step;
}

// Kind lists kinds from setSelection to Replace in enum order, so a combo index equals the
// EditCommand::Kind value that kindChanged and current() compare against.
AddEditDialog::AddEditDialog(std::function<void(const BatchStep&)> add, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::AddEditDialog>())
    , add_(std::move(add))
{
    ui->setupUi(this);
    for (int kind = EditCommand::setSelection; kind <= EditCommand::Replace; ++kind)
        ui->Kind->addItem(QString::fromLatin1(SimpleEdit(static_cast<EditCommand::Kind>(kind)).name()));
    for (const char* origin : origins) {
        ui->StartOrigin->addItem(QString::fromUtf8(origin));
        ui->EndOrigin->addItem(QString::fromUtf8(origin));
    }
    ui->StartOrigin->setCurrentIndex(1);
    ui->EndOrigin->setCurrentIndex(3);
    connect(ui->Kind, &QComboBox::currentIndexChanged, this, &AddEditDialog::kindChanged);
    connect(ui->Add, &QPushButton::clicked, this, &AddEditDialog::addCurrent);
    // Called once directly so the enabled fields match the first kind before any change signal
    // arrives.
    kindChanged();
}

AddEditDialog::~AddEditDialog() = default;

// Position fields apply only to setSelection, and the single value applies only to Mix and
// InsertSilence. The value's label switches between Mix's text and the duration text even while
// the value is disabled.
void AddEditDialog::kindChanged()
{
    int kind = ui->Kind->currentIndex();
    bool selection = kind == EditCommand::setSelection;
    bool valued = kind == EditCommand::Mix || kind == EditCommand::InsertSilence;
    for (QWidget* field : { static_cast<QWidget*>(ui->StartValue), static_cast<QWidget*>(ui->StartOrigin),
             static_cast<QWidget*>(ui->EndValue), static_cast<QWidget*>(ui->EndOrigin) })
        field->setEnabled(selection);
    ui->Value->setEnabled(valued);
    ui->ValueLabel->setText(
        kind == EditCommand::Mix ? QStringLiteral("Громкость (дБ):") : QStringLiteral("Длительность (с):"));
}

// Builds the edit from the fields, stores it as a record and reads it back, so the step returned
// is exactly what a stored batch would load. Kinds other than selection, Mix and InsertSilence
// carry no fields.
std::optional<BatchStep> AddEditDialog::current() const
{
    int kind = ui->Kind->currentIndex();
    std::unique_ptr<EditCommand> edit;
    if (kind == EditCommand::setSelection) {
        auto start = position(ui->StartValue->text(), ui->StartOrigin->currentIndex());
        auto end = position(ui->EndValue->text(), ui->EndOrigin->currentIndex());
        if (!start || !end)
            return std::nullopt;
        edit = std::make_unique<Selection>(*start, *end);
    } else if (kind == EditCommand::Mix || kind == EditCommand::InsertSilence) {
        auto value = numberIn(ui->Value->text());
        if (!value || (kind == EditCommand::InsertSilence && *value < 0))
            return std::nullopt;
        // Mix's value is read in decibels and turned into a gain: 6 gives 10^(6·0.05) ≈ 1.995, and
        // -20 gives 0.1.
        if (kind == EditCommand::Mix)
            edit = std::make_unique<Mix>(std::pow(10.0, *value * 0.05));
        else
            edit = std::make_unique<Silence>(*value);
    } else {
        edit = std::make_unique<SimpleEdit>(static_cast<EditCommand::Kind>(kind));
    }
    // What is stored must read back: the record's own checks decide.
    StoredBatchStep stored;
    stored.kind = StoredBatchStep::Edit;
    stored.record = edit->record();
    return batchStepFrom(stored);
}

void AddEditDialog::addCurrent()
{
    // Appends nothing when current() yields no step, for example when a number does not read or a
    // silence length is negative.
    if (auto step = current(); step && add_)
        add_(*step);
}
