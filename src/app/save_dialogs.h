#pragma once

#include "app/options.h"
#include "audiofile/audio_module.h"

#include <QDialog>
#include <QStringList>
#include <memory>

class DocumentContext;

class AssociationsPage;
class SaveFormatList;
struct TypeTable;

namespace Ui {
class FileFormatsDialog;
} // namespace Ui

// The attributes a type offers, as its format box lists them.
QStringList textsOf(const TypeTable& table);

// The file-format options: the type and attributes new sounds are saved
// with, and whether they are.
class FileFormatsDialog : public QDialog {
    Q_OBJECT
public:
    // modules: the file types the associations may name; none means the
    // built-in ones.
    // The associations are kept among the file types and in the store of
    // documents, which outlives the dialog.
    FileFormatsDialog(const DocumentContext& documents, SaveFormatList& formats, QWidget* parent = nullptr);
    ~FileFormatsDialog() override;
    void load(const Options& options);
    void store(Options& options) const;
    std::unique_ptr<Ui::FileFormatsDialog> ui;
    AssociationsPage* associations;

private:
    void typeChange();
    SaveFormatList& formats_;
};
