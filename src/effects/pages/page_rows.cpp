/*
 * Builds the rows of the smaller effects' pages and sizes a page to hold them. numberFrame gives a
 * row its object name, caption, limits, decimals and fixed widths. levelFrame and the page
 * constructors build on it.
 */
#include "effects/pages/page_rows.h"

#include "controls/value_frames.h"

#include <QWidget>

NumberFrame* numberFrame(QWidget* page, const char* name, const QString& caption, double minimum, double maximum,
    int decimals, NumberFrame* frame)
{
    if (!frame)
        frame = new NumberFrame(page);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setCaption(caption);
    frame->setLimits(minimum, maximum);
    frame->setDecimal(decimals);
    frame->setPromptWidth(200);
    frame->setValueWidth(100);
    frame->fader_->setMinimumWidth(120);
    return frame;
}

LevelFrame* levelFrame(QWidget* page, const char* name, const QString& caption, double minimum, double maximum)
{
    auto* frame = new LevelFrame(page);
    // The LevelFrame goes through the same NumberFrame setup, so only its construction differs;
    // level rows always show two decimals.
    numberFrame(page, name, caption, minimum, maximum, 2, frame);
    return frame;
}

void fitToRows(QWidget* page)
{
    const QSize wanted = page->sizeHint().expandedTo(QSize(560, 0));
    page->setMinimumSize(wanted);
    page->resize(wanted);
}
