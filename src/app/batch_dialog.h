#pragma once

#include "config/batch_settings.h"
#include "tools/batch_job.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>

class DocumentContext;

namespace Ui {
class BatchDialog;
}
class InfoTable;
class SaveFormatList;
class UserDialogs;

// "Пакетная обработка": the files, the steps, the conversion, the output
// folder and the information of a batch run, all but the files kept in
// the settings; Begin stores them and runs the batch with its report.
class BatchDialog : public QDialog {
    Q_OBJECT
public:
    // What the dialog asks of the main window. Tests replace the pickers
    // and the run to play the user.
    struct Host {
        UserDialogs* dialogs = nullptr;
        std::function<QStringList()> chooseFiles;
        std::function<QString(const QString& folder)> chooseFolder;
        std::function<void(InfoTable& info)> editInfo;
        std::function<void()> help;
        // Runs the request with its report window; the default shows
        // BatchProgressDialog modally.
        std::function<void(BatchRequest request)> run;
        int storageKind = TempFileKind; // the editor's storage option
    };
    // Files open, save and take effects through the modules of documents,
    // whose store keeps the dialog's settings; it outlives the dialog.
    BatchDialog(const DocumentContext& documents, Host host, QWidget* parent = nullptr);
    ~BatchDialog() override;

    void addFiles(const QStringList& entries);
    QStringList files() const;
    void addStep(const BatchStep& step);
    std::vector<BatchStep> steps() const;
    BatchSettings settings() const;

    // The add-folder, add-effect, add-chain and add-edit forms; public so
    // that tests can open them without a display loop.
    void addFolder();
    void addEffect();
    void addChain();
    void addEdit();
    // Stores the settings and steps, checks them and runs the batch; false
    // when something stopped the start.
    bool begin();

    std::unique_ptr<Ui::BatchDialog> ui;

private:
    void showSettings(const BatchSettings& settings);
    void typeChanged();
    void refreshButtons();

    const DocumentContext& documents_;
    Host host_;
    std::unique_ptr<SaveFormatList> formats_;
    std::vector<BatchStep> stepData_; // by the id stored in each row
    std::unique_ptr<InfoTable> info_;
};

// The step list's row texts for a step: caption and parameters.
QStringList batchStepTexts(const BatchStep& step);
