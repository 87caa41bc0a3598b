#include "app/dialogs.h"

#include "app/user_dialogs.h"
#include "document/audio_editor.h"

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
#include <QDir>
#include <QFileInfo>
#include <QIntValidator>

#include <charconv>
#include <cmath>

namespace {

constexpr int lowestRate = 1000;
constexpr int highestRate = 192000;

int parseRate(const QString& text)
{
    std::string digits = text.trimmed().toStdString();
    int value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size())
        return 0;
    return value >= lowestRate && value <= highestRate ? value : 0;
}

} // namespace

TNewSoundForm::TNewSoundForm(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TNewSoundForm>())
{
    ui->setupUi(this);
    ui->Rate->setCurrentText(QStringLiteral("44100"));
}
TNewSoundForm::~TNewSoundForm() = default;
int TNewSoundForm::channels() const
{
    return ui->Mono->isChecked() ? 1 : 2;
}
int TNewSoundForm::rate() const
{
    return parseRate(ui->Rate->currentText());
}
double TNewSoundForm::seconds() const
{
    return ui->Length->value();
}

TStorageForm::TStorageForm(UserDialogs& dialogs, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TStorageForm>())
    , dialogs_(dialogs)
{
    ui->setupUi(this);
    for (QRadioButton* button : { ui->UseRAM, ui->UseDisk, ui->UseLast, ui->UseInitial })
        connect(button, &QRadioButton::toggled, this, &TStorageForm::enableFields);
    connect(ui->BrowseTemp, &QPushButton::clicked, this, [this] {
        QString folder = dialogs_.folderName(ui->TempFolder->text());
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
TStorageForm::~TStorageForm() = default;

void TStorageForm::enableFields()
{
    ui->TempFolder->setEnabled(ui->UseDisk->isChecked());
    ui->BrowseTemp->setEnabled(ui->UseDisk->isChecked());
    ui->SoundFolder->setEnabled(ui->UseInitial->isChecked());
    ui->BrowseSound->setEnabled(ui->UseInitial->isChecked());
}

void TStorageForm::load(const Options& o)
{
    ui->UseRAM->setChecked(o.useRam);
    ui->UseDisk->setChecked(!o.useRam);
    ui->TempFolder->setText(QString::fromStdString(o.temporaryFolder));
    ui->UseLast->setChecked(o.useLastFolder);
    ui->UseInitial->setChecked(!o.useLastFolder);
    ui->SoundFolder->setText(QString::fromStdString(o.soundFolder));
    ui->UndoLevels->setValue(o.undoLevels);
    ui->UseCueFile->setChecked(o.useCueFile);
    enableFields();
}

void TStorageForm::store(Options& o) const
{
    o.useRam = ui->UseRAM->isChecked();
    o.temporaryFolder = ui->TempFolder->text().toStdString();
    o.useLastFolder = ui->UseLast->isChecked();
    o.soundFolder = ui->SoundFolder->text().toStdString();
    o.undoLevels = ui->UndoLevels->value();
    o.useCueFile = ui->UseCueFile->isChecked();
}

bool TStorageForm::checkFolder(const QString& path)
{
    if (path.trimmed().isEmpty()) {
        dialogs_.error(QStringLiteral("Please enter a valid folder."));
        return false;
    }
    if (QFileInfo(path).isDir())
        return true;
    int answer = dialogs_.message(UserDialogs::Question, path + QStringLiteral("\nПапка не существует. Создать?"),
        Oap::AnswerYes | Oap::AnswerNo, Oap::AnswerYes);
    if (answer != Oap::AnswerYes)
        return false;
    if (!QDir().mkpath(path)) {
        dialogs_.error(QStringLiteral("Folder could not be created."));
        return false;
    }
    return true;
}

void TStorageForm::accept()
{
    if (ui->UseInitial->isChecked() && !checkFolder(ui->SoundFolder->text()))
        return;
    if (ui->UseDisk->isChecked() && !checkFolder(ui->TempFolder->text()))
        return;
    QDialog::accept();
}

TRateForm::TRateForm(const QString& caption, int rate, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TRateForm>())
{
    ui->setupUi(this);
    setWindowTitle(caption);
    ui->Rate->setCurrentText(QString::number(rate));
}
TRateForm::~TRateForm() = default;
int TRateForm::rate() const
{
    return parseRate(ui->Rate->currentText());
}
void TRateForm::accept()
{
    // Rates move in steps of 100 Hz apart from the listed ones.
    if (rate() == 0)
        return;
    QDialog::accept();
}

namespace {

struct InfoBox {
    int index;
    QLineEdit* Ui::TInfoForm::*box;
};
const InfoBox infoBoxes[] = {
    { 0, &Ui::TInfoForm::Album },
    { 1, &Ui::TInfoForm::Artist },
    { 2, &Ui::TInfoForm::Copyright },
    { 3, &Ui::TInfoForm::Description },
    { 4, &Ui::TInfoForm::Date },
    { 5, &Ui::TInfoForm::Genre },
    { 6, &Ui::TInfoForm::Title },
    { 7, &Ui::TInfoForm::URL },
    { 9, &Ui::TInfoForm::TrackNumber },
    { 10, &Ui::TInfoForm::ISRC },
};

// The process-wide information clipboard of the dialog's Copy and Paste.
OVInfoList& infoClipboard()
{
    static OVInfoList list;
    return list;
}
bool infoClipboardFilled = false;

} // namespace

TInfoForm::TInfoForm(AudioEditor& document, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TInfoForm>())
    , document_(document)
{
    ui->setupUi(this);
    ui->FormatText->setTextFormat(Qt::PlainText);
    ui->FormatText->setText(document.format ? QString::fromUtf8(document.format->Description()) : QString());
    for (const InfoBox& item : infoBoxes) {
        const char* text = document.info.Get(item.index);
        (ui.get()->*item.box)->setText(text ? QString::fromUtf8(text) : QString());
    }
    ui->PasteInfo->setEnabled(infoClipboardFilled);
    connect(ui->CopyInfo, &QPushButton::clicked, this, [this] {
        for (const InfoBox& item : infoBoxes)
            infoClipboard().Set(item.index, (ui.get()->*item.box)->text().toUtf8().constData());
        infoClipboardFilled = true;
        ui->PasteInfo->setEnabled(true);
    });
    connect(ui->PasteInfo, &QPushButton::clicked, this, [this] {
        for (const InfoBox& item : infoBoxes) {
            const char* text = infoClipboard().Get(item.index);
            (ui.get()->*item.box)->setText(text ? QString::fromUtf8(text) : QString());
        }
    });
}
TInfoForm::~TInfoForm() = default;

void TInfoForm::accept()
{
    for (const InfoBox& item : infoBoxes) {
        QByteArray text = (ui.get()->*item.box)->text().toUtf8();
        const char* old = document_.info.Get(item.index);
        if (text == QByteArray(old ? old : ""))
            continue;
        document_.info.Set(item.index, text.isEmpty() ? nullptr : text.constData());
        document_.modified = true;
    }
    QDialog::accept();
}

TInsertSilenceForm::TInsertSilenceForm(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TInsertSilenceForm>())
{
    ui->setupUi(this);
}
TInsertSilenceForm::~TInsertSilenceForm() = default;

TMixForm::TMixForm(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TMixForm>())
{
    ui->setupUi(this);
}
TMixForm::~TMixForm() = default;
float TMixForm::gain() const
{
    double decibels = ui->Volume->value();
    return decibels <= -200.0 ? 0.0f : static_cast<float>(std::pow(10.0, decibels * 0.05));
}

TCrossfadeForm::TCrossfadeForm(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TCrossfadeForm>())
{
    ui->setupUi(this);
}
TCrossfadeForm::~TCrossfadeForm() = default;

TSetMarkerForm::TSetMarkerForm(double start, double finish, double length, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TSetMarkerForm>())
{
    ui->setupUi(this);
    ui->Start->setMaximum(length);
    ui->Finish->setMaximum(length);
    ui->Start->setValue(start);
    ui->Finish->setValue(finish);
}
TSetMarkerForm::~TSetMarkerForm() = default;

TSpecifyViewForm::TSpecifyViewForm(double start, double finish, double length, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TSpecifyViewForm>())
{
    ui->setupUi(this);
    ui->Start->setMaximum(length);
    ui->Finish->setMaximum(length);
    ui->Start->setValue(start);
    ui->Finish->setValue(finish);
}
TSpecifyViewForm::~TSpecifyViewForm() = default;

namespace {
QCheckBox* Ui::TStartupOptionsForm::*const startupBoxes[startupOptionCount] = {
    &Ui::TStartupOptionsForm::DisableEffect,
    &Ui::TStartupOptionsForm::DisableFile,
    &Ui::TStartupOptionsForm::DisableVisual,
    &Ui::TStartupOptionsForm::DisableOpenGL,
    &Ui::TStartupOptionsForm::DisableACM,
    &Ui::TStartupOptionsForm::FixFPU,
    &Ui::TStartupOptionsForm::DisableCueInfoMsg,
    &Ui::TStartupOptionsForm::DisableWaveformThread,
    &Ui::TStartupOptionsForm::PlayWhileRecord,
};
} // namespace

TStartupOptionsForm::TStartupOptionsForm(int bits, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TStartupOptionsForm>())
{
    ui->setupUi(this);
    for (int i = 0; i < startupOptionCount; ++i)
        (ui.get()->*startupBoxes[i])->setChecked(bits & (1 << i));
}
TStartupOptionsForm::~TStartupOptionsForm() = default;
int TStartupOptionsForm::bits() const
{
    int bits = 0;
    for (int i = 0; i < startupOptionCount; ++i)
        if ((ui.get()->*startupBoxes[i])->isChecked())
            bits |= 1 << i;
    return bits;
}
