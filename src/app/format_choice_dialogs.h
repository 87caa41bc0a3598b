#pragma once

#include "app/format_choice.h"

#include <QDialog>
#include <QWidget>

#include <functional>
#include <memory>

class ConfigStore;
class DocumentContext;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

// The choice of a type, its attributes and a rate, with "Изменить..." for a
// custom layout on the type's settings page. Used by the "File Format"
// dialog, the association dialog and, hidden, to read stored choices.
class RawFormatFrame : public QWidget {
    Q_OBJECT
public:
    // The choice is among the file types of documents, stored in its store.
    explicit RawFormatFrame(const DocumentContext& documents, QWidget* parent = nullptr);

    FormatChoice& choice() { return choice_; }
    void saveChoice(std::string_view keyPath);
    bool loadChoice(std::string_view keyPath);
    // The type's settings page in a dialog; true when accepted. Tests
    // replace it to play the user.
    std::function<bool(Oap::AudioFile& object, const QString& title)> showSettings;

    QComboBox* type;
    QComboBox* attributes;
    QComboBox* rate;
    QLabel* rateLabel;
    QPushButton* custom;

signals:
    void changed();

private:
    void typeChange();
    void attributesChange();
    void customClick();
    void showChoice();

    ConfigStore& store_;
    FormatChoice choice_;
    bool showing_ = false;
};

// Shows the help topic of a dialog's key.
using HelpOpener = std::function<void(const char* key)>;

// "Формат файлов": asked when a file's type cannot be told.
class FileFormatDialog : public QDialog {
    Q_OBJECT
public:
    FileFormatDialog(const DocumentContext& documents, const QString& path, QWidget* parent = nullptr);
    RawFormatFrame* frame;
    QDialogButtonBox* buttons;
    HelpOpener help; // asked with "file_format"
};

// Runs the "File Format" dialog for path, loaded with and saved to the last
// choice; the format to open with (the caller releases it), null on Cancel.
Oap::Format* chooseFileFormat(
    const DocumentContext& documents, const QString& path, QWidget* parent, HelpOpener help = {});

// "Формат расширений": an extension and the choice it stands for.
class AssociateFormatDialog : public QDialog {
    Q_OBJECT
public:
    explicit AssociateFormatDialog(const DocumentContext& documents, QWidget* parent = nullptr);
    QLineEdit* extension;
    RawFormatFrame* frame;
    QDialogButtonBox* buttons;
    HelpOpener help; // asked with "filetypes_edit"

private:
    void extensionChange();
};

// The page of associations: one row per stored extension, with adding,
// editing and removing.
class AssociationsPage : public QWidget {
    Q_OBJECT
public:
    explicit AssociationsPage(const DocumentContext& documents, QWidget* parent = nullptr);
    void reload();

    // The association dialog, run modally; tests replace it.
    std::function<bool(AssociateFormatDialog& dialog)> runDialog;
    // "Replace it?" for an extension already listed; tests replace it.
    std::function<bool(const QString& question)> confirm;
    HelpOpener help; // handed to the association dialogs

    QTreeWidget* list;
    QPushButton* add;
    QPushButton* edit;
    QPushButton* remove;

    void addExecute();
    void editExecute();
    void removeExecute();

private:
    void fillRow(int row, const QString& extension, FormatChoice& choice);
    int rowOf(const QString& extension) const;
    void selectionChange();

    const DocumentContext& documents_;
};

// A file type's settings page, the same until it is released: the raw and
// MPEG types get theirs from the forms here, a plug-in's type makes its own.
// None for a type without settings.
Obase::Page* typeSettingsPage(Oap::AudioFile& object);
// The type's settings page in a dialog of its own, titled title; the page
// takes its values on OK. False when cancelled or the type has no page.
bool showTypeSettings(Oap::AudioFile& object, const QString& title, QWidget* parent);
// Stores the object's settings as its type's "Default" preset, which the
// save dialog's "Custom" entry reads.
void storeTypeDefault(ConfigStore& store, Oap::AudioFile& object);
