/*
 * Draws each of the document's cues as a red triangle at its column in the visible range. It turns
 * mouse actions on the marks into calls on the wave display: a drag moves a cue, a right click
 * opens the cue menu, and a double click edits one. Cue positions are seconds, turned into frames
 * by the document rate and into columns by a FrameMapping of the view. Press, move and release
 * share pressedCue_, pressX_ and moved_ to tell a drag from a click.
 */
#include "soundwindow/cue_box.h"

#include "soundwindow/wave_display.h"
#include "soundwindow/wave_geometry.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <cstdlib>

CueBox::CueBox(WaveDisplay& form, QWidget* parent)
    : QWidget(parent)
    , form_(form)
{
    setMouseTracking(true);
}

int CueBox::cueColumn(int index) const
{
    SoundDocument& document = form_.document();
    Oap::CuePoint* cue = document.cues.Get(index);
    if (!cue)
        return -1;
    FrameMapping map { form_.viewStart(), form_.view().viewLength(), 0, width() - 1 };
    // Seconds times rate, rounded: a cue at 1.5 s at 44100 Hz sits at frame 66150.
    return map.frameToColumn(std::llround(cue->position * document.rate()));
}

int CueBox::cueAt(int x) const
{
    SoundDocument& document = form_.document();
    for (int index = 0; index < document.cues.count; ++index)
        if (std::abs(cueColumn(index) - x) <= 3)
            return index;
    return -1;
}

QString CueBox::hintOf(const char* name, const char* text)
{
    auto cut = [](const char* value) {
        QString line = QString::fromUtf8(value ? value : "");
        // Text over 63 characters is cut to 60 plus an ellipsis, so a line never exceeds 63; a
        // null pointer gives an empty line.
        return line.size() > 63 ? line.left(60) + QStringLiteral("...") : line;
    };
    QString hint = cut(name);
    // The text gets a second line only when it is present and not empty.
    if (text && *text)
        hint += QLatin1Char('\n') + cut(text);
    return hint;
}

void CueBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    SoundDocument& document = form_.document();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(200, 0, 0));
    for (int index = 0; index < document.cues.count; ++index) {
        int x = cueColumn(index);
        // Skips cues outside the view; cueColumn's −1 for a missing cue is caught here too.
        if (x < 0 || x >= width())
            continue;
        const QPoint mark[] = { QPoint(x - 4, 0), QPoint(x + 4, 0), QPoint(x, height() - 1) };
        painter.drawPolygon(mark, 3);
    }
}

void CueBox::mousePressEvent(QMouseEvent* event)
{
    int x = event->position().toPoint().x();
    pressedCue_ = cueAt(x);
    pressX_ = x;
    moved_ = false;
    if (event->button() == Qt::RightButton) {
        FrameMapping map { form_.viewStart(), form_.view().viewLength(), 0, width() - 1 };
        // The menu gets the cue under the pointer, or −1, and the frame under it. A right press
        // never starts a drag.
        form_.showCueMenu(pressedCue_, map.columnToFrame(x), event->globalPosition().toPoint());
        pressedCue_ = -1;
    }
}

void CueBox::mouseMoveEvent(QMouseEvent* event)
{
    int x = event->position().toPoint().x();
    if (pressedCue_ >= 0 && (event->buttons() & Qt::LeftButton)) {
        // Stays set once the pointer has moved, even if it comes back.
        moved_ |= x != pressX_;
        setCursor(Qt::SizeHorCursor);
        return;
    }
    int hovered = cueAt(x);
    if (hovered < 0) {
        unsetCursor();
        setToolTip({});
        return;
    }
    Oap::CuePoint* cue = form_.document().cues.Get(hovered);
    setToolTip(hintOf(cue->name, cue->text));
}

void CueBox::mouseReleaseEvent(QMouseEvent* event)
{
    int x = event->position().toPoint().x();
    unsetCursor();
    // A cue moves only when it was dragged and released at a column other than the one pressed.
    if (pressedCue_ >= 0 && moved_ && x != pressX_) {
        FrameMapping map { form_.viewStart(), form_.view().viewLength(), 0, width() - 1 };
        form_.moveCue(pressedCue_, map.columnToFrame(x));
    }
    pressedCue_ = -1;
}

void CueBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    int index = cueAt(event->position().toPoint().x());
    // editCue may be empty, and then a double click does nothing.
    if (index >= 0 && form_.editCue) {
        Oap::CuePoint* cue = form_.document().cues.Get(index);
        form_.editCue(form_, index, std::llround(cue->position * form_.document().rate()));
    }
}
