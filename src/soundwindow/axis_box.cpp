/*
 * Draws a time ruler along the wave display: ticks at a computed step, and time labels at the
 * major ticks, leaving out labels that would crowd each other. rulerOf turns the visible range, or
 * the whole sound, from frames into seconds and picks the step. labels and paintEvent each build
 * their own ruler; paintEvent draws the ticks, then the labels that labels returns.
 */
#include "soundwindow/axis_box.h"

#include "controls/axis_ticks.h"
#include "base/time_text.h"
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

namespace {

// Pixels kept clear between two labels.
constexpr int labelGap = 4;

struct Ruler {
    double first = 0, last = 0;
    AxisStep step;
    std::vector<AxisTick> ticks;
};

} // namespace

static bool rulerOf(WaveDisplay& form, bool wholeSound, const QWidget& box, Ruler& ruler)
{
    // At least 1, so a document reporting no rate does not divide by zero.
    int rate = std::max(1, form.document().rate());
    int64_t start = wholeSound ? 0 : form.viewStart();
    int64_t end = wholeSound ? form.view().length() : form.viewEnd();
    ruler.first = static_cast<double>(start) / rate;
    ruler.last = static_cast<double>(end) / rate;
    // The mean width of one digit, from a three-digit sample, for the step chooser to size labels
    // with.
    double charWidth = box.fontMetrics().horizontalAdvance(QStringLiteral("108")) / 3.0;
    // False when no step fits the width; the box then stays blank.
    if (!timeAxisStep(ruler.first, ruler.last, box.width() - 1, charWidth, ruler.step))
        return false;
    ruler.ticks = axisTicks(ruler.first, ruler.last, ruler.step, true);
    return true;
}

std::vector<AxisBox::Label> AxisBox::labels() const
{
    std::vector<Label> shown;
    Ruler ruler;
    if (!rulerOf(form_, wholeSound_, *this, ruler))
        return shown;
    TimeTextForm form = form_.options().timeFormat;
    std::vector<AxisLabel> places;
    std::vector<QString> texts;
    for (const AxisTick& tick : ruler.ticks) {
        if (!tick.major)
            continue;
        QString text = QString::fromStdString(timeText(tick.value, ruler.step.decimals, form));
        // The tick's time mapped linearly onto columns 0 to width − 1.
        int x = static_cast<int>(std::lround(axisPixel(tick.value, ruler.first, ruler.last, 0, width() - 1)));
        places.push_back({ x, fontMetrics().horizontalAdvance(text) });
        texts.push_back(text);
    }
    // A negative left edge marks a label left out; the others keep labelGap pixels apart.
    std::vector<int> lefts = placeAxisLabels(places, width(), labelGap);
    // The baseline sits 2 pixels above the bottom, where paintEvent draws the text, so the
    // rectangle starts one ascent higher.
    int top = height() - 2 - fontMetrics().ascent();
    for (size_t i = 0; i < places.size(); ++i)
        if (lefts[i] >= 0)
            shown.push_back({ QRect(lefts[i], top, places[i].width, fontMetrics().height()), texts[i] });
    return shown;
}

void AxisBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    Ruler ruler;
    if (!rulerOf(form_, wholeSound_, *this, ruler))
        return;
    painter.setPen(palette().windowText().color());
    for (const AxisTick& tick : ruler.ticks) {
        int x = static_cast<int>(std::lround(axisPixel(tick.value, ruler.first, ruler.last, 0, width() - 1)));
        // Major ticks are 4 pixels long, minor ones 2.
        painter.drawLine(x, 0, x, tick.major ? 4 : 2);
    }
    for (const Label& label : labels())
        painter.drawText(QPoint(label.rect.left(), height() - 2), label.text);
}
