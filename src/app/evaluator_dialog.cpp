/*
 * Lets the user type a formula and evaluates it into the destination sound's selection. The
 * formula may read any open sound as waveN(n), and it is given the variables n, t, f, x and y. The
 * fields are read and range-checked into Values, then turned into an EvaluationRequest. That
 * request either runs at once through evaluateIntoSelection, or is wrapped in an EvaluationTrain
 * for a live preview. Named presets of the formula and its variables are stored in the config
 * store under a group key and a name key, and are listed in a two-level tree.
 */
#include "app/evaluator_dialog.h"

#include "app/number_boxes.h"
#include "app/progress_dialog.h"
#include "app/user_dialogs.h"
#include "base/errors.h"
#include "config/settings_key.h"
#include "document/sound_document.h"
#include "effects/pages/effect_preview.h"
#include "tools/evaluation.h"
#include "tools/evaluation_transform.h"

#include "ui_evaluator.h"
#include "ui_evaluator_preset.h"

#include <QTreeWidget>

namespace {

constexpr char presetsKey[] = "Evaluator";

} // namespace

EvaluatorDialog::EvaluatorDialog(ConfigStore& store, Host host, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::EvaluatorDialog>()), store_(store), host_(std::move(host))
{
    ui->setupUi(this);
    // Each open sound is listed in both combos as "number: name", with the number starting at 1,
    // so entry 1 is the sound read as wave1.
    for (size_t i = 0; i < host_.sounds.size(); ++i) {
        QString entry = QStringLiteral("%1: %2").arg(i + 1).arg(host_.sounds[i].name);
        ui->Destination->addItem(entry);
        ui->Source->addItem(entry);
    }
    // The source box starts blank; picking an entry inserts a reference rather than selecting a
    // sound.
    ui->Source->setCurrentIndex(-1);
    if (host_.memory) {
        ui->F->setText(exactNumberText(host_.memory->f));
        ui->X->setText(exactNumberText(host_.memory->x));
        ui->Y->setText(exactNumberText(host_.memory->y));
    }
    ui->Destination->setCurrentIndex(host_.active);
    // Called directly because the signal is connected only afterwards, so N and T need their first
    // values from here.
    destinationChanged();
    connect(ui->Destination, &QComboBox::currentIndexChanged, this, &EvaluatorDialog::destinationChanged);
    connect(ui->Source, &QComboBox::activated, this, &EvaluatorDialog::insertSource);
    connect(ui->Ok, &QPushButton::clicked, this, &EvaluatorDialog::evaluate);
    connect(ui->Preview, &QPushButton::clicked, this, &EvaluatorDialog::preview);
    connect(ui->Help, &QPushButton::clicked, this, [this] {
        if (host_.help)
            host_.help();
    });
    connect(ui->Presets, &QTreeWidget::itemClicked, this, &EvaluatorDialog::loadPreset);
    connect(ui->Presets, &QTreeWidget::itemDoubleClicked, this, &EvaluatorDialog::loadPreset);
    connect(ui->AddPreset, &QPushButton::clicked, this, [this] {
        QDialog dialog(this);
        Ui::EvaluatorPresetDialog form;
        form.setupUi(&dialog);
        SettingsKey key(store_, presetsKey);
        for (const std::string& group : key.keyNames())
            form.Group->addItem(QString::fromStdString(group));
        // Both buttons of the small preset dialog stay disabled until the group and the name are
        // each non-blank and free of backslashes.
        form.Group->lineEdit()->setMaxLength(100);
        QPushButton* ok = form.Buttons->button(QDialogButtonBox::Ok);
        // A backslash would make a key path of its own.
        auto usable = [](const QString& text) { return !text.trimmed().isEmpty() && !text.contains(QLatin1Char('\\')); };
        auto refresh = [&] { ok->setEnabled(usable(form.Group->currentText()) && usable(form.PresetName->text())); };
        connect(form.Group, &QComboBox::currentTextChanged, &dialog, refresh);
        connect(form.PresetName, &QLineEdit::textChanged, &dialog, refresh);
        refresh();
        if (dialog.exec() == QDialog::Accepted)
            addPreset(form.Group->currentText().trimmed(), form.PresetName->text().trimmed());
    });
    connect(ui->RemovePreset, &QPushButton::clicked, this, &EvaluatorDialog::removePreset);
    loadPresets();
}

EvaluatorDialog::~EvaluatorDialog()
{
    // The preview train is owned here and is stopped on the device before it is destroyed.
    stopPreview();
}

void EvaluatorDialog::stopPreview()
{
    // The device is told to stop only when a preview is running and there is a device; the train
    // is dropped in every case.
    if (previewTrain_ && host_.preview)
        host_.preview->stop();
    previewTrain_.reset();
}

SoundDocument* EvaluatorDialog::destination() const
{
    int index = ui->Destination->currentIndex();
    // Returns null when nothing is chosen (index -1) or the index lies beyond the sounds list.
    return index >= 0 && index < static_cast<int>(host_.sounds.size()) ? host_.sounds[static_cast<size_t>(index)].document
                                                                        : nullptr;
}

void EvaluatorDialog::destinationChanged()
{
    SoundDocument* document = destination();
    ui->N->setText(QStringLiteral("0"));
    // t starts at the selection's start in seconds; a selection starting at sample 44100 in a
    // 22050 Hz sound gives t = 2. n always restarts at 0.
    ui->T->setText(document ? exactNumberText(static_cast<double>(document->selectionStart) / document->rate())
                            : QStringLiteral("0"));
}

void EvaluatorDialog::insertSource(int index)
{
    // Entry index 0 inserts "wave1(n)" at the caret. The box is then cleared so that it works as a
    // picker again.
    ui->Expression->insert(QStringLiteral("wave%1(n)").arg(index + 1));
    ui->Expression->setFocus();
    ui->Source->setCurrentIndex(-1);
}

bool EvaluatorDialog::readValues(Values& values)
{
    // Each field has its own accepted range; n may not be negative.
    const struct {
        QLineEdit* field;
        const char* name;
        double low, high;
        double* into;
    } fields[] = {
        {ui->N, "n", 0, 1e12, &values.n},
        {ui->T, "t", -1e13, 1e13, &values.t},
        {ui->F, "f", -1e21, 1e21, &values.f},
        {ui->X, "x", -1e21, 1e21, &values.x},
        {ui->Y, "y", -1e21, 1e21, &values.y},
    };
    // Fields are checked in table order. The first bad one reports its range, is selected for
    // retyping, and stops the read, so later fields are not read.
    for (const auto& field : fields)
        if (!readNumber(field.field->text(), field.low, field.high, *field.into)) {
            if (host_.dialogs)
                host_.dialogs->error(
                    QStringLiteral("%1: a number from %2 to %3.")
                        .arg(QLatin1String(field.name), exactNumberText(field.low), exactNumberText(field.high)));
            field.field->setFocus();
            field.field->selectAll();
            return false;
        }
    if (host_.memory)
        *host_.memory = {values.f, values.x, values.y};
    return true;
}

EvaluationRequest EvaluatorDialog::requestFor(SoundDocument& document, const Values& values) const
{
    EvaluationRequest request;
    request.formula = ui->Expression->text().toStdString();
    request.destination = &document;
    for (const Sound& sound : host_.sounds)
        request.sounds.push_back(sound.document == destination() ? &document : sound.document);
    request.variables.n = values.n;
    request.variables.t = values.t;
    request.variables.f = values.f;
    request.variables.x = values.x;
    request.variables.y = values.y;
    return request;
}

void EvaluatorDialog::showFailure(const EvaluationResult& result)
{
    // A cancelled run is not reported as an error, but the caret still returns to the formula.
    if (result.code != ExpressionError::Cancelled && host_.dialogs)
        host_.dialogs->error(QString::fromUtf8(ExpressionError::message(result.code)));
    ui->Expression->setFocus();
    if (result.inFormula)
        ui->Expression->setCursorPosition(static_cast<int>(result.errorPosition));
}

bool EvaluatorDialog::run(SoundDocument& document, const Values& values)
{
    EvaluationRequest request = requestFor(document, values);
    // The progress window exists only for the duration of this synchronous evaluation.
    WindowProgress progress(this, document.context());
    request.progress = &progress;
    EvaluationResult result = evaluateIntoSelection(request);
    if (result.code == 0)
        return true;
    showFailure(result);
    return false;
}

void EvaluatorDialog::evaluate()
{
    Values values;
    if (!readValues(values))
        return;
    // An empty formula closes the dialog with OK and changes nothing.
    if (ui->Expression->text().trimmed().isEmpty()) {
        accept();
        return;
    }
    SoundDocument* document = destination();
    if (!document)
        return;
    // A preview shares the sounds the formula reads: it stops first.
    stopPreview();
    if (run(*document, values))
        accept();
}

void EvaluatorDialog::preview()
{
    Values values;
    SoundDocument* document = destination();
    // An empty formula or a bad field ends the call before the running preview is stopped;
    // readValues is tried last, so it reports only when there is something to preview.
    if (!document || ui->Expression->text().trimmed().isEmpty() || !readValues(values))
        return;
    stopPreview();
    // Computed block by block as the device reads: a long selection starts
    // at once, and each time the preview plays again the formula runs
    // afresh (rand anew, "wave" reading what the last pass wrote).
    std::unique_ptr<EvaluationTransform> evaluation;
    EvaluationResult result;
    try {
        evaluation = std::make_unique<EvaluationTransform>(requestFor(*document, values));
        // Both building the transform and starting it may throw. Their exceptions are mapped to
        // error codes, so a failed preview is reported the same way as a failed run.
        result = evaluation->start();
    } catch (const Oerr::Exception&) {
        result.code = ExpressionError::Calculation;
    } catch (const std::bad_alloc&) {
        result.code = ExpressionError::NoMemory;
    }
    if (result.code != 0) {
        showFailure(result);
        return;
    }
    // The train takes over the transform. If there is no device, or it refuses to play, the train
    // is dropped at once.
    previewTrain_ = std::make_unique<EvaluationTrain>(std::move(evaluation));
    if (!host_.preview || !host_.preview->play(*previewTrain_))
        previewTrain_.reset();
}

void EvaluatorDialog::loadPresets(const QString& select)
{
    ui->Presets->clear();
    SettingsKey key(store_, presetsKey);
    // Top-level items are groups and their children are presets. A child whose "group\name" path
    // equals select becomes current, and its group is expanded.
    for (const std::string& group : key.keyNames()) {
        auto* groupItem = new QTreeWidgetItem(ui->Presets, {QString::fromStdString(group)});
        SettingsKey groupKey(store_, std::string(presetsKey) + "\\" + group);
        for (const std::string& name : groupKey.keyNames()) {
            auto* item = new QTreeWidgetItem(groupItem, {QString::fromStdString(name)});
            if (QString::fromStdString(group + "\\" + name) == select) {
                ui->Presets->setCurrentItem(item);
                groupItem->setExpanded(true);
            }
        }
    }
}

void EvaluatorDialog::loadPreset(QTreeWidgetItem* item)
{
    // Clicking a group item loads nothing.
    if (!item || !item->parent())
        return;
    SettingsKey key(store_, std::string(presetsKey) + "\\" + item->parent()->text(0).toStdString() + "\\"
                    + item->text(0).toStdString());
    ui->Expression->setText(QString::fromStdString(key.readText("Equation", "")));
    const std::pair<QLineEdit*, const char*> fields[]
        = {{ui->N, "n"}, {ui->T, "t"}, {ui->X, "x"}, {ui->Y, "y"}, {ui->F, "f"}};
    // A value missing from the preset leaves that field as it was, while the formula is always
    // replaced, even with empty text.
    for (auto [field, name] : fields)
        if (key.valueExists(name))
            field->setText(exactNumberText(key.readReal(name, 0)));
}

void EvaluatorDialog::addPreset(const QString& group, const QString& name)
{
    SettingsKey root(store_, presetsKey);
    std::string groupName = group.toStdString();
    std::string presetPath = groupName + "\\" + name.toStdString();
    auto ask = [this](const QString& question) {
        // With no dialogs to ask through, every question counts as yes.
        return !host_.dialogs
            || host_.dialogs->message(UserDialogs::Question, question, Oap::AnswerYes | Oap::AnswerNo, Oap::AnswerNo)
            == Oap::AnswerYes;
    };
    // Asking about a new group comes before asking about overwriting. Refusing either one writes
    // nothing, and the fields are read only after both answers.
    if (!root.keyExists(groupName) && !ask(QStringLiteral("Создать группу?")))
        return;
    if (root.keyExists(presetPath) && !ask(QStringLiteral("Overwrite this preset?")))
        return;
    Values values;
    if (!readValues(values))
        return;
    SettingsKey key(store_, std::string(presetsKey) + "\\" + presetPath);
    key.writeText("Equation", ui->Expression->text().toStdString());
    key.writeReal("n", values.n);
    key.writeReal("t", values.t);
    key.writeReal("x", values.x);
    key.writeReal("y", values.y);
    key.writeReal("f", values.f);
    // Reloading selects the preset just written, so the user sees where it went.
    loadPresets(QString::fromStdString(presetPath));
}

void EvaluatorDialog::removePreset()
{
    QTreeWidgetItem* item = ui->Presets->currentItem();
    if (!item)
        return;
    // A selected group deletes the group key with every preset in it; a selected preset deletes
    // only its own key.
    bool group = !item->parent();
    QString question = group ? QStringLiteral("Удалить всю группу?") : QStringLiteral("Удалить заготовку?");
    // Without dialogs the deletion happens without being confirmed.
    if (host_.dialogs
        && host_.dialogs->message(UserDialogs::Question, question, Oap::AnswerYes | Oap::AnswerNo, Oap::AnswerNo)
            != Oap::AnswerYes)
        return;
    std::string path = std::string(presetsKey) + "\\"
        + (group ? item->text(0).toStdString() : item->parent()->text(0).toStdString() + "\\" + item->text(0).toStdString());
    SettingsKey key(store_, path);
    key.deleteKey();
    loadPresets();
}
