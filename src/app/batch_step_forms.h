#pragma once

#include "tools/batch_job.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>

class ConfigStore;
class DocumentContext;

namespace Ui {
class FilePatternDialog;
class AddEffectDialog;
class AddChainDialog;
class AddEditDialog;
}

// A folder and a file pattern to add to the batch's files, optionally with
// every folder below it.
class FilePatternDialog : public QDialog {
    Q_OBJECT
public:
    FilePatternDialog(
        const QString& folder, std::function<QString(const QString&)> chooseFolder, QWidget* parent = nullptr);
    ~FilePatternDialog() override;
    // The entries: folder + "/" + pattern, and one such for every folder
    // below when SubFolder is checked. Empty when the folder is not one.
    QStringList entries() const;
    QString folder() const;

    std::unique_ptr<Ui::FilePatternDialog> ui;
};

// The effects of the modules to pick from, each pick appending a step with
// the chosen preset at once.
class AddEffectDialog : public QDialog {
    Q_OBJECT
public:
    // Effects and their presets come from the modules and store of
    // documents, which outlives the dialog.
    AddEffectDialog(const DocumentContext& documents, std::function<void(const BatchStep&)> add,
        QWidget* parent = nullptr);
    ~AddEffectDialog() override;
    void addCurrent();

    std::unique_ptr<Ui::AddEffectDialog> ui;

private:
    void effectChanged();
    const DocumentContext& documents_;
    std::function<void(const BatchStep&)> add_;
};

// One of the stored chains.
class AddChainDialog : public QDialog {
    Q_OBJECT
public:
    explicit AddChainDialog(ConfigStore& store, QWidget* parent = nullptr);
    ~AddChainDialog() override;
    // The chosen chain's step; none without a choice.
    std::optional<BatchStep> chosen() const;

    std::unique_ptr<Ui::AddChainDialog> ui;
};

// Composes edit steps: each press of Add appends the step the fields give.
class AddEditDialog : public QDialog {
    Q_OBJECT
public:
    AddEditDialog(std::function<void(const BatchStep&)> add, QWidget* parent = nullptr);
    ~AddEditDialog() override;
    // The step the fields describe; none when a number does not read.
    std::optional<BatchStep> current() const;
    void addCurrent();

    std::unique_ptr<Ui::AddEditDialog> ui;

private:
    void kindChanged();
    std::function<void(const BatchStep&)> add_;
};
