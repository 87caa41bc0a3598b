/*
 * Collects an ordered list of audio files and a target rate, then joins them into one file through
 * mergeFiles. The Host callbacks supply the files to add, the target path and format, help, and
 * message boxes; any callback left empty is skipped. After every change to the list,
 * refreshButtons recomputes which buttons are enabled. merge checks the rate first, then asks for
 * the target, builds a MergeRequest and runs the merge with the dialog disabled. It accepts the
 * dialog on result code 0 and otherwise stays open and shows the message.
 */
#include "app/merger_dialog.h"

#include "app/number_boxes.h"
#include "app/progress_dialog.h"
#include "app/user_dialogs.h"
#include "audiofile/audio_register.h"
#include "tools/file_merger.h"

#include "ui_file_merger.h"

namespace {

// The Rate box's choices; rate() parses the box's text rather than its index, so any text from
// 1000 to 192000 passes.
constexpr int rates[] = {5500, 6000, 7333, 8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 192000};

} // namespace

MergerDialog::MergerDialog(const std::vector<AudioModule>& modules, Host host, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::FileMergerDialog>()), modules_(modules), host_(std::move(host))
{
    ui->setupUi(this);
    for (int rate : rates)
        ui->Rate->addItem(QString::number(rate));
    // 44100 is one of the listed items, so this selects it.
    ui->Rate->setCurrentText(QStringLiteral("44100"));
    connect(ui->AddFiles, &QPushButton::clicked, this, [this] {
        // Whatever list the host returns, even an empty one, is appended at the end.
        if (host_.chooseFiles)
            addFiles(host_.chooseFiles());
    });
    connect(ui->RemoveFile, &QPushButton::clicked, this, &MergerDialog::removeFile);
    connect(ui->RemoveAllFiles, &QPushButton::clicked, this, [this] {
        // Clearing the list and then refreshing disables Merge and both remove buttons.
        ui->FileList->clear();
        refreshButtons();
    });
    connect(ui->ButtonMerge, &QPushButton::clicked, this, &MergerDialog::merge);
    connect(ui->Help, &QPushButton::clicked, this, [this] {
        if (host_.help)
            host_.help();
    });
    connect(ui->FileList, &QListWidget::currentRowChanged, this, &MergerDialog::refreshButtons);
    // Dragging a row reorders the list without always changing the current row, so a move also
    // refreshes the buttons.
    connect(ui->FileList->model(), &QAbstractItemModel::rowsMoved, this, &MergerDialog::refreshButtons);
    refreshButtons();
}

MergerDialog::~MergerDialog() = default;

QStringList MergerDialog::files() const
{
    QStringList paths;
    // The list's top-to-bottom order is the order the inputs are merged in.
    for (int row = 0; row < ui->FileList->count(); ++row)
        paths << ui->FileList->item(row)->text();
    return paths;
}

void MergerDialog::addFiles(const QStringList& paths)
{
    ui->FileList->addItems(paths);
    refreshButtons();
}

int MergerDialog::rate() const
{
    // A rate typed with a fraction is truncated.
    std::optional<double> rate = numberIn(ui->Rate->currentText(), 1000, 192000);
    // For example, "44100.7" gives 44100, and "500" fails the range check and gives 0.
    return rate ? static_cast<int>(*rate) : 0;
}

void MergerDialog::removeFile()
{
    int row = ui->FileList->currentRow();
    if (row < 0)
        return;
    // takeItem only detaches the item from the list, so it is deleted here.
    delete ui->FileList->takeItem(row);
    // The selection moves to the row above, or stays on row 0: removing row 2 of 3 selects row 1,
    // and removing row 0 selects the new row 0.
    if (ui->FileList->count() > 0)
        ui->FileList->setCurrentRow(row > 0 ? row - 1 : 0);
    refreshButtons();
}

void MergerDialog::refreshButtons()
{
    ui->RemoveFile->setEnabled(ui->FileList->currentRow() >= 0);
    // Remove All and Merge both need two or more files; a single file can still be removed with
    // RemoveFile.
    ui->RemoveAllFiles->setEnabled(ui->FileList->count() > 1);
    ui->ButtonMerge->setEnabled(ui->FileList->count() > 1);
}

void MergerDialog::merge()
{
    int chosenRate = rate();
    // The rate is checked before the target is asked for, so a bad rate never opens the save
    // choice.
    if (chosenRate == 0) {
        if (host_.dialogs)
            host_.dialogs->error(QStringLiteral("Конечная частота: a rate from 1000 to 192000 Hz."));
        ui->Rate->setFocus();
        return;
    }
    QString path;
    Referencer<Oap::Format> format;
    // A cancelled choice or an empty format ends the merge silently.
    if (!host_.chooseTarget || !host_.chooseTarget(path, format) || !format)
        return;
    MergeRequest request;
    request.destination = path.toStdString();
    for (const QString& file : files())
        request.inputs.push_back(file.toStdString());
    request.format = format.get();
    request.rate = chosenRate;
    request.workspace = host_.workspace;
    // The progress object lives only for this call, and request.progress points at it while
    // mergeFiles runs.
    WindowProgress progress(this);
    progress.setClearFloatingPointFlags(host_.clearFloatingPointFlags);
    request.progress = &progress;
    // The dialog stays disabled while mergeFiles runs, so its list and buttons cannot be used
    // during the merge.
    setEnabled(false);
    MergeResult result = mergeFiles(modules_, request);
    setEnabled(true);
    setFocus();
    if (result.code == 0) {
        // A merge of long files ends long after it began: say it is done.
        if (host_.dialogs)
            host_.dialogs->information(
                QStringLiteral("%1 files merged into\n%2").arg(request.inputs.size()).arg(path));
        accept();
        return;
    }
    // On failure the dialog stays open for another try; a failure with an empty message shows
    // nothing.
    if (!result.message.empty() && host_.dialogs)
        host_.dialogs->error(QString::fromStdString(result.message));
}
