/*
 * Runs one BatchJob on a worker thread and mirrors its progress in the report window. The job's
 * report, step and started callbacks fire on that thread. Each copies its strings and posts a
 * lambda to the window's event queue, so widgets are touched only on the GUI thread. When run
 * returns, the thread posts finish, which joins it and turns Close into OK. Closing earlier only
 * cancels the job and waits for finish.
 */
#include "app/batch_progress_dialog.h"

#include "ui_batch_progress.h"

#include <QFileInfo>
#include <QStyle>

QString shortFileName(const QString& name)
{
    // A 40-character name shows as its first 35 characters plus "...".
    return name.size() >= 36 ? name.left(35) + QStringLiteral("...") : name;
}

BatchProgressDialog::BatchProgressDialog(const DocumentContext& documents, BatchRequest request, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::BatchProgressDialog>())
    , job_(std::make_unique<BatchJob>(documents, std::move(request)))
{
    ui->setupUi(this);
    ui->OverallProgress->setRange(0, 1);
    ui->OverallProgress->setValue(0);
    // A 0 to 0 range makes the bar a busy indicator until finish gives it a real range.
    ui->Bar->setRange(0, 0);
    // After finish, Close accepts; before it, Close goes through reject, which cancels the run.
    connect(ui->Close, &QPushButton::clicked, this, [this] {
        if (finished_)
            accept();
        else
            reject();
    });
    job_->setReport([this](BatchSeverity severity, const std::string& file, const std::string& line) {
        QMetaObject::invokeMethod(
            this,
            [this, severity, file = QString::fromStdString(file), line = QString::fromStdString(line)] {
                addLine(severity, file, line);
            },
            Qt::QueuedConnection);
    });
    job_->setStep([this](const std::string& text) {
        QMetaObject::invokeMethod(
            this, [this, text = QString::fromStdString(text)] { ui->ProcessLabel->setText(text); },
            Qt::QueuedConnection);
    });
    job_->setStarted([this](int number, int count, const std::string& file) {
        QMetaObject::invokeMethod(
            this, [this, number, count, file = QString::fromStdString(file)] { started(number, count, file); },
            Qt::QueuedConnection);
    });
}

BatchProgressDialog::~BatchProgressDialog()
{
    // Cancels and joins before job_ is destroyed, so the thread never runs a deleted job.
    job_->cancel();
    if (runner_.joinable())
        runner_.join();
}

void BatchProgressDialog::start()
{
    runner_ = std::thread([this] {
        job_->run();
        // Posting finish is the thread's last action, so finish's join waits at most for this call
        // to return.
        QMetaObject::invokeMethod(
            this, [this] { finish(); }, Qt::QueuedConnection);
    });
}

void BatchProgressDialog::reject()
{
    // Closing the window while the run goes on cancels it; the summary is
    // still shown.
    if (!finished_) {
        // The window stays open with Close disabled until finish re-enables it under the summary.
        job_->cancel();
        ui->Close->setEnabled(false);
        return;
    }
    QDialog::reject();
}

void BatchProgressDialog::started(int number, int count, const QString& file)
{
    ui->FileLabel->setText(shortFileName(QFileInfo(file).fileName()));
    ui->FileCount->setText(QString::number(number) + "/" + QString::number(count));
    // The range is reset with every file because count arrives only with the started callback.
    ui->OverallProgress->setRange(0, count);
    ui->OverallProgress->setValue(number);
    ui->ProcessLabel->setText(QStringLiteral("Декомпрессия файла"));
}

void BatchProgressDialog::addLine(BatchSeverity severity, const QString& file, const QString& line)
{
    QStyle::StandardPixmap icon = QStyle::SP_MessageBoxInformation;
    if (severity == BatchSeverity::Error) {
        ++errors_;
        icon = QStyle::SP_MessageBoxCritical;
    } else if (severity == BatchSeverity::Warning) {
        ++warnings_;
        icon = QStyle::SP_MessageBoxWarning;
    } else if (severity == BatchSeverity::Summary) {
        icon = QStyle::SP_DialogApplyButton;
    }
    QString text = file.isEmpty() ? line : QFileInfo(file).fileName() + ": " + line;
    auto* item = new QListWidgetItem(style()->standardIcon(icon), text);
    // The severity is kept on the row so it can be read back from the list.
    item->setData(Qt::UserRole, static_cast<int>(severity));
    ui->Messages->addItem(item);
    ui->Messages->scrollToBottom();
}

void BatchProgressDialog::finish()
{
    if (runner_.joinable())
        runner_.join();
    finished_ = true;
    ui->Bar->setRange(0, 1);
    ui->Bar->setValue(1);
    ui->Close->setText(QStringLiteral("OK"));
    ui->Close->setEnabled(true);
}
