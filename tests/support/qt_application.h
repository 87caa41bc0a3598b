#pragma once

#include "controls/messages.h"

#include <QApplication>
#include <QWidget>
#include <QStringList>

// One application object for a test program of widgets; the tests run with
// QT_QPA_PLATFORM=offscreen, so no display is needed.
inline QApplication& testApplication()
{
    static int argc = 1;
    static char name[] = "ostrevan-test";
    static char* argv[] = { name, nullptr };
    static QApplication* application = [] {
        auto* created = new QApplication(argc, argv);
        useCNumbers();
        return created;
    }();
    return *application;
}

// A base for fixtures whose members are widgets: the application comes first.
struct WithApplication {
    WithApplication() { testApplication(); }
};

// Answers the boxes of a window from a script and keeps what they said.
class ScriptedBoxes : public MessageBoxes {
public:
    // These boxes answer for the window and everything inside it.
    void answerFor(QWidget& window) { installMessageBoxes(window, this); }

    QStringList warnings;
    QStringList questions;
    Answer answer = Cancel;

    void warning(QWidget*, const QString& text) override { warnings << text; }
    Answer question(QWidget*, const QString& text) override
    {
        questions << text;
        return answer;
    }
};
