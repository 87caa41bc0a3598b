/*
 * Builds a frameless, always-on-top tool window of plain-text labels describing a recording: the
 * device, the inputs one per line, the mode and the duration. A short duration is shown in bold
 * red. The window deletes itself when it closes, either through its timer or on a click.
 */
#include "app/record_hint_window.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QLabel* plainLabel(const std::string& text, QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    // Plain text, so a device or input name containing "<" is not read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(QString::fromStdString(text));
    return label;
}

} // namespace

RecordHintWindow::RecordHintWindow(const RecordHint& hint, QWidget* parent)
    : QFrame(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("RecordHint"));
    // Whichever closes the window first, the timer or a click, also frees it.
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::Box);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(plainLabel(hint.device, this, "DeviceLabel"));
    std::string inputs;
    for (const std::string& input : hint.inputs)
        inputs += (inputs.empty() ? "" : "\n") + input;
    layout->addWidget(plainLabel(inputs, this, "InputsLabel"));
    layout->addWidget(plainLabel(hint.mode, this, "ModeLabel"));
    QLabel* duration = plainLabel(hint.duration, this, "DurationLabel");
    if (hint.short_) {
        QFont font = duration->font();
        font.setBold(true);
        duration->setFont(font);
        QPalette palette = duration->palette();
        palette.setColor(QPalette::WindowText, Qt::red);
        duration->setPalette(palette);
    }
    layout->addWidget(duration);
    // The window is the timer's context, so if a click already deleted it, the timer does nothing.
    QTimer::singleShot(lifetimeMs, this, &QWidget::close);
}

void RecordHintWindow::mousePressEvent(QMouseEvent*)
{
    close();
}
