#include "soundwindow/axis_box.h"

#include "controls/axis_ticks.h"
#include "controls/time_text.h"
#include "soundwindow/wave_display.h"
#include "soundwindow/wave_options.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

AxisBox::AxisBox(WaveDisplay& form, bool wholeSound, int pixelSize, QWidget* parent)
    : QWidget(parent)
    , form_(form)
    , wholeSound_(wholeSound)
{
    QFont axisFont = font();
    axisFont.setPixelSize(pixelSize);
    setFont(axisFont);
}

void AxisBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    int rate = std::max(1, form_.document().rate());
    int64_t start = wholeSound_ ? 0 : form_.viewStart();
    int64_t end = wholeSound_ ? form_.view().length() : form_.viewEnd();
    double first = static_cast<double>(start) / rate, last = static_cast<double>(end) / rate;
    AxisStep step;
    double charWidth = fontMetrics().horizontalAdvance(QStringLiteral("108")) / 3.0;
    if (!timeAxisStep(first, last, width() - 1, charWidth, step))
        return;
    painter.setPen(palette().windowText().color());
    TimeTextType form = form_.options().timeFormat;
    for (const AxisTick& tick : axisTicks(first, last, step, true)) {
        int x = static_cast<int>(std::lround(axisPixel(tick.value, first, last, 0, width() - 1)));
        painter.drawLine(x, 0, x, tick.major ? 4 : 2);
        if (tick.major) {
            QString label = QString::fromStdString(timeText(tick.value, step.decimals, form));
            int labelWidth = fontMetrics().horizontalAdvance(label);
            int left = std::clamp(x - labelWidth / 2, 0, std::max(0, width() - labelWidth));
            painter.drawText(QPoint(left, height() - 2), label);
        }
    }
}
