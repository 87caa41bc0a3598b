/*
 * Supplies the default modal boxes as QMessageBox dialogs under the application's title, and finds
 * the boxes for a widget by walking up its parents to the first one whose dynamic property holds a
 * MessageBoxes pointer, falling back to one shared desktop instance.
 */
#include "controls/messages.h"

#include <QMessageBox>
#include <QVariant>
#include <QWidget>

#include <clocale>

namespace {

class DesktopBoxes : public MessageBoxes {
public:
    void warning(QWidget* parent, const QString& text) override
    {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Ostrevan"), text, QMessageBox::Ok, parent);
        // Plain text keeps a message that contains angle brackets from being read as rich text.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
    Answer question(QWidget* parent, const QString& text) override
    {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Ostrevan"), text,
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent);
        box.setTextFormat(Qt::PlainText);
        switch (box.exec()) {
        case QMessageBox::Yes:
            return Yes;
        case QMessageBox::No:
            return No;
        // Any other result, such as closing the box, counts as Cancel.
        default:
            return Cancel;
        }
    }
    bool confirm(QWidget* parent, const QString& text) override
    {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Ostrevan"), text, QMessageBox::Ok | QMessageBox::Cancel,
            parent);
        box.setTextFormat(Qt::PlainText);
        return box.exec() == QMessageBox::Ok;
    }
};

// The window property that carries the boxes installed on it.
constexpr char boxesProperty[] = "ostrevanMessageBoxes";

} // namespace

MessageBoxes& messageBoxesFor(const QWidget* widget)
{
    for (const QWidget* at = widget; at; at = at->parentWidget())
        if (QVariant installed = at->property(boxesProperty); installed.isValid())
            return *static_cast<MessageBoxes*>(installed.value<void*>());
    // The desktop's boxes hold nothing, so one for every caller is enough.
    static DesktopBoxes desktop;
    return desktop;
}

void installMessageBoxes(QWidget& widget, MessageBoxes* boxes)
{
    // A null pointer stores an invalid QVariant, which Qt takes as removing the dynamic property,
    // so lookup goes on to the parents.
    widget.setProperty(boxesProperty, boxes ? QVariant::fromValue<void*>(boxes) : QVariant());
}

void useCNumbers()
{
    // Only LC_NUMERIC changes, so C conversions use '.' while the other categories keep the
    // desktop's settings.
    std::setlocale(LC_NUMERIC, "C");
}
