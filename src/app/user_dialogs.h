#pragma once

#include "controls/messages.h"
#include "ostrevan/audio_file.h"

class DocumentContext;

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

class QWidget;

// What the save dialog offers besides the name: the file types and, for
// each, its attributes (formats). type and attribute come in as the
// proposed entries and go out as the chosen ones.
struct SaveAsChoice {
    QStringList types; // labels, "Wave (*.wav)"
    std::function<QStringList(int type)> attributes;
    // The attribute proposed when the user picks another type.
    std::function<int(int type)> proposedAttribute;
    // The type whose extension a typed name has (the chosen one first), or
    // -1; the dialog follows it while the name is typed.
    std::function<int(const QString& name, int chosen)> typeOfName;
    // Called when the user picks an attribute: the "Custom" entry shows the
    // type's settings page; false when that page was cancelled.
    std::function<bool(int type, int attribute)> attributePicked;
    int type = 0;
    int attribute = 0;
};

// Every message box and file dialog of the main window goes through this,
// so that tests can script the answers.
class UserDialogs {
public:
    enum Kind { Information, Warning, Error, Question };

    virtual ~UserDialogs() = default;
    // buttons and the answer are Oap::AskerButtons bits (AnswerOk, AnswerYes, ...).
    virtual int message(Kind kind, const QString& text, int buttons, int defaultAnswer) = 0;
    // Empty when cancelled.
    virtual QStringList openFileNames(const QString& folder, const QString& filter) = 0;
    // Empty when cancelled; selectedFilter comes in as the proposed entry
    // and goes out as the chosen one.
    virtual QString saveFileName(const QString& proposed, const QString& filter, QString& selectedFilter) = 0;
    // A folder, empty when cancelled.
    virtual QString folderName(const QString& folder) = 0;
    // The save dialog with type and attributes; the name is empty when
    // cancelled. Without a dialog of its own this asks saveFileName for the
    // name and type and takes the type's proposed attributes.
    virtual QString saveFileAs(const QString& proposed, SaveAsChoice& choice);
    // The "File Format" dialog for a file no type recognises: the format to
    // open it with (the caller releases it), null on Cancel. Only offered
    // where there is such a dialog.
    virtual bool offersFileFormatChoice() const { return false; }
    virtual Oap::Format* chooseFileFormat(const QString& path) { return nullptr; }
    // Shows a page of help: the program's own pages in its help window, web
    // pages in the desktop's browser; false when it cannot.
    virtual bool openHelp(const QUrl& page);

    // Sounds a program that died left unsaved, one line each (time, name and
    // what stops it, separated by tabs): which of the answers below.
    enum RecoveryAnswer { RecoverLater, RecoverAll, DiscardAll };
    virtual int recoverDocuments(const QStringList& documents);
    void error(const QString& text) { message(Error, text, Oap::AnswerOk, Oap::AnswerOk); }
    void information(const QString& text) { message(Information, text, Oap::AnswerOk, Oap::AnswerOk); }
};

// The real boxes and dialogs over a parent window. Outside texts are shown
// as plain text.
class QtUserDialogs : public UserDialogs {
public:
    // documents: whose file-type modules and store the format choice uses;
    // dialogs without them offer no format choice.
    explicit QtUserDialogs(QWidget* parent, const DocumentContext* documents = nullptr)
        : parent_(parent)
        , documents_(documents)
    {
    }
    int message(Kind kind, const QString& text, int buttons, int defaultAnswer) override;
    int recoverDocuments(const QStringList& documents) override;
    QStringList openFileNames(const QString& folder, const QString& filter) override;
    QString saveFileName(const QString& proposed, const QString& filter, QString& selectedFilter) override;
    QString folderName(const QString& folder) override;
    QString saveFileAs(const QString& proposed, SaveAsChoice& choice) override;
    bool offersFileFormatChoice() const override { return true; }
    Oap::Format* chooseFileFormat(const QString& path) override;
    bool openHelp(const QUrl& page) override;

private:
    QWidget* parent_;
    const DocumentContext* documents_;
};

// The documents' questions, asked through the dialogs.
class DialogAsker : public Oap::Asker {
public:
    explicit DialogAsker(UserDialogs*& dialogs)
        : dialogs_(dialogs)
    {
    }
    int Ask(const char* message, int buttons, int defaultAnswer) override;
    void Release() override { }

private:
    UserDialogs*& dialogs_;
};

// The sound windows' and controls' boxes, shown through the same dialogs,
// so that one interface answers every box of the editor.
class DialogBoxes : public MessageBoxes {
public:
    explicit DialogBoxes(UserDialogs*& dialogs)
        : dialogs_(dialogs)
    {
    }
    void warning(QWidget* parent, const QString& text) override;
    Answer question(QWidget* parent, const QString& text) override;

private:
    UserDialogs*& dialogs_;
};
