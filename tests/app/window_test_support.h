#pragma once

#include "app/main_window.h"
#include "app/sound_child.h"
#include "app/user_dialogs.h"
#include "document/sound_document.h"
#include "support/qt_application.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <string>
#include <vector>

// What the main window's tests share: dialogs answered from a script, the
// next modal dialog filled in, the outside tools they compare with, and
// closing without questions.

// One scripted answer of the save dialog: the name, and the type label and
// attributes text to pick (empty keeps what the dialog proposes).
struct SaveAnswer {
    QString name;
    QString type;
    QString attributes;
};

// What the save dialog was shown with.
struct SaveOffer {
    QString proposed;
    QStringList types;
    QString type;
    QStringList attributes;
    QString attribute;
};

// Answers every box and file dialog from a script and keeps what was shown.
// A save dialog takes the next of `saves`, or else a name of `saveNames`.
class ScriptedDialogs : public UserDialogs {
public:
    std::deque<int> answers;
    std::deque<QStringList> openNames;
    std::deque<std::pair<QString, QString>> saveNames; // name, type label
    std::deque<SaveAnswer> saves;
    std::vector<SaveOffer> offers;
    std::vector<QString> shown;
    std::vector<QUrl> helpPages;

    int message(Kind, const QString& text, int, int defaultAnswer) override
    {
        shown.push_back(text);
        if (answers.empty())
            return defaultAnswer;
        int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    QStringList openFileNames(const QString&, const QString&) override
    {
        if (openNames.empty())
            return {};
        QStringList names = openNames.front();
        openNames.pop_front();
        return names;
    }
    QString saveFileName(const QString&, const QString&, QString& selectedFilter) override
    {
        if (saveNames.empty())
            return {};
        auto [name, type] = saveNames.front();
        saveNames.pop_front();
        if (!type.isEmpty())
            selectedFilter = type;
        return name;
    }
    QString folderName(const QString&) override { return {}; }
    bool openHelp(const QUrl& page) override
    {
        helpPages.push_back(page);
        return true;
    }
    QString saveFileAs(const QString& proposed, SaveAsChoice& choice) override
    {
        SaveOffer offer { proposed, choice.types, choice.types.value(choice.type), choice.attributes(choice.type), {} };
        offer.attribute = offer.attributes.value(choice.attribute);
        offers.push_back(offer);
        if (saves.empty())
            return UserDialogs::saveFileAs(proposed, choice);
        SaveAnswer answer = saves.front();
        saves.pop_front();
        if (!answer.type.isEmpty()) {
            choice.type = choice.types.indexOf(answer.type);
            choice.attribute = choice.proposedAttribute(choice.type);
        }
        if (!answer.attributes.isEmpty()) {
            // As the real dialog does: "Custom" shows the type's page, and
            // cancelling it keeps the entry before.
            int picked = choice.attributes(choice.type).indexOf(answer.attributes);
            if (!choice.attributePicked || choice.attributePicked(choice.type, picked))
                choice.attribute = picked;
        }
        return answer.name;
    }
};

// Runs `fill` on the next modal dialog once it is shown, then accepts it,
// or rejects it when fill answers false.
// Texts in failure messages as text rather than as arrays of code units.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void answerNextDialog(std::function<bool(QDialog&)> fill)
{
    QTimer::singleShot(0, [fill] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        if (fill(*dialog))
            dialog->accept();
        else
            dialog->reject();
    });
}

inline void acceptNextDialog(std::function<void(QDialog&)> fill)
{
    answerNextDialog([fill](QDialog& dialog) {
        fill(dialog);
        return true;
    });
}

// The standard output of a shell command.
inline std::string run(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    pclose(pipe);
    return output;
}

// Closes the main window and every sound window without questions.
inline void closeAll(MainWindow& form)
{
    for (SoundChild* sound : form.sounds())
        sound->document().modified = false;
    form.close();
}
