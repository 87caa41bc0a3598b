#pragma once

#include "audiofile/audio_module.h"
#include "base/referencer.h"
#include "ostrevan/audio_file.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>

namespace Ui {
class FileMergerDialog;
}
class UserDialogs;

// "Слияние Файлов": the files to join in the order the list shows (dragged
// into place), the rate of the result, and the merge itself.
class MergerDialog : public QDialog {
    Q_OBJECT
public:
    // What the dialog asks of the main window: files to add, the name, type
    // and format of the result (false on cancel), and its help page.
    struct Host {
        UserDialogs* dialogs = nullptr;
        std::function<QStringList()> chooseFiles;
        std::function<bool(QString& path, Referencer<Oap::Format>& format)> chooseTarget;
        std::function<void()> help;
        // The start-up option "FixFPU", for the merge's progress.
        bool clearFloatingPointFlags = false;
        // Where the save records its pending rename: the editor's workspace.
        std::string workspace;
    };
    // Files open and the result saves through the file types of modules,
    // which outlive the dialog.
    MergerDialog(const std::vector<AudioModule>& modules, Host host, QWidget* parent = nullptr);
    ~MergerDialog() override;

    QStringList files() const;
    void addFiles(const QStringList& paths);
    // The rate box's value, or 0 when it is not a rate from 1000 to 192000.
    int rate() const;
    // Runs the merge; the dialog closes with OK when it succeeded.
    void merge();

    std::unique_ptr<Ui::FileMergerDialog> ui;

private:
    void removeFile();
    void refreshButtons();
    const std::vector<AudioModule>& modules_;
    Host host_;
};
