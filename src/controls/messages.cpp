#include "controls/messages.h"

#include <QMessageBox>

#include <clocale>

namespace {

class DesktopBoxes : public MessageBoxes {
public:
    void warning(QWidget* parent, const QString& text) override
    {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Ostrevan"), text, QMessageBox::Ok, parent);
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

DesktopBoxes desktop;
MessageBoxes* current = &desktop;

} // namespace

MessageBoxes& messageBoxes()
{
    return *current;
}

void setMessageBoxes(MessageBoxes* boxes)
{
    current = boxes ? boxes : &desktop;
}

void useCNumbers()
{
    std::setlocale(LC_NUMERIC, "C");
}
