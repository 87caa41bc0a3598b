/*
 * Draws the parametric equaliser's graph and lets the user pick and drag its band points. Each
 * setter stores its value and calls update(). paintEvent then draws everything through toScreen,
 * which maps frequency logarithmically and level linearly into the plot rectangle. Mouse handling
 * uses the same mapping backwards: a press picks the nearest point within pickRadius, and moves
 * while dragging replace that point with toPoint of the cursor, announced by pointMoved.
 */
#include "effects/pages/parametric_box.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr double pickRadius = 6;

} // namespace

ParametricBox::ParametricBox(QWidget* parent)
    : QWidget(parent)
{
    setMinimumSize(300, 150);
    // Without tracking, move events arrive only while a button is held, which is all dragging
    // needs.
    setMouseTracking(false);
}

void ParametricBox::setFrequencyRange(double lowest, double highest)
{
    lowestHz_ = lowest;
    // The top is kept at least an octave above the bottom, so the log ratio in toScreen and
    // toPoint is never zero: 1000 and 1500 give a range of 1000..2000 Hz.
    highestHz_ = std::max(highest, lowest * 2);
    update();
}

void ParametricBox::setPoints(std::vector<Point> points)
{
    points_ = std::move(points);
    // A current index past the new end drops to the last point, and to -1 when the list is empty.
    current_ = std::min(current_, static_cast<int>(points_.size()) - 1);
    update();
}

void ParametricBox::setCurrent(int index)
{
    current_ = std::clamp(index, -1, static_cast<int>(points_.size()) - 1);
    update();
}

void ParametricBox::setSpectrum(std::vector<float> left, std::vector<float> right, double rate)
{
    left_ = std::move(left);
    right_ = std::move(right);
    rate_ = rate;
    update();
}

void ParametricBox::setResponse(std::function<double(double)> response)
{
    response_ = std::move(response);
    update();
}

QRectF ParametricBox::plot() const
{
    // The margins leave 36 pixels on the left for the dB labels and 18 pixels below for the
    // frequency labels.
    return QRectF(rect()).adjusted(36, 6, -6, -18);
}

QPointF ParametricBox::toScreen(double hz, double db) const
{
    const QRectF area = plot();
    // With 20..20000 Hz, 632 Hz lies about halfway across as the geometric middle, and frequencies
    // below the bottom are held at the left edge. Levels are linear, so -40 dB sits halfway up the
    // -100..+20 scale.
    const double across = std::log(std::max(hz, lowestHz_) / lowestHz_) / std::log(highestHz_ / lowestHz_);
    const double up = (db - lowestDb) / (highestDb - lowestDb);
    return { area.left() + across * area.width(), area.bottom() - up * area.height() };
}

ParametricBox::Point ParametricBox::toPoint(QPointF position) const
{
    const QRectF area = plot();
    // Positions outside the plot are held to its edges, so a drag cannot produce a point outside
    // the frequency range or outside -100..+20 dB.
    const double across = std::clamp((position.x() - area.left()) / area.width(), 0.0, 1.0);
    const double up = std::clamp((area.bottom() - position.y()) / area.height(), 0.0, 1.0);
    return { lowestHz_ * std::pow(highestHz_ / lowestHz_, across), lowestDb + up * (highestDb - lowestDb) };
}

void ParametricBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = plot();
    painter.fillRect(rect(), palette().window());
    painter.fillRect(area, QColor(16, 24, 32));

    // The grid: every 20 dB, and the decades of frequency.
    painter.setPen(QColor(60, 72, 84));
    for (double db = lowestDb; db <= highestDb; db += 20) {
        const double y = toScreen(lowestHz_, db).y();
        painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
    }
    for (double decade = 10; decade <= highestHz_; decade *= 10)
        for (int step = 1; step < 10; ++step) {
            const double hz = decade * step;
            if (hz < lowestHz_ || hz > highestHz_)
                continue;
            const double x = toScreen(hz, 0).x();
            painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        }
    painter.setPen(palette().windowText().color());
    for (double db = lowestDb; db <= highestDb; db += 20)
        painter.drawText(
            QRectF(0, toScreen(lowestHz_, db).y() - 8, 32, 16), Qt::AlignRight | Qt::AlignVCenter, QString::number(db));
    // Only 100 Hz, 1 kHz and 10 kHz get labels, and only when strictly inside the range; 1000 is
    // written as 1k.
    for (double hz : { 100.0, 1000.0, 10000.0 })
        if (hz > lowestHz_ && hz < highestHz_)
            painter.drawText(QRectF(toScreen(hz, 0).x() - 30, area.bottom() + 2, 60, 16), Qt::AlignCenter,
                hz >= 1000 ? QStringLiteral("%1k").arg(hz / 1000) : QString::number(hz));

    painter.setClipRect(area);
    // The spectrum of each channel.
    const QColor spectrumColours[] = { QColor(70, 160, 90), QColor(170, 90, 90) };
    const std::vector<float>* channels[] = { &left_, &right_ };
    for (int channel = 0; channel < 2; ++channel) {
        const std::vector<float>& bins = *channels[channel];
        if (bins.empty())
            continue;
        QPainterPath path;
        bool started = false;
        // Bin 0 is skipped. A bin's frequency is bin × rate / (2 × count): with 1024 bins at 44100
        // Hz, bin 100 is about 2153 Hz.
        for (size_t bin = 1; bin < bins.size(); ++bin) {
            const double hz = bin * rate_ / (2.0 * bins.size());
            if (hz < lowestHz_ || hz > highestHz_)
                continue;
            const QPointF at = toScreen(hz, bins[bin]);
            started ? path.lineTo(at) : path.moveTo(at);
            started = true;
        }
        painter.setPen(spectrumColours[channel]);
        painter.drawPath(path);
    }
    // The combined response.
    if (response_) {
        QPainterPath path;
        // The curve takes one sample per pixel of plot width, at least 2, spaced evenly on the log
        // axis so both ends are equally smooth.
        const int steps = std::max(2, static_cast<int>(area.width()));
        for (int step = 0; step <= steps; ++step) {
            const double hz = lowestHz_ * std::pow(highestHz_ / lowestHz_, static_cast<double>(step) / steps);
            // The response is held to 10 dB beyond the scale, so a very deep notch still draws as
            // a finite line that the clip cuts off.
            const QPointF at = toScreen(hz, std::clamp(response_(hz), lowestDb - 10, highestDb + 10));
            step == 0 ? path.moveTo(at) : path.lineTo(at);
        }
        painter.setPen(QPen(QColor(240, 220, 90), 1.5));
        painter.drawPath(path);
    }
    // The bands.
    for (size_t index = 0; index < points_.size(); ++index) {
        const QPointF at = toScreen(points_[index].centre, points_[index].gain);
        // Bands are drawn last, on top of the curves; the current one is orange with a white
        // outline.
        const bool current = static_cast<int>(index) == current_;
        painter.setPen(QPen(current ? Qt::white : QColor(200, 200, 200), 1));
        painter.setBrush(current ? QColor(240, 120, 40) : QColor(90, 140, 220));
        painter.drawEllipse(at, 4.5, 4.5);
    }
}

void ParametricBox::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    int nearest = -1;
    double best = pickRadius;
    for (size_t index = 0; index < points_.size(); ++index) {
        const QPointF at = toScreen(points_[index].centre, points_[index].gain);
        const double distance = std::hypot(at.x() - event->position().x(), at.y() - event->position().y());
        if (distance <= best) {
            best = distance;
            nearest = static_cast<int>(index);
        }
    }
    if (nearest < 0)
        return;
    dragging_ = true;
    // currentChanged is emitted only when the selection actually changes; pressing the current
    // point just starts a drag.
    if (nearest != current_) {
        current_ = nearest;
        update();
        emit currentChanged(current_);
    }
}

void ParametricBox::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_ || current_ < 0)
        return;
    // The whole point is replaced, so a drag moves centre and gain together while the index stays
    // the same.
    points_[current_] = toPoint(event->position());
    update();
    emit pointMoved(current_);
}

void ParametricBox::mouseReleaseEvent(QMouseEvent*)
{
    dragging_ = false;
}
