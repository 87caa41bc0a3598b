/*
 * Runs the CD reading dialog: it picks the drive access layer and drive, reads the disc's table of
 * contents into tracks_, looks up and caches titles, previews a stretch, and saves checked tracks
 * or a From–To range to audio files. Host supplies the callbacks for fetching, choosing, messages,
 * playback and opening files, and the constructor fills in its own windows for fetch, choose and
 * chooseTrackSave when those are absent. identifier_ is non-zero only while a table of contents is
 * loaded, and each action checks it first. chooseLayer and deviceChanged stop any preview and
 * clear the disc before reloading, so tracks_, the track list and the range combos stay in step.
 */
#include "app/cd_reader_dialog.h"

#include "app/user_dialogs.h"
#include "audiofile/audio_register.h"
#include "audiofile/cue_list.h"
#include "audiofile/save_format.h"
#include "base/errors.h"
#include "cdrom/cd_reader_transform.h"
#include "cdrom/cd_status.h"
#include "cdrom/drive_choice.h"
#include "cdrom/track_saving.h"
#include "cdrom/track_tags.h"
#include "config/settings_key.h"
#include "document/document_context.h"
#include "effects/pages/effect_preview.h"
#include "pipeline/train.h"
#include "storage/storage_context.h"
#include "ui_batch_progress.h"
#include "ui_cd_reader.h"
#include "ui_cd_save_tracks.h"
#include "ui_cd_select.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QPushButton>
#include <QSaveFile>
#include <QStyle>
#include <QTreeWidgetItem>

#include <cmath>

namespace {

// Root of every settings key in this file; the per-drive keys and the save form's key sit below
// it.
constexpr char settingsKey[] = "CD Reader";

QString statusText(int status)
{
    return QString::fromUtf8(CdStatus::text(status));
}

// A drive's own settings key: its name as one key, whatever it holds.
std::string driveKey(const QString& name)
{
    // Backslashes would split the name into subkeys, so they and control characters become '_':
    // "D:\Drive" becomes "D:_Drive" under "\Drives\". An empty or blank name becomes "_".
    std::string key = name.trimmed().toStdString();
    for (char& c : key)
        if (c == '\\' || static_cast<unsigned char>(c) < 0x20)
            c = '_';
    return std::string(settingsKey) + "\\Drives\\" + (key.empty() ? std::string("_") : key);
}

// The save's progress: the report window's bar, and its Cancel.
class ReportProgress final : public Ofx::Progress {
public:
    ReportProgress(QProgressBar& bar, bool& cancelled)
        : bar_(bar)
        , cancelled_(cancelled)
    {
    }
    // Keeps the span in which positions will be reported. An empty or reversed span is widened to
    // one unit, so update never divides by zero.
    void setup(const char*, double start, double end) override
    {
        start_ = start;
        end_ = end > start ? end : start + 1;
    }
    void begin() override { bar_.setRange(0, 1000); }
    bool update(double position) override
    {
        // Maps the position onto 0–1000: with start 10 and end 20, position 15 sets 500.
        // processEvents lets the Close button set the cancel flag mid-save, and returning false
        // passes that cancel back to the saver.
        bar_.setValue(static_cast<int>((position - start_) / (end_ - start_) * 1000));
        QApplication::processEvents();
        return !cancelled_;
    }
    void end() override { }

private:
    QProgressBar& bar_;
    bool& cancelled_;
    double start_ = 0, end_ = 1;
};

// Shows the choices in a modal list with the first row current. Returns the picked row, or -1 when
// cancelled.
int chooseEntry(const std::vector<QString>& choices, QWidget* parent)
{
    QDialog window(parent);
    Ui::CdSelectDialog form;
    form.setupUi(&window);
    for (const QString& choice : choices) {
        auto* item = new QListWidgetItem(choice, form.Entries);
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    }
    form.Entries->setCurrentRow(0);
    QObject::connect(form.Buttons, &QDialogButtonBox::accepted, &window, &QDialog::accept);
    QObject::connect(form.Buttons, &QDialogButtonBox::rejected, &window, &QDialog::reject);
    return window.exec() == QDialog::Accepted ? form.Entries->currentRow() : -1;
}

// Asks where and how to save tracks, prefilled from the last accepted answer. Only writable
// formats from the built-in table are listed, each carrying its table index as item data. On
// accept, it fills choice, stores the answers for next time and returns whether formatFor built a
// format. Cancelling or having no format selected returns false and stores nothing.
bool chooseTrackSaveForm(
    CdTrackSaveChoice& choice, ConfigStore& store, const std::vector<AudioModule>& modules, QWidget* parent)
{
    QDialog window(parent);
    Ui::CdSaveTracksDialog form;
    form.setupUi(&window);
    SettingsKey stored(store, std::string(settingsKey) + "\\CDSaveTracksForm");
    form.Folder->setText(QString::fromStdString(stored.readText("Folder", QDir::homePath().toStdString())));
    // Clamped to the four options because the index also selects a character from "-_ ~" below.
    form.ReplacementCharacter->setCurrentIndex(std::clamp(stored.readInteger("ReplacementCharacter", 0), 0, 3));
    form.Overwrite->setChecked(stored.readBool("Overwrite", false));
    const Oap::Interface& table = builtinInterface();
    for (int i = 0; i < table.typeCount; ++i)
        if (table.types[i].flags & Oap::CanWrite)
            form.Format->addItem(QString::fromUtf8(table.types[i].name), i);
    form.Format->setCurrentText(QString::fromStdString(stored.readText("Format", "Wave")));
    QObject::connect(form.Browse, &QPushButton::clicked, &window, [&] {
        QString folder = QFileDialog::getExistingDirectory(&window, QString(), form.Folder->text());
        if (!folder.isEmpty())
            form.Folder->setText(folder);
    });
    QObject::connect(form.Buttons, &QDialogButtonBox::accepted, &window, &QDialog::accept);
    QObject::connect(form.Buttons, &QDialogButtonBox::rejected, &window, &QDialog::reject);
    if (window.exec() != QDialog::Accepted || form.Format->currentIndex() < 0)
        return false;
    const Oap::TypeEntry& type = table.types[form.Format->currentData().toInt()];
    choice.folder = form.Folder->text();
    // Index 0 to 3 picks '-', '_', ' ' or '~', in that order.
    choice.replacement = "-_ ~"[form.ReplacementCharacter->currentIndex()];
    choice.overwrite = form.Overwrite->isChecked();
    choice.format = formatFor(modules, type.name, 2, 44100, nullptr);
    choice.extension = firstExtension(type);
    stored.writeText("Folder", choice.folder.toStdString());
    stored.writeInteger("ReplacementCharacter", form.ReplacementCharacter->currentIndex());
    stored.writeBool("Overwrite", choice.overwrite);
    stored.writeText("Format", type.name);
    return static_cast<bool>(choice.format);
}

} // namespace

// Rounds to whole milliseconds first. 125.4567 s gives 125457 ms and the text "2:05.457". Minutes
// are never folded into hours, so 3600 s gives "60:00.000".
QString discTimeText(double seconds)
{
    auto milliseconds = static_cast<long long>(std::llround(seconds * 1000));
    return QStringLiteral("%1:%2.%3")
        .arg(milliseconds / 60000)
        .arg(milliseconds / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(milliseconds % 1000, 3, 10, QLatin1Char('0'));
}

CdReaderDialog::CdReaderDialog(const DocumentContext& documents, Host host, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::CdReaderDialog>())
    , documents_(documents)
    , host_(std::move(host))
{
    ui->setupUi(this);
    // Titles take the room left; the times keep their headers whole.
    QHeaderView* header = ui->TrackList->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    // Without host callbacks, fetching, choosing among matches and choosing the save form use
    // windows owned by this dialog.
    if (!host_.fetch)
        host_.fetch = [this](const std::string& server, const std::string& request, int status) {
            return fetchWithWindow(server, request, status, this);
        };
    if (!host_.choose)
        host_.choose = [this](const std::vector<QString>& choices) { return chooseEntry(choices, this); };
    if (!host_.chooseTrackSave)
        host_.chooseTrackSave = [this](CdTrackSaveChoice& choice) {
            return chooseTrackSaveForm(choice, documents_.settings(), documents_.audioModules(), this);
        };
    SettingsKey stored(documents_.settings(), settingsKey);
    ui->Url->setText(QString::fromStdString(stored.readText("Url", Cddb::defaultServer)));
    ui->AutoTitle->setChecked(stored.readBool("AutoTitle", false));
    ui->PrefixTrack->setChecked(stored.readBool("PrefixTrack", false));
    ui->OpenFiles->setChecked(stored.readBool("OpenFiles", false));

    // Both layers are opened here only to enable their buttons and report the error. chooseLayer
    // opens the chosen layer again.
    ChosenDrives legacy = openDriveAccess(DriveLayer::Legacy);
    ChosenDrives system = openDriveAccess(DriveLayer::System);
    ui->Aspi->setEnabled(static_cast<bool>(legacy.access));
    ui->Spti->setEnabled(static_cast<bool>(system.access));
    usable_ = legacy.access || system.access;
    // With neither layer available, the constructor returns before any signal is connected, so
    // only the error message is shown.
    if (!usable_) {
        if (host_.dialogs)
            host_.dialogs->message(UserDialogs::Error,
                statusText(CdStatus::NoAccessAtAll) + " (" + QString::number(legacy.status) + ")", Oap::AnswerOk,
                Oap::AnswerOk);
        return;
    }
    (legacy.access && stored.readBool("Aspi", !system.access) ? ui->Aspi : ui->Spti)->setChecked(true);

    connect(ui->Aspi, &QRadioButton::clicked, this, &CdReaderDialog::chooseLayer);
    connect(ui->Spti, &QRadioButton::clicked, this, &CdReaderDialog::chooseLayer);
    connect(ui->Device, &QComboBox::activated, this, &CdReaderDialog::deviceChanged);
    connect(ui->GetTitles, &QPushButton::clicked, this, &CdReaderDialog::getTitles);
    connect(ui->SelectAll, &QPushButton::clicked, this, &CdReaderDialog::selectAll);
    connect(ui->SaveTitles, &QPushButton::clicked, this, &CdReaderDialog::saveTitles);
    connect(ui->SaveTracks, &QPushButton::clicked, this, &CdReaderDialog::saveTracks);
    connect(ui->SaveRange, &QPushButton::clicked, this, &CdReaderDialog::saveRange);
    connect(ui->From, &QComboBox::currentIndexChanged, this, &CdReaderDialog::rangeChanged);
    connect(ui->To, &QComboBox::currentIndexChanged, this, &CdReaderDialog::rangeChanged);
    connect(ui->ButtonCancel, &QPushButton::clicked, this, &CdReaderDialog::reject);
    connect(ui->PreviewFrom, &QPushButton::clicked, this, [this] { preview(false); });
    connect(ui->PreviewTo, &QPushButton::clicked, this, [this] { preview(true); });
    connect(ui->PreviewStop, &QPushButton::clicked, this, &CdReaderDialog::stopPreview);
    // Overlap stays below the sectors read per pass, so reading 12 allows at most 11.
    connect(ui->SectorsRead, &QSpinBox::valueChanged, this,
        [this](int sectors) { ui->SectorsOverlap->setMaximum(sectors - 1); });
    // Only title edits by the user count. Fills set filling_ so their own text changes are
    // ignored. A checkbox toggle also arrives here with the title unchanged and only refreshes the
    // buttons.
    connect(ui->TrackList, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (filling_ || column != 0)
            return;
        size_t index = static_cast<size_t>(ui->TrackList->indexOfTopLevelItem(item));
        if (index < tracks_.size() && tracks_[index].title != item->text(0).toStdString()) {
            tracks_[index].title = item->text(0).toStdString();
            titlesChanged_ = true;
        }
        refreshEnabled();
    });
    for (QLineEdit* field : { ui->Album, ui->Year, ui->Genre })
        connect(field, &QLineEdit::textEdited, this, [this] { titlesChanged_ = true; });
    // Opens the selected layer and, through it, the drive stored as last used.
    chooseLayer();
}

CdReaderDialog::~CdReaderDialog()
{
    stopPreview();
}

void CdReaderDialog::stopPreview()
{
    // The player reads the train on its own thread: it stops before the
    // train goes or the reader changes.
    if (host_.preview && previewTrain_)
        host_.preview->stop();
    previewTrain_.reset();
}

// Plays the From–To stretch. With ending set, it plays only the last five seconds before To, but
// never before the first track: To at 200 s plays 195–200 s, and To at 3 s with the first track at
// 2 s plays 2–3 s.
void CdReaderDialog::preview(bool ending)
{
    stopPreview();
    if (!identifier_ || !host_.preview || ui->From->currentIndex() < 0 || ui->To->currentIndex() < 0)
        return;
    double from = ui->From->currentData().toDouble(), to = ui->To->currentData().toDouble();
    if (ending)
        from = std::max(to - 5.0, tracks_.front().start);
    if (to <= from)
        return;
    // The reader takes the current box values without storing them, unlike prepareReader.
    reader_.setBuffers(ui->SectorsRead->value());
    reader_.setOverlap(ui->SectorsOverlap->value());
    reader_.setSpeed(ui->Speed->value());
    reader_.byteSwap = ui->Swap->isChecked();
    previewTrain_ = std::make_unique<Train>(
        nullptr, makeTransform<CdReaderTransform>(reader_, from, to, CdReadMode::Preview));
    // The train is kept only while the player accepts it; stopPreview relies on previewTrain_ to
    // know whether to stop the player.
    if (!host_.preview->play(*previewTrain_))
        previewTrain_.reset();
}

void CdReaderDialog::showStatus(int status, const QString& before)
{
    // Status 0 means success and shows nothing; otherwise the message is prefixed with before.
    if (host_.dialogs && status != 0)
        host_.dialogs->message(UserDialogs::Error, before + statusText(status), Oap::AnswerOk, Oap::AnswerOk);
}

void CdReaderDialog::clearDisc()
{
    identifier_ = 0;
    tracks_.clear();
    // filling_ is held during the clears so the item and range handlers they trigger ignore them;
    // rangeChanged then just empties Length.
    filling_ = true;
    ui->TrackList->clear();
    ui->From->clear();
    ui->To->clear();
    filling_ = false;
    ui->Album->clear();
    ui->Year->clear();
    ui->Genre->clear();
    titlesChanged_ = false;
    refreshEnabled();
}

// Reopens the layer the radio buttons pick and lists its drives, selecting the one stored as last
// used. A drive whose name cannot be read is listed by its location instead. The Aspi choice is
// stored before the drives are listed.
void CdReaderDialog::chooseLayer()
{
    stopPreview();
    clearDisc();
    ui->Device->clear();
    bool legacy = ui->Aspi->isChecked() && ui->Aspi->isEnabled();
    ChosenDrives chosen = openDriveAccess(legacy ? DriveLayer::Legacy : DriveLayer::System);
    if (!chosen.access) {
        showStatus(chosen.status);
        return;
    }
    SettingsKey stored(documents_.settings(), settingsKey);
    stored.writeBool("Aspi", legacy);
    QString last = QString::fromStdString(stored.readText("Last Drive", ""));
    int count = chosen.access->enumerate();
    // The access is moved into the reader; after this line it is reached only through
    // reader_.drive().
    reader_.setDrive(std::move(chosen.access));
    int selected = 0;
    for (int i = 0; i < count; ++i) {
        std::string name;
        if (int status = reader_.deviceName(i, name)) {
            showStatus(status, statusText(CdStatus::DeviceNameFailed));
            name = reader_.drive()->location(i);
        }
        ui->Device->addItem(QString::fromStdString(name));
        if (QString::fromStdString(name) == last)
            selected = i;
    }
    if (count == 0) {
        showStatus(CdStatus::NoDrives);
        return;
    }
    ui->Device->setCurrentIndex(selected);
    // setCurrentIndex does not emit activated, so the drive is loaded explicitly.
    deviceChanged(selected);
}

// Loads the drive's stored read settings and waits for a disc while the user keeps answering OK.
// It then reads the table of contents and fills the track list and both range combos. Titles come
// from the cache, or from the server when AutoTitle is on.
void CdReaderDialog::deviceChanged(int index)
{
    stopPreview();
    clearDisc();
    if (!reader_.drive() || index < 0)
        return;
    std::string name;
    if (int status = reader_.deviceName(index, name)) {
        showStatus(status);
        return;
    }
    driveName_ = QString::fromStdString(name);
    SettingsKey drive(documents_.settings(), driveKey(driveName_));
    ui->SectorsRead->setValue(drive.readInteger("SectorsRead", 12));
    ui->SectorsOverlap->setValue(drive.readInteger("SectorsOverlap", 3));
    ui->Swap->setChecked(drive.readBool("Swap", false));
    // The default speed is three quarters of the drive's maximum rounded up, but at least 176. A
    // maximum of 1000 gives (3000 + 3) / 4 = 750, and a maximum of 100 gives 176 with the box's
    // limit raised to 176. An unknown maximum uses 5632 for both.
    int maximum = reader_.maximumSpeed();
    int fallback = 5632;
    if (maximum > 0) {
        ui->Speed->setMaximum(std::max(maximum, 176));
        fallback = maximum >= 176 ? (3 * maximum + 3) / 4 : 176;
    } else {
        ui->Speed->setMaximum(5632);
    }
    ui->Speed->setValue(drive.readInteger("Speed", fallback));

    int status = reader_.testReady();
    // The question is asked only while the dialog is visible. During construction it is not
    // visible yet, so a missing disc is left unreported.
    while (status == CdStatus::NoDisc && isVisible() && host_.dialogs
        && host_.dialogs->message(
               UserDialogs::Question, statusText(CdStatus::NoDisc), Oap::AnswerOk | Oap::AnswerCancel, Oap::AnswerOk)
            == Oap::AnswerOk)
        status = reader_.testReady();
    if (status) {
        if (status != CdStatus::NoDisc || isVisible())
            showStatus(status);
        return;
    }
    // On failure, tracks_ and identifier_ are reset so a partial table is never used.
    if (int failed = reader_.readToc(tracks_, identifier_)) {
        showStatus(failed, statusText(CdStatus::TocFailed));
        tracks_.clear();
        identifier_ = 0;
        return;
    }
    // The last entry is taken as the lead-out, so count is the number of real tracks. When there
    // are at least two and the last real one is data, the reader is given the starts of the last
    // two real tracks.
    size_t count = tracks_.size() - 1;
    if (count >= 2 && tracks_[count - 1].isData())
        reader_.firstSessionEnd(tracks_[count - 2].start, tracks_[count - 1].start);

    filling_ = true;
    // Every entry, the lead-out included, goes into From and To with its start in seconds as item
    // data. Only real tracks get a row, so row i always matches tracks_[i].
    for (size_t i = 0; i < tracks_.size(); ++i) {
        const DiscTrack& track = tracks_[i];
        QString time = discTimeText(track.start);
        QString entry = track.isLeadOut() ? time : time + " (" + QString::fromStdString(track.title) + ")";
        ui->From->addItem(entry, track.start);
        ui->To->addItem(entry, track.start);
        if (track.isLeadOut())
            continue;
        auto* item = new QTreeWidgetItem(ui->TrackList);
        item->setText(0, QString::fromStdString(track.title));
        item->setText(1, time);
        item->setText(2, discTimeText(trackLength(tracks_, i)));
        item->setFlags(item->flags() | Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
    }
    ui->From->setCurrentIndex(0);
    // To defaults to the lead-out, so the initial range spans the whole disc.
    ui->To->setCurrentIndex(ui->To->count() - 1);
    filling_ = false;
    if (ui->TrackList->topLevelItemCount() > 0)
        ui->TrackList->setCurrentItem(ui->TrackList->topLevelItem(0));
    rangeChanged();
    refreshEnabled();
    // The cache is read with the real-track count; a cached entry avoids the network even when
    // AutoTitle is on.
    if (std::optional<Cddb::DiscInfo> cached = readCddbCache(identifier_, count))
        applyInfo(*cached);
    else if (ui->AutoTitle->isChecked())
        getTitles();
}

void CdReaderDialog::applyInfo(const Cddb::DiscInfo& info)
{
    ui->Album->setText(QString::fromStdString(info.album));
    ui->Year->setText(QString::fromStdString(info.year));
    ui->Genre->setText(QString::fromStdString(info.genre));
    filling_ = true;
    // Titles beyond the real tracks are dropped. filling_ keeps the item handler from counting
    // these as user edits, and the flag is then cleared because the titles match their source.
    for (size_t i = 0; i < info.titles.size() && i + 1 < tracks_.size(); ++i) {
        tracks_[i].title = info.titles[i];
        if (QTreeWidgetItem* item = ui->TrackList->topLevelItem(static_cast<int>(i)))
            item->setText(0, QString::fromStdString(info.titles[i]));
    }
    filling_ = false;
    titlesChanged_ = false;
}

void CdReaderDialog::getTitles()
{
    if (!identifier_)
        return;
    CddbLookup lookup;
    std::string server = ui->Url->text().toStdString();
    // The lookup reaches the server typed in Url through host_.fetch. A match replaces album,
    // year, genre and titles; otherwise its message, if any, is shown.
    lookup.fetch = [&](const std::string& request, int status) { return host_.fetch(server, request, status); };
    lookup.choose = host_.choose;
    CddbLookup::Outcome outcome = lookup.run(identifier_, tracks_);
    if (outcome.found)
        applyInfo(outcome.info);
    else if (!outcome.message.isEmpty() && host_.dialogs)
        host_.dialogs->message(UserDialogs::Error, outcome.message, Oap::AnswerOk, Oap::AnswerOk);
}

void CdReaderDialog::selectAll()
{
    // Row i maps to tracks_[i]; data tracks are left unchecked and audio tracks checked.
    for (int i = 0; i < ui->TrackList->topLevelItemCount(); ++i)
        ui->TrackList->topLevelItem(i)->setCheckState(
            0, tracks_[static_cast<size_t>(i)].isData() ? Qt::Unchecked : Qt::Checked);
}

void CdReaderDialog::saveTitles()
{
    // Writes the boxes and titles to the cache under identifier_. titlesChanged_ clears only when
    // the write succeeds, so closing still asks otherwise.
    if (!identifier_)
        return;
    Cddb::DiscInfo info;
    info.album = ui->Album->text().toStdString();
    info.year = ui->Year->text().toStdString();
    info.genre = ui->Genre->text().toStdString();
    for (size_t i = 0; i + 1 < tracks_.size(); ++i)
        info.titles.push_back(tracks_[i].title);
    if (writeCddbCache(identifier_, info))
        titlesChanged_ = false;
}

// Stores this drive as last used, and its read settings under its own key, where deviceChanged
// reads them back.
void CdReaderDialog::storeDriveSettings()
{
    SettingsKey stored(documents_.settings(), settingsKey);
    stored.writeText("Last Drive", driveName_.toStdString());
    SettingsKey drive(documents_.settings(), driveKey(driveName_));
    drive.writeInteger("SectorsRead", ui->SectorsRead->value());
    drive.writeInteger("SectorsOverlap", ui->SectorsOverlap->value());
    drive.writeInteger("Speed", ui->Speed->value());
    drive.writeBool("Swap", ui->Swap->isChecked());
}

// Stops any preview first, since the player reads from reader_. A rejected buffer or overlap count
// shows its status and returns false, and settings are stored only after both were accepted.
bool CdReaderDialog::prepareReader()
{
    stopPreview();
    int status = reader_.setBuffers(ui->SectorsRead->value());
    if (status == 0)
        status = reader_.setOverlap(ui->SectorsOverlap->value());
    if (status) {
        showStatus(status);
        return false;
    }
    reader_.setSpeed(ui->Speed->value());
    // For drives that give their samples big-endian.
    reader_.byteSwap = ui->Swap->isChecked();
    storeDriveSettings();
    return true;
}

// Plans names for the checked tracks, then saves them one by one while a report window shows
// per-track progress, the overall count and one line for each skipped, failed or finished track,
// also kept in report_.
void CdReaderDialog::saveTracks()
{
    std::vector<bool> checked;
    for (int i = 0; i < ui->TrackList->topLevelItemCount(); ++i)
        checked.push_back(ui->TrackList->topLevelItem(i)->checkState(0) == Qt::Checked);
    // prepareReader runs only when a disc is loaded and at least one row is checked.
    if (!identifier_ || std::find(checked.begin(), checked.end(), true) == checked.end() || !prepareReader())
        return;
    CdTrackSaveChoice choice;
    if (!host_.chooseTrackSave(choice) || !choice.format)
        return;
    TrackSaveChoice names;
    // The folder ends with '/' so the plan can append file names directly.
    names.folder = QDir(choice.folder).absolutePath().toStdString() + "/";
    names.extension = choice.extension;
    names.replacement = choice.replacement;
    names.overwrite = choice.overwrite;
    names.prefixNumber = ui->PrefixTrack->isChecked();
    names.exists = [](const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); };
    TrackSavePlan plan = planTrackSave(tracks_, checked, names);

    QDialog window(this);
    Ui::BatchProgressDialog form;
    form.setupUi(&window);
    window.setWindowTitle(QStringLiteral("Сохранение CD треков"));
    bool cancelled = false;
    // Close sets the cancel flag while saving and accepts only after it is relabelled OK at the
    // end. Both the progress and the loop read that flag.
    QObject::connect(form.Close, &QPushButton::clicked, &window, [&] {
        if (form.Close->text() == QStringLiteral("OK"))
            window.accept();
        else
            cancelled = true;
    });
    report_.clear();
    auto line = [&](const QString& text) {
        report_.push_back(text);
        form.Messages->addItem(text);
    };
    for (const std::string& skipped : plan.report)
        line(QString::fromStdString(skipped));
    int total = static_cast<int>(plan.items.size());
    form.OverallProgress->setRange(0, std::max(total, 1));
    window.show();
    ReportProgress progress(*form.Bar, cancelled);
    Cddb::DiscInfo disc;
    disc.album = ui->Album->text().toStdString();
    disc.year = ui->Year->text().toStdString();
    disc.genre = ui->Genre->text().toStdString();
    bool saved = false;
    // item.track indexes tracks_, so a track ends where the next entry starts; the lead-out closes
    // the last track.
    for (int n = 0; n < total && !cancelled; ++n) {
        const TrackSavePlan::Item& item = plan.items[static_cast<size_t>(n)];
        const DiscTrack& track = tracks_[item.track];
        QString name = QFileInfo(QString::fromStdString(item.path)).fileName();
        form.FileLabel->setText(name);
        form.FileCount->setText(QString::number(n + 1) + "/" + QString::number(total));
        form.OverallProgress->setValue(n);
        InfoTable info;
        tagTrack(info, disc, track);
        DiscStretchSave save;
        save.workspace = documents_.storage().workspaceFolder();
        save.path = item.path;
        save.format = choice.format.get();
        save.start = track.start;
        save.end = tracks_[item.track + 1].start;
        save.info = &info;
        save.progress = &progress;
        int code = Oerr::Undefined;
        // An exception from the saver is caught and written as this file's report line.
        try {
            code = saveDiscStretch(documents_.audioModules(), reader_, save);
        } catch (const std::exception&) {
            line("\"" + name + "\": A system exception has occurred.  Processing has been terminated.");
            continue;
        }
        // A cancel reported by the saver stops all remaining tracks without a line.
        if (code == Oerr::Cancelled)
            break;
        if (code) {
            line("\"" + name + "\": " + QString::fromUtf8(Oerr::message(code)));
            continue;
        }
        saved = true;
        line("\"" + name + "\": " + QStringLiteral("Готово."));
        if (ui->OpenFiles->isChecked() && host_.openFile)
            host_.openFile(QString::fromStdString(item.path));
    }
    // Any saved track clears titlesChanged_, so closing does not ask about the titles afterwards.
    if (saved)
        titlesChanged_ = false;
    form.OverallProgress->setValue(total);
    form.Close->setText(QStringLiteral("OK"));
    // The report waits for OK only while this dialog is still visible.
    if (isVisible())
        window.exec();
}

// Saves From–To as one file. It refuses when a data track starts inside the range. Each track
// starting strictly inside becomes a cue named by its two-digit number, placed at its offset from
// From: with From at 100 s, track 3 at 160 s gives cue "03" at 60 s.
void CdReaderDialog::saveRange()
{
    if (!identifier_ || ui->From->currentIndex() < 0 || ui->To->currentIndex() < 0)
        return;
    double from = ui->From->currentData().toDouble(), to = ui->To->currentData().toDouble();
    if (to <= from)
        return;
    for (size_t i = 0; i + 1 < tracks_.size(); ++i)
        if (tracks_[i].isData() && tracks_[i].start >= from && tracks_[i].start < to) {
            showStatus(CdStatus::DataTrackInRange);
            return;
        }
    if (!prepareReader() || !host_.chooseTarget)
        return;
    QString path;
    Referencer<Oap::Format> format;
    if (!host_.chooseTarget(path, format) || !format)
        return;
    CueTable cues;
    std::vector<std::string> names;
    for (size_t i = 0; i + 1 < tracks_.size(); ++i)
        if (tracks_[i].start > from && tracks_[i].start < to) {
            char name[8];
            std::snprintf(name, sizeof name, "%02d", tracks_[i].number);
            Oap::CuePoint cue;
            cue.position = tracks_[i].start - from;
            cue.name = name;
            cues.Add(&cue);
        }
    DiscStretchSave save;
    save.workspace = documents_.storage().workspaceFolder();
    save.path = QFileInfo(path).absoluteFilePath().toStdString();
    save.format = format.get();
    save.start = from;
    save.end = to;
    save.mode = CdReadMode::Range;
    save.cues = &cues;
    // A gap or overlap while reading asks whether to go on, with No as the default; without
    // dialogs it always goes on.
    save.continueAfterGap = [this] {
        return !host_.dialogs
            || host_.dialogs->message(UserDialogs::Question, statusText(CdStatus::GapOrOverlap),
                   Oap::AnswerYes | Oap::AnswerNo, Oap::AnswerNo)
            == Oap::AnswerYes;
    };
    int code = saveDiscStretch(documents_.audioModules(), reader_, save);
    // A cancel shows nothing. Success opens the file when OpenFiles is on.
    if (code && code != Oerr::Cancelled && host_.dialogs)
        host_.dialogs->message(
            UserDialogs::Error, QString::fromUtf8(Oerr::message(code)), Oap::AnswerOk, Oap::AnswerOk);
    else if (code == 0 && ui->OpenFiles->isChecked() && host_.openFile)
        host_.openFile(QString::fromStdString(save.path));
}

void CdReaderDialog::rangeChanged()
{
    // While the combos are being filled, or with no entry in one of them, Length stays empty.
    if (filling_ || ui->From->currentIndex() < 0 || ui->To->currentIndex() < 0) {
        ui->Length->clear();
        return;
    }
    double length = ui->To->currentData().toDouble() - ui->From->currentData().toDouble();
    // Shows To minus From, never negative, and a size of 44100·4 bytes per second: 60 s gives
    // 10584000 bytes, printed as "(10.6MB)".
    ui->Length->setText(discTimeText(std::max(length, 0.0))
        + QString::asprintf(" (%.1fMB)", std::max(length, 0.0) * 44100 * 4 / 1000000));
    refreshEnabled();
}

void CdReaderDialog::refreshEnabled()
{
    // Disc controls follow identifier_; SaveTracks also needs at least one checked row.
    bool disc = identifier_ != 0;
    bool anyChecked = false;
    for (int i = 0; i < ui->TrackList->topLevelItemCount(); ++i)
        anyChecked = anyChecked || ui->TrackList->topLevelItem(i)->checkState(0) == Qt::Checked;
    for (QWidget* widget : std::initializer_list<QWidget*> { ui->TrackList, ui->SelectAll, ui->GetTitles, ui->Album,
             ui->Year, ui->Genre, ui->SaveTitles, ui->From, ui->To, ui->SaveRange })
        widget->setEnabled(disc);
    ui->SaveTracks->setEnabled(disc && anyChecked);
}

void CdReaderDialog::reject()
{
    // Changed titles are offered for saving first, with Yes as the default. Cancel keeps the
    // dialog open, and No closes without saving.
    if (titlesChanged_ && identifier_ && host_.dialogs) {
        int answer = host_.dialogs->message(UserDialogs::Question, statusText(CdStatus::SaveTitlesQuestion),
            Oap::AnswerYes | Oap::AnswerNo | Oap::AnswerCancel, Oap::AnswerYes);
        if (answer == Oap::AnswerCancel)
            return;
        if (answer == Oap::AnswerYes)
            saveTitles();
    }
    stopPreview();
    // The options are stored on every close, so the next dialog starts with them.
    SettingsKey stored(documents_.settings(), settingsKey);
    stored.writeBool("AutoTitle", ui->AutoTitle->isChecked());
    stored.writeBool("PrefixTrack", ui->PrefixTrack->isChecked());
    stored.writeBool("OpenFiles", ui->OpenFiles->isChecked());
    stored.writeText("Url", ui->Url->text().toStdString());
    QDialog::reject();
}
