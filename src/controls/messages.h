#pragma once

#include <QString>

class QWidget;

// The modal boxes the controls and windows show. Tests put a script in
// place of the desktop's boxes to answer them.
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

MessageBoxes& messageBoxes();
// Replaces the boxes (none: the desktop's own again); not owned.
void setMessageBoxes(MessageBoxes* boxes);

// After the application object exists: number texts never follow the
// desktop's locale.
void useCNumbers();
