/*
 * Implements the editor's small modal dialogs over their Designer forms: each reads or writes its
 * form's widgets and, where needed, refuses OK until the input passes a check. Sample rates typed
 * into combo boxes go through parseRate, which turns anything that is not a whole number in range
 * into 0. Tables of pointers to form members let the information and startup dialogs loop over
 * their boxes in a fixed order instead of naming each one. StorageDialog's folder fields are
 * enabled only for the radio choices that use them, and only enabled fields are checked on OK.
 */
#include "app/dialogs.h"

#include "app/user_dialogs.h"
#include "controls/messages.h"
#include "document/sound_document.h"

#include "ui_crossfade.h"
#include "ui_information.h"
#include "ui_insert_silence.h"
#include "ui_mix.h"
#include "ui_new_sound.h"
#include "ui_rate.h"
#include "ui_set_marker.h"
#include "ui_specify_view.h"
#include "ui_startup_options.h"
#include "ui_storage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QIntValidator>

#include <charconv>
#include <cmath>

namespace {

constexpr int lowestRate = 1000;
constexpr int highestRate = 192000;

// The whole trimmed text must be digits. "44100" gives 44100, while "44100 Hz", an empty text, an
// overflowing number or "500" (below 1000) all give 0.
int parseRate(const QString& text)
{
    std::string digits = text.trimmed().toStdString();
    int value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars stops at the first non-digit, so the end check is what rejects trailing text.
    if (error != std::errc() || end != digits.data() + digits.size())
        return 0;
    return value >= lowestRate && value <= highestRate ? value : 0;
}

} // namespace

NewSoundDialog::NewSoundDialog(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::NewSoundDialog>())
{
    ui->setupUi(this);
    ui->Rate->setCurrentText(QStringLiteral("44100"));
}
NewSoundDialog::~NewSoundDialog() = default;
int NewSoundDialog::channels() const
{
    // Two channels unless Mono is checked.
    return ui->Mono->isChecked() ? 1 : 2;
}
int NewSoundDialog::rate() const
{
    return parseRate(ui->Rate->currentText());
}
double NewSoundDialog::seconds() const
{
    return ui->Length->value();
}

StorageDialog::StorageDialog(UserDialogs& dialogs, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::StorageDialog>())
    , dialogs_(dialogs)
{
    ui->setupUi(this);
    // Any radio change re-enables the folder fields to match the choice.
    for (QRadioButton* button : { ui->UseRAM, ui->UseDisk, ui->UseLast, ui->UseInitial })
        connect(button, &QRadioButton::toggled, this, &StorageDialog::enableFields);
    connect(ui->BrowseTemp, &QPushButton::clicked, this, [this] {
        QString folder = dialogs_.folderName(ui->TempFolder->text());
        // An empty answer from the folder chooser leaves the field as it was.
        if (!folder.isEmpty())
            ui->TempFolder->setText(folder);
    });
    connect(ui->BrowseSound, &QPushButton::clicked, this, [this] {
        QString folder = dialogs_.folderName(ui->SoundFolder->text());
        if (!folder.isEmpty())
            ui->SoundFolder->setText(folder);
    });
    enableFields();
}
StorageDialog::~StorageDialog() = default;

void StorageDialog::enableFields()
{
    ui->TempFolder->setEnabled(ui->UseDisk->isChecked());
    ui->BrowseTemp->setEnabled(ui->UseDisk->isChecked());
    ui->SoundFolder->setEnabled(ui->UseInitial->isChecked());
    ui->BrowseSound->setEnabled(ui->UseInitial->isChecked());
}

void StorageDialog::load(const Options& o)
{
    // Each option sets both radio buttons of its pair, so the form matches the options whatever
    // the form's defaults are.
    ui->UseRAM->setChecked(o.useRam);
    ui->UseDisk->setChecked(!o.useRam);
    ui->TempFolder->setText(QString::fromStdString(o.temporaryFolder));
    ui->UseLast->setChecked(o.useLastFolder);
    ui->UseInitial->setChecked(!o.useLastFolder);
    ui->SoundFolder->setText(QString::fromStdString(o.soundFolder));
    ui->UndoLevels->setValue(o.undoLevels);
    ui->ClearUndoOnSave->setChecked(o.clearUndoOnSave);
    ui->UseCueFile->setChecked(o.useCueFile);
    // Called again because the loaded choices may enable different fields than before.
    enableFields();
}

void StorageDialog::store(Options& o) const
{
    // Only the first button of each pair is read; the second is taken as its opposite.
    o.useRam = ui->UseRAM->isChecked();
    o.temporaryFolder = ui->TempFolder->text().toStdString();
    o.useLastFolder = ui->UseLast->isChecked();
    o.soundFolder = ui->SoundFolder->text().toStdString();
    o.undoLevels = ui->UndoLevels->value();
    o.clearUndoOnSave = ui->ClearUndoOnSave->isChecked();
    o.useCueFile = ui->UseCueFile->isChecked();
}

bool StorageDialog::checkFolder(const QString& path)
{
    // Blank or whitespace-only paths are refused before the disk is looked at.
    if (path.trimmed().isEmpty()) {
        dialogs_.error(QStringLiteral("Please enter a valid folder."));
        return false;
    }
    if (QFileInfo(path).isDir())
        return true;
    // A missing folder is created only on a yes answer; any other answer keeps the dialog open.
    int answer = dialogs_.message(UserDialogs::Question, path + QStringLiteral("\nПапка не существует. Создать?"),
        Oap::AnswerYes | Oap::AnswerNo, Oap::AnswerYes);
    if (answer != Oap::AnswerYes)
        return false;
    // mkpath also creates any missing parent folders.
    if (!QDir().mkpath(path)) {
        dialogs_.error(QStringLiteral("Folder could not be created."));
        return false;
    }
    return true;
}

void StorageDialog::accept()
{
    // The sound folder is checked before the temporary folder, each only when its choice is on;
    // the first refusal returns here with the dialog still open.
    if (ui->UseInitial->isChecked() && !checkFolder(ui->SoundFolder->text()))
        return;
    if (ui->UseDisk->isChecked() && !checkFolder(ui->TempFolder->text()))
        return;
    QDialog::accept();
}

RateDialog::RateDialog(const QString& caption, int rate, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::RateDialog>())
{
    ui->setupUi(this);
    setWindowTitle(caption);
    ui->Rate->setCurrentText(QString::number(rate));
}
RateDialog::~RateDialog() = default;
int RateDialog::rate() const
{
    return parseRate(ui->Rate->currentText());
}
// The refusal is silent: an unparsable or out-of-range rate leaves the dialog open with no
// message.
void RateDialog::accept()
{
    // Rates move in steps of 100 Hz apart from the listed ones.
    if (rate() == 0)
        return;
    QDialog::accept();
}

namespace {

// Ties an item number of the document's information to the line edit that shows it, through a
// pointer to a member of the form.
struct InfoBox {
    int index;
    QLineEdit* Ui::InfoDialog::*box;
};
const InfoBox infoBoxes[] = {
    { 0, &Ui::InfoDialog::Album },
    { 1, &Ui::InfoDialog::Artist },
    { 2, &Ui::InfoDialog::Copyright },
    { 3, &Ui::InfoDialog::Description },
    { 4, &Ui::InfoDialog::Date },
    { 5, &Ui::InfoDialog::Genre },
    { 6, &Ui::InfoDialog::Title },
    { 7, &Ui::InfoDialog::URL },
    { 9, &Ui::InfoDialog::TrackNumber },
    { 10, &Ui::InfoDialog::ISRC },
};

} // namespace

InfoDialog::InfoDialog(SoundDocument& document, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::InfoDialog>())
    , document_(document)
{
    ui->setupUi(this);
    ui->FormatText->setTextFormat(Qt::PlainText);
    ui->FormatText->setText(document.format ? QString::fromUtf8(document.format->Description()) : QString());
    for (const InfoBox& item : infoBoxes) {
        // A missing item shows as an empty box.
        const char* text = document.info.Get(item.index);
        (ui.get()->*item.box)->setText(text ? QString::fromUtf8(text) : QString());
    }
    // The copied information lives in the document's context, not in this dialog, so a later
    // information dialog can paste what this one copied; both lambdas hold a reference to that
    // pointer.
    std::unique_ptr<InfoTable>& copied = document.context().copiedInfo;
    ui->PasteInfo->setEnabled(copied != nullptr);
    connect(ui->CopyInfo, &QPushButton::clicked, this, [this, &copied] {
        // Created on the first copy; later copies overwrite its items in place.
        if (!copied)
            copied = std::make_unique<InfoTable>();
        for (const InfoBox& item : infoBoxes)
            copied->Set(item.index, (ui.get()->*item.box)->text().toUtf8().constData());
        ui->PasteInfo->setEnabled(true);
    });
    connect(ui->PasteInfo, &QPushButton::clicked, this, [this, &copied] {
        // Paste is enabled only once something was copied, but the check still guards a click.
        if (!copied)
            return;
        for (const InfoBox& item : infoBoxes) {
            const char* text = copied->Get(item.index);
            (ui.get()->*item.box)->setText(text ? QString::fromUtf8(text) : QString());
        }
    });
}
InfoDialog::~InfoDialog() = default;

void InfoDialog::accept()
{
    for (const InfoBox& item : infoBoxes) {
        QByteArray text = (ui.get()->*item.box)->text().toUtf8();
        const char* old = document_.info.Get(item.index);
        // A missing old item compares as empty text, so a box left empty is not a change.
        if (text == QByteArray(old ? old : ""))
            continue;
        // An emptied box clears the item instead of storing an empty string, and only a real
        // change marks the document modified.
        document_.info.Set(item.index, text.isEmpty() ? nullptr : text.constData());
        document_.modified = true;
    }
    QDialog::accept();
}

InsertSilenceDialog::InsertSilenceDialog(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::InsertSilenceDialog>())
{
    ui->setupUi(this);
}
InsertSilenceDialog::~InsertSilenceDialog() = default;

MixDialog::MixDialog(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::MixDialog>())
{
    ui->setupUi(this);
}
MixDialog::~MixDialog() = default;
float MixDialog::gain() const
{
    double decibels = ui->Volume->value();
    // Decibels become linear amplitude as 10^(dB/20): 0 dB gives 1, -6 dB about 0.501, +6 dB about
    // 1.995; -200 dB or below gives exactly 0.
    return decibels <= -200.0 ? 0.0f : static_cast<float>(std::pow(10.0, decibels * 0.05));
}

CrossfadeDialog::CrossfadeDialog(double clipboardSeconds, double selectionSeconds, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::CrossfadeDialog>())
    , clipboardSeconds_(clipboardSeconds)
    , selectionSeconds_(selectionSeconds)
{
    ui->setupUi(this);
    // Each item carries its curve number: the list's order is the reader's.
    for (QComboBox* box : { ui->FadeOutCurve, ui->FadeInCurve }) {
        box->addItem(QStringLiteral("Линейное"), 1);
        box->addItem(QStringLiteral("Логарифмическое"), 2);
        box->addItem(QStringLiteral("Нет"), 0);
        box->setCurrentIndex(0);
    }
}
CrossfadeDialog::~CrossfadeDialog() = default;

double CrossfadeDialog::duration() const
{
    return ui->Duration->value();
}
int CrossfadeDialog::fadeOutCurve() const
{
    return ui->FadeOutCurve->currentData().toInt();
}
int CrossfadeDialog::fadeInCurve() const
{
    return ui->FadeInCurve->currentData().toInt();
}
bool CrossfadeDialog::atEnd() const
{
    return ui->AtEnd->isChecked();
}

void CrossfadeDialog::done(int result)
{
    if (result == Accepted) {
        // The clipboard's length is checked before the selection's, so when both are too short
        // only the clipboard message shows. Example: a 2 s crossfade with a 1.5 s clipboard is
        // refused.
        const char* refusal = duration() > clipboardSeconds_
            ? "The clipboard sound is too short for this length of crossfade."
            : duration() > selectionSeconds_ ? "The file's selection is too short for this length of crossfade."
                                             : nullptr;
        if (refusal) {
            // Returning without QDialog::done keeps the dialog open for a shorter length; a
            // rejection is never checked.
            messageBoxesFor(this).warning(this, QString::fromUtf8(refusal));
            return;
        }
    }
    QDialog::done(result);
}

SetMarkerDialog::SetMarkerDialog(double start, double finish, double length, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::SetMarkerDialog>())
{
    ui->setupUi(this);
    // Maxima are set first because a spin box clamps a value to its range; setting the value
    // before the maximum could cut it down.
    ui->Start->setMaximum(length);
    ui->Finish->setMaximum(length);
    ui->Start->setValue(start);
    ui->Finish->setValue(finish);
}
SetMarkerDialog::~SetMarkerDialog() = default;

SpecifyViewDialog::SpecifyViewDialog(double start, double finish, double length, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::SpecifyViewDialog>())
{
    ui->setupUi(this);
    // Same order as the marker dialog, for the same clamping reason.
    ui->Start->setMaximum(length);
    ui->Finish->setMaximum(length);
    ui->Start->setValue(start);
    ui->Finish->setValue(finish);
}
SpecifyViewDialog::~SpecifyViewDialog() = default;

namespace {
// Box i stands for bit i of the startup options, so this order fixes the meaning of each bit.
QCheckBox* Ui::StartupOptionsDialog::*const startupBoxes[startupOptionCount] = {
    &Ui::StartupOptionsDialog::DisableEffect,
    &Ui::StartupOptionsDialog::DisableFile,
    &Ui::StartupOptionsDialog::DisableVisual,
    &Ui::StartupOptionsDialog::DisableOpenGL,
    &Ui::StartupOptionsDialog::DisableACM,
    &Ui::StartupOptionsDialog::FixFPU,
    &Ui::StartupOptionsDialog::DisableCueInfoMsg,
    &Ui::StartupOptionsDialog::DisableWaveformThread,
    &Ui::StartupOptionsDialog::PlayWhileRecord,
};
} // namespace

StartupOptionsDialog::StartupOptionsDialog(int bits, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::StartupOptionsDialog>())
{
    ui->setupUi(this);
    for (int i = 0; i < startupOptionCount; ++i)
        (ui.get()->*startupBoxes[i])->setChecked(bits & (1 << i));
}
StartupOptionsDialog::~StartupOptionsDialog() = default;
int StartupOptionsDialog::bits() const
{
    int bits = 0;
    for (int i = 0; i < startupOptionCount; ++i)
        if ((ui.get()->*startupBoxes[i])->isChecked())
            bits |= 1 << i;
    // The reverse of the constructor: with the first and third boxes checked the result is 5.
    return bits;
}
