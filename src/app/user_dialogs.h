#pragma once

#include "controls/messages.h"
#include "ostrevan/audio_file.h"

#include <QString>
#include <QStringList>

class QWidget;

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

    void error(const QString& text) { message(Error, text, Oap::AnswerOk, Oap::AnswerOk); }
    void information(const QString& text) { message(Information, text, Oap::AnswerOk, Oap::AnswerOk); }
};

// The real boxes and dialogs over a parent window. Outside texts are shown
// as plain text.
class QtUserDialogs : public UserDialogs {
public:
    explicit QtUserDialogs(QWidget* parent)
        : parent_(parent)
    {
    }
    int message(Kind kind, const QString& text, int buttons, int defaultAnswer) override;
    QStringList openFileNames(const QString& folder, const QString& filter) override;
    QString saveFileName(const QString& proposed, const QString& filter, QString& selectedFilter) override;
    QString folderName(const QString& folder) override;

private:
    QWidget* parent_;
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
