#pragma once

#include <QString>

class QWidget;

// The modal boxes the controls and windows show. A window hands its own
// boxes to everything inside it; tests put a script there to answer them.
class MessageBoxes {
public:
    enum Answer { Yes, No, Cancel, Ok };
    virtual ~MessageBoxes() = default;
    // A warning with an OK button.
    virtual void warning(QWidget* parent, const QString& text) = 0;
    // A question with Yes, No and Cancel.
    virtual Answer question(QWidget* parent, const QString& text) = 0;
    // A question with OK and Cancel: true for OK. Boxes that do not offer
    // it ask the question and take Yes for OK.
    virtual bool confirm(QWidget* parent, const QString& text) { return question(parent, text) == Yes; }
};

// The boxes that answer for a widget: those installed on it or on the
// nearest widget above it, else the desktop's own.
MessageBoxes& messageBoxesFor(const QWidget* widget);
// Makes boxes answer for widget and everything inside it (not owned; none
// removes them).
void installMessageBoxes(QWidget& widget, MessageBoxes* boxes);

// After the application object exists: number texts never follow the
// desktop's locale.
void useCNumbers();
