/*
 * Shows the whole sound in a small wave box, with a bevelled frame over the main view's range.
 * Unless the options ask for the waveform, each channel is a flat line at zero, coloured by
 * whether each column lies inside the selection. Pressing or dragging with the left button scrolls
 * the main view so that the frame under the pointer is centred.
 */
#include "soundwindow/overview_box.h"

#include "soundwindow/wave_display.h"
#include "soundwindow/wave_options.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

int64_t OverviewBox::viewEnd() const
{
    return form_.view().length();
}

void OverviewBox::drawWave(QPainter& painter, int x0, int x1)
{
    if (form_.options().overviewWaveform) {
        WaveBox::drawWave(painter, x0, x1);
        return;
    }
    FrameMapping map = mapping();
    int selectionLeft = map.frameToColumn(form_.selectionStart());
    int selectionRight = map.frameToColumn(form_.selectionEnd());
    for (int channel = 0; channel < channelAreas(); ++channel) {
        int y = rows(channel).amplitudeToRow(0);
        for (int x = x0; x <= x1; ++x) {
            bool inside = x >= selectionLeft && x <= selectionRight;
            // The channel's base colour, plus one inside the selection; every channel after the
            // first takes the right colour.
            painter.setPen(form_.options().colours[(channel == 0 ? ColourLeft : ColourRight) + (inside ? 1 : 0)]);
            painter.drawPoint(x, y);
        }
    }
}

void OverviewBox::drawExtras(QPainter& painter)
{
    FrameMapping map = mapping();
    int left = std::max(0, map.frameToColumn(form_.viewStart()));
    int right = std::min(width() - 1, map.frameToColumn(form_.viewEnd()));
    // A view narrower than 8 columns gets an 8-column frame centred on it and kept inside the box.
    // For example, width 100 and middle 98 give left 91 and right 99.
    if (right - left < 8) {
        int middle = (left + right) / 2;
        left = std::clamp(middle - 4, 0, std::max(0, width() - 9));
        right = left + 8;
    }
    QRect box(QPoint(left, 0), QPoint(right, height() - 1));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(palette().light().color());
    painter.drawLine(box.topLeft(), box.topRight());
    painter.drawLine(box.topLeft(), box.bottomLeft());
    painter.setPen(palette().dark().color());
    painter.drawLine(box.bottomLeft(), box.bottomRight());
    painter.drawLine(box.topRight(), box.bottomRight());
    painter.setPen(palette().button().color());
    painter.drawRect(box.adjusted(1, 1, -1, -1));
}

void OverviewBox::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && form_.view().length() > 0) {
        int64_t frame = mapping().columnToFrame(event->position().toPoint().x());
        // Half a view length back, so the clicked frame lands in the middle.
        form_.scrollTo(frame - form_.view().viewLength() / 2);
    }
}

void OverviewBox::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        mousePressEvent(event);
}

// Empty, so a release does nothing here, whatever the wave box does.
void OverviewBox::mouseReleaseEvent(QMouseEvent*)
{
}
