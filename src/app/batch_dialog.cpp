/*
 * Backs the batch processing dialog. Its form fields and step list mirror BatchSettings and
 * BatchStep. The settings and steps are read from the document context's store when the dialog is
 * built and written back when Begin is pressed. Each step row stores an index into stepData_, so
 * rows can be removed or reordered without touching the step data. begin() checks the choices,
 * builds a BatchRequest with a per-document output format factory, and hands it to the host's run
 * or to a modal BatchProgressDialog.
 */
#include "app/batch_dialog.h"

#include "app/batch_progress_dialog.h"
#include "app/batch_step_forms.h"
#include "app/number_boxes.h"
#include "app/user_dialogs.h"
#include "audiofile/audio_module.h"
#include "audiofile/cue_list.h"
#include "audiofile/host_save.h"
#include "base/errors.h"

#include "ui_batch.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>

namespace {

// Fills the Rate combo box. The user may still type any other rate, which rateOf checks.
constexpr int rates[] = { 5500, 6000, 7333, 8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 192000 };

constexpr char noModifications[] = "No modifications have been selected.  Please do one or more of the following:\n\n"
                                   "- add effects, effect chains or edits to the processing list,\n"
                                   "- choose to convert all files,\n"
                                   "- choose to replace the files' information.";

// The row's step: its index into the dialog's step data.
constexpr int stepRole = Qt::UserRole;

// Parses a typed rate, rounding to the nearest hertz, so "44100.6" gives 44101. Returns 0 when
// numberIn yields no value for the 1000 to 192000 range, and callers treat 0 as invalid.
int rateOf(const QString& text)
{
    std::optional<double> rate = numberIn(text, 1000, 192000);
    return rate ? static_cast<int>(*rate + 0.5) : 0;
}

} // namespace

QStringList batchStepTexts(const BatchStep& step)
{
    return { QString::fromStdString(step.caption), QString::fromStdString(stepDescription(step)) };
}

BatchDialog::BatchDialog(const DocumentContext& documents, Host host, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::BatchDialog>())
    , documents_(documents)
    , host_(std::move(host))
    , formats_(std::make_unique<SaveFormatList>(documents.audioModules()))
    , info_(std::make_unique<InfoTable>())
{
    ui->setupUi(this);
    for (int rate : rates)
        ui->Rate->addItem(QString::number(rate));
    for (const TypeTable& type : formats_->types())
        ui->Type->addItem(QString::fromStdString(type.label));
    // Connected before showSettings runs, so a change of type index during loading also refills
    // the attribute list.
    connect(ui->Type, &QComboBox::currentIndexChanged, this, &BatchDialog::typeChanged);

    connect(ui->AddFiles, &QPushButton::clicked, this, [this] {
        if (host_.chooseFiles)
            addFiles(host_.chooseFiles());
    });
    connect(ui->AddFolder, &QPushButton::clicked, this, &BatchDialog::addFolder);
    connect(ui->RemoveFile, &QPushButton::clicked, this, [this] {
        // takeItem gives null when no row is current (row -1), and deleting null does nothing.
        delete ui->FileList->takeItem(ui->FileList->currentRow());
        refreshButtons();
    });
    connect(ui->RemoveAllFiles, &QPushButton::clicked, this, [this] {
        ui->FileList->clear();
        refreshButtons();
    });
    connect(ui->AddEffect, &QPushButton::clicked, this, &BatchDialog::addEffect);
    connect(ui->AddChain, &QPushButton::clicked, this, &BatchDialog::addChain);
    connect(ui->AddEdit, &QPushButton::clicked, this, &BatchDialog::addEdit);
    connect(ui->RemoveEffect, &QPushButton::clicked, this, [this] {
        delete ui->EffectList->currentItem();
        refreshButtons();
    });
    connect(ui->RemoveAllEffects, &QPushButton::clicked, this, [this] {
        ui->EffectList->clear();
        refreshButtons();
    });
    connect(ui->BrowseFolder, &QPushButton::clicked, this, [this] {
        if (!host_.chooseFolder)
            return;
        QString chosen = host_.chooseFolder(ui->Folder->text());
        if (!chosen.isEmpty())
            ui->Folder->setText(chosen);
    });
    connect(ui->SetInfo, &QPushButton::clicked, this, [this] {
        if (host_.editInfo)
            host_.editInfo(*info_);
    });
    connect(ui->Begin, &QPushButton::clicked, this, &BatchDialog::begin);
    connect(ui->Help, &QPushButton::clicked, this, [this] {
        if (host_.help)
            host_.help();
    });
    connect(ui->FileList, &QListWidget::currentRowChanged, this, &BatchDialog::refreshButtons);
    connect(ui->EffectList, &QTreeWidget::currentItemChanged, this, &BatchDialog::refreshButtons);

    // Stored steps that batchStepFrom cannot rebuild are skipped without a message.
    showSettings(loadBatchSettings(documents_.settings()));
    for (const StoredBatchStep& stored : loadBatchSteps(documents_.settings()))
        if (auto step = batchStepFrom(stored))
            addStep(*step);
    refreshButtons();
}

BatchDialog::~BatchDialog() = default;

void BatchDialog::showSettings(const BatchSettings& settings)
{
    ui->ConvertAll->setChecked(settings.convertAll);
    ui->RateBox->setChecked(settings.rateBox);
    ui->Rate->setCurrentText(QString::number(settings.rate));
    ui->CommonFolder->setChecked(settings.commonFolder);
    ui->OriginalFolders->setChecked(!settings.commonFolder);
    ui->Folder->setText(QString::fromStdString(settings.folder));
    ui->Overwrite->setChecked(settings.overwrite);
    ui->ReplaceInfo->setChecked(settings.replaceInfo);
    ui->RetainInfo->setChecked(!settings.replaceInfo);
    const std::vector<TypeTable>& types = formats_->types();
    int type = 0;
    // When several types share the stored name, the last one wins. When none matches, the first
    // type is selected.
    for (size_t i = 0; i < types.size(); ++i)
        if (types[i].typeName == settings.type)
            type = static_cast<int>(i);
    ui->Type->setCurrentIndex(type);
    // Called directly because setCurrentIndex emits no change signal when the index is already the
    // one asked for. Without this call the attribute list would stay empty in that case.
    typeChanged();
    // The stored attribute text is looked up only after the list is refilled. If it is absent, the
    // type's default chosen by typeChanged stays.
    int attribute = ui->Attributes->findText(QString::fromStdString(settings.attributes));
    if (attribute >= 0)
        ui->Attributes->setCurrentIndex(attribute);
}

void BatchDialog::typeChanged()
{
    // Cleared first, so an invalid type index leaves the attribute list empty rather than showing
    // stale entries.
    ui->Attributes->clear();
    int type = ui->Type->currentIndex();
    if (type < 0 || type >= static_cast<int>(formats_->types().size()))
        return;
    const TypeTable& table = formats_->types()[type];
    for (const std::string& text : table.texts)
        ui->Attributes->addItem(QString::fromStdString(text));
    // A negative defaultStereo means the type names no default, so the first attribute is taken.
    ui->Attributes->setCurrentIndex(table.defaultStereo >= 0 ? table.defaultStereo : 0);
}

BatchSettings BatchDialog::settings() const
{
    // Fields this form does not show, such as the add-folder path, keep their stored values.
    BatchSettings settings = loadBatchSettings(documents_.settings()); // keeps what this form does not show
    settings.convertAll = ui->ConvertAll->isChecked();
    settings.rateBox = ui->RateBox->isChecked();
    // An unparsable or out-of-range rate keeps the stored rate here. begin() catches the bad text
    // separately.
    if (int rate = rateOf(ui->Rate->currentText()))
        settings.rate = rate;
    settings.commonFolder = ui->CommonFolder->isChecked();
    settings.folder = ui->Folder->text().toStdString();
    settings.overwrite = ui->Overwrite->isChecked();
    settings.replaceInfo = ui->ReplaceInfo->isChecked();
    int type = ui->Type->currentIndex();
    if (type >= 0 && type < static_cast<int>(formats_->types().size())) {
        const TypeTable& table = formats_->types()[type];
        // The module name is empty when the type table has no module.
        settings.module = table.module ? table.module->name : std::string();
        settings.type = table.typeName;
    }
    settings.attributes = ui->Attributes->currentText().toStdString();
    return settings;
}

void BatchDialog::addFiles(const QStringList& entries)
{
    ui->FileList->addItems(entries);
    refreshButtons();
}

QStringList BatchDialog::files() const
{
    QStringList entries;
    for (int row = 0; row < ui->FileList->count(); ++row)
        entries << ui->FileList->item(row)->text();
    return entries;
}

void BatchDialog::addStep(const BatchStep& step)
{
    auto* item = new QTreeWidgetItem(batchStepTexts(step));
    // The id is the step's position in stepData_. stepData_ only grows, so ids stay valid after
    // rows are deleted.
    item->setData(0, stepRole, static_cast<int>(stepData_.size()));
    // Rows cannot take drops onto themselves, which keeps every step a top-level item. That
    // matters because steps() reads only top-level items.
    item->setFlags(item->flags() & ~Qt::ItemIsDropEnabled);
    stepData_.push_back(step);
    ui->EffectList->addTopLevelItem(item);
    refreshButtons();
}

std::vector<BatchStep> BatchDialog::steps() const
{
    std::vector<BatchStep> list;
    for (int row = 0; row < ui->EffectList->topLevelItemCount(); ++row)
        list.push_back(stepData_.at(ui->EffectList->topLevelItem(row)->data(0, stepRole).toInt()));
    return list;
}

void BatchDialog::addFolder()
{
    BatchSettings stored = loadBatchSettings(documents_.settings());
    FilePatternDialog form(QString::fromStdString(stored.addFolder), host_.chooseFolder, this);
    if (form.exec() != QDialog::Accepted)
        return;
    QStringList entries = form.entries();
    if (entries.isEmpty())
        return;
    // The chosen folder is remembered only when the form produced at least one entry.
    stored.addFolder = form.folder().toStdString();
    saveBatchSettings(documents_.settings(), stored);
    addFiles(entries);
}

void BatchDialog::addEffect()
{
    // The form adds each step through this callback as the user picks it, so its exec result is
    // not needed.
    AddEffectDialog form(documents_, [this](const BatchStep& step) { addStep(step); }, this);
    form.exec();
}

void BatchDialog::addChain()
{
    AddChainDialog form(documents_.settings(), this);
    if (form.exec() == QDialog::Accepted)
        if (auto step = form.chosen())
            addStep(*step);
}

void BatchDialog::addEdit()
{
    AddEditDialog form([this](const BatchStep& step) { addStep(step); }, this);
    form.exec();
}

bool BatchDialog::begin()
{
    BatchSettings chosen = settings();
    // Settings and steps are saved before any check, so they are kept even when the start is
    // refused below.
    saveBatchSettings(documents_.settings(), chosen);
    std::vector<StoredBatchStep> stored;
    std::vector<BatchStep> list = steps();
    for (const BatchStep& step : list)
        stored.push_back(storedStepOf(step));
    saveBatchSteps(documents_.settings(), stored);

    // Re-reads the text because settings() silently kept the stored rate for invalid input.
    if (chosen.convertAll && chosen.rateBox && rateOf(ui->Rate->currentText()) == 0) {
        host_.dialogs->error(QStringLiteral("Частота должна быть от 1000 до 192000 Гц."));
        return false;
    }
    if (chosen.commonFolder) {
        QString folder = QString::fromStdString(chosen.folder).trimmed();
        if (folder.isEmpty())
            return host_.dialogs->error(QStringLiteral("Please enter a valid folder.")), false;
        if (!QFileInfo(folder).isDir()) {
            int answer = host_.dialogs->message(UserDialogs::Question,
                folder + QStringLiteral("\nПапка не существует. Создать?"), Oap::AnswerYes | Oap::AnswerNo,
                Oap::AnswerYes);
            if (answer != Oap::AnswerYes)
                return false;
            if (!QDir().mkpath(folder))
                return host_.dialogs->error(QStringLiteral("Folder could not be created.")), false;
        }
    }
    // A run with no steps, no conversion and no information change would do nothing, so it is
    // refused.
    if (list.empty() && !chosen.convertAll && !chosen.replaceInfo) {
        host_.dialogs->message(
            UserDialogs::Information, QString::fromLatin1(noModifications), Oap::AnswerOk, Oap::AnswerOk);
        return false;
    }

    BatchRequest request;
    request.settings = chosen;
    request.steps = list;
    for (const QString& entry : files())
        request.entries.push_back(entry.toStdString());
    request.info = info_.get();
    request.storageKind = host_.storageKind;
    if (chosen.convertAll) {
        int type = ui->Type->currentIndex();
        // Fails when the module cannot supply a format for the chosen type and attribute.
        Oap::Format* picked = formats_->choose(type, ui->Attributes->currentIndex());
        if (!picked)
            return host_.dialogs->error(QString::fromLatin1(Oerr::message(Oerr::FormatNotSupported))), false;
        // A private clone is held for the whole request; the clone's module name is set here
        // explicitly.
        Referencer<Oap::Format> kept(picked->Clone());
        if (kept)
            kept->moduleName = picked->moduleName;
        // Takes the extension from a label shaped like "Wave (*.wav)": open points at "(*.", and
        // the substring runs from three past it up to ')', giving "wav". Without ')', the rest of
        // the label is taken.
        std::string extensions = formats_->types()[type].label;
        auto open = extensions.find("(*.");
        if (open != std::string::npos)
            request.extension = extensions.substr(open + 3, extensions.find(')', open) - open - 3);
        // Each document gets a fresh clone of the kept format, so no two files share one format
        // object. The lambda's copy of kept lives as long as the request.
        request.outputFormat = [kept](SoundDocument&) -> Referencer<Oap::Format> {
            if (!kept)
                return {};
            Referencer<Oap::Format> copy(kept->Clone());
            if (copy)
                copy->moduleName = kept->moduleName;
            return copy;
        };
    }
    if (host_.run) {
        host_.run(std::move(request));
    } else {
        BatchProgressDialog progress(documents_, std::move(request), this);
        // The worker thread starts before exec, so the report window sees lines as soon as it
        // shows.
        progress.start();
        progress.exec();
    }
    return true;
}

void BatchDialog::refreshButtons()
{
    ui->RemoveFile->setEnabled(ui->FileList->currentRow() >= 0);
    ui->RemoveAllFiles->setEnabled(ui->FileList->count() > 0);
    ui->RemoveEffect->setEnabled(ui->EffectList->currentItem() != nullptr);
    ui->RemoveAllEffects->setEnabled(ui->EffectList->topLevelItemCount() > 0);
    // Begin needs at least one file. Steps are optional because a run can convert or replace
    // information alone.
    ui->Begin->setEnabled(ui->FileList->count() > 0);
}
