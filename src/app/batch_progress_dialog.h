#pragma once

#include "tools/batch_job.h"

#include <QDialog>

#include <memory>
#include <thread>

class DocumentContext;

namespace Ui {
class BatchProgressDialog;
}

// The report window of a batch run: the current file, the files started,
// the report lines with their severity, and Cancel, which becomes OK under
// the summary. The run goes on a thread of its own so the window stays
// responsive; its lines arrive through the window's event queue.
class BatchProgressDialog : public QDialog {
    Q_OBJECT
public:
    BatchProgressDialog(const DocumentContext& documents, BatchRequest request, QWidget* parent = nullptr);
    ~BatchProgressDialog() override;

    // Starts the run; the window stays until OK after the summary.
    void start();
    bool finished() const { return finished_; }
    int errors() const { return errors_; }
    int warnings() const { return warnings_; }
    BatchJob& job() { return *job_; }

    std::unique_ptr<Ui::BatchProgressDialog> ui;

protected:
    void reject() override;

private:
    void started(int number, int count, const QString& file);
    void addLine(BatchSeverity severity, const QString& file, const QString& line);
    void finish();

    std::unique_ptr<BatchJob> job_;
    std::thread runner_;
    bool finished_ = false;
    int errors_ = 0;
    int warnings_ = 0;
};

// The file name as the window shows it: its first 35 characters and "..."
// when it has 36 or more.
QString shortFileName(const QString& name);
