/*
 * Draws and edits a curve of connected points held in model_: each setter forwards to the model
 * and schedules a repaint, and the mouse handlers hand pixels and the current plot area to the
 * model, repainting and signalling when it reports a change. Painting fills the background, lets
 * optional callbacks draw a backdrop or replace the grid, frames the plot, then draws the polyline
 * with a marker on each point. Built-in grid lines come from log decades or the shared axis step
 * helpers, with labels in the margins.
 */
#include "controls/shape_box.h"

#include "controls/axis_ticks.h"
#include "controls/number_rules.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Pixels between the margins and the plot area; the frame is drawn this far outside the plot.
constexpr int inset = 3;
constexpr int markerHalf = 2;

struct GridLine {
    double value;
    bool major;
    QString label;
};

QString compactLabel(double value)
{
    // 1500 gives "1.5k", 20000 gives "20k" and 999 stays "999".
    if (std::fabs(value) >= 1000)
        return QString::fromStdString(generalText(value / 1000)) + QLatin1Char('k');
    return QString::fromStdString(generalText(value));
}

// Lines at 1 … 9 of each decade; labels at 1, 2 and 5 where the decade is
// wide enough for them, else at the decades alone.
std::vector<GridLine> logLines(double minimum, double maximum, double decadePixels, double labelWidth)
{
    std::vector<GridLine> lines;
    // No lines here makes drawGrid fall back to linear lines.
    if (!(minimum > 0) || !(maximum > minimum))
        return lines;
    int first = static_cast<int>(std::floor(std::log10(minimum)));
    int last = static_cast<int>(std::ceil(std::log10(maximum)));
    if (last - first > 30)
        return lines;
    // drawGrid passes five digit widths as labelWidth: with 100-pixel decades and 6-pixel digits,
    // 100 is not above 120, so only the decades get labels.
    bool dense = decadePixels > 4 * labelWidth;
    for (int exponent = first; exponent <= last; ++exponent) {
        double power = std::pow(10.0, exponent);
        for (int multiple = 1; multiple <= 9; ++multiple) {
            double value = multiple * power;
            // The 1e-9 slack keeps a line that equals a limit despite rounding; for 20 to 20000
            // the exponents run 1 to 5, giving 20…90, 100…900, 1000…9000, 10000 and 20000.
            if (value < minimum * (1 - 1e-9) || value > maximum * (1 + 1e-9))
                continue;
            bool major = multiple == 1 || (dense && (multiple == 2 || multiple == 5));
            lines.push_back({ value, major, major ? compactLabel(value) : QString() });
        }
    }
    return lines;
}

std::vector<GridLine> linearLines(Axis axis, double minimum, double maximum, int length, double charWidth)
{
    std::vector<GridLine> lines;
    AxisStep step;
    bool time = axis == Axis::Time;
    bool ok = time ? timeAxisStep(minimum, maximum, length, charWidth, step)
                   : numericAxisStep(minimum, maximum, length, charWidth, false, step);
    if (!ok)
        return lines;
    // Minor lines closer than a few pixels would grey the area out.
    bool minorLines = length * step.major / step.minorDivisions / (maximum - minimum) >= 5;
    for (const AxisTick& tick : axisTicks(minimum, maximum, step, time))
        if (tick.major || minorLines)
            lines.push_back({ tick.value, tick.major, QString::fromStdString(tick.label) });
    return lines;
}

} // namespace

ShapeBox::ShapeBox(QWidget* parent)
    : QWidget(parent)
{
    // Labels use a 10-pixel font; 100 by 100 is only the starting size.
    QFont small = font();
    small.setPixelSize(10);
    setFont(small);
    resize(100, 100);
}

ShapeRect ShapeBox::area() const
{
    return ShapeRect { leftMargin_ + inset, topMargin_ + inset, width() - rightMargin_ - inset,
        height() - bottomMargin_ - inset };
}

QRect ShapeBox::shapeRect() const
{
    ShapeRect rect = area();
    // A QRect built from two points includes both, so area()'s exclusive right and bottom each
    // lose one pixel.
    return QRect(QPoint(rect.left, rect.top), QPoint(rect.right - 1, rect.bottom - 1));
}

QPoint ShapeBox::toPoint(double x, double y) const
{
    ShapePixel pixel = model_.toPoint(x, y, area());
    return { pixel.x, pixel.y };
}

ShapePoint ShapeBox::toShapePoint(const QPoint& pixel) const
{
    return model_.toShapePoint({ pixel.x(), pixel.y() }, area());
}

void ShapeBox::setXMin(double value)
{
    // Each setter stores into the model and schedules a full repaint without emitting a signal.
    model_.setXMin(value);
    update();
}

void ShapeBox::setXMax(double value)
{
    model_.setXMax(value);
    update();
}

void ShapeBox::setYMin(double value)
{
    model_.setYMin(value);
    update();
}

void ShapeBox::setYMax(double value)
{
    model_.setYMax(value);
    update();
}

void ShapeBox::setX1(double value)
{
    model_.setX1(value);
    update();
}

void ShapeBox::setY1(double value)
{
    model_.setY1(value);
    update();
}

void ShapeBox::setX2(double value)
{
    model_.setX2(value);
    update();
}

void ShapeBox::setY2(double value)
{
    model_.setY2(value);
    update();
}

void ShapeBox::setXAxis(Axis axis)
{
    model_.setXAxis(axis);
    update();
}

void ShapeBox::setYAxis(Axis axis)
{
    model_.setYAxis(axis);
    update();
}

void ShapeBox::setPoint(int number)
{
    model_.setPoint(number);
    update();
}

void ShapeBox::setX(double value)
{
    model_.setX(value);
    update();
}

void ShapeBox::setY(double value)
{
    model_.setY(value);
    update();
}

void ShapeBox::setLine(const QColor& colour)
{
    line_ = colour;
    update();
}

void ShapeBox::setMargins(int left, int right, int top, int bottom)
{
    leftMargin_ = left;
    rightMargin_ = right;
    topMargin_ = top;
    bottomMargin_ = bottom;
    update();
}

void ShapeBox::resetToDefault()
{
    model_.resetToDefault();
    update();
}

void ShapeBox::fixEnds()
{
    model_.fixEnds();
    update();
}

void ShapeBox::setShape(const ShapeCurve& curve)
{
    model_.setShape(curve);
    update();
}

void ShapeBox::addPoint()
{
    // Repaints and signals only when the model reports that the points changed.
    if (model_.addPoint()) {
        update();
        emit pointChanged();
    }
}

void ShapeBox::removePoint()
{
    if (model_.removePoint()) {
        update();
        emit pointChanged();
    }
}

QString ShapeBox::profile() const
{
    return QString::fromStdString(model_.profile());
}

void ShapeBox::setProfile(const QString& text)
{
    bool accepted = model_.setProfile(text.toStdString());
    // Repaints even when the text is rejected; pointChanged follows only acceptance.
    update();
    if (accepted)
        emit pointChanged();
}

QRect ShapeBox::dragSpan() const
{
    const std::vector<ShapePoint>& points = model_.points();
    int current = model_.currentIndex();
    QRect rect = shapeRect();
    // Moving the current point changes only its two segments, so the repaint runs from the
    // previous point's pixel to the next one's, or to the plot's edge at an end, widened for
    // markers and inset, over the full height.
    int left = current > 0 ? toPoint(points[current - 1].x, 0).x() : rect.left();
    int right = current + 1 < model_.count() ? toPoint(points[current + 1].x, 0).x() : rect.right();
    int margin = markerHalf + inset + 1;
    return QRect(QPoint(left - margin, 0), QPoint(right + margin, height() - 1));
}

void ShapeBox::mousePressEvent(QMouseEvent* event)
{
    ShapePixel pixel { event->position().toPoint().x(), event->position().toPoint().y() };
    bool changed = false;
    if (event->button() == Qt::LeftButton)
        changed = model_.mouseDown(pixel, area());
    else if (event->button() == Qt::RightButton)
        changed = model_.rightClick(pixel, area());
    else
        return QWidget::mousePressEvent(event);
    event->accept();
    if (changed) {
        update();
        emit pointChanged();
    }
}

void ShapeBox::mouseMoveEvent(QMouseEvent* event)
{
    ShapePixel pixel { event->position().toPoint().x(), event->position().toPoint().y() };
    // A move the model does not take goes to the base class; otherwise only dragSpan is repainted
    // and coordChanged, not pointChanged, is emitted.
    if (!model_.mouseMove(pixel, area()))
        return QWidget::mouseMoveEvent(event);
    event->accept();
    update(dragSpan());
    emit coordChanged();
}

void ShapeBox::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    model_.mouseUp();
    event->accept();
}

void ShapeBox::drawGrid(QPainter& painter, const QRect& rect)
{
    // Three digits' advance divided by three gives the per-digit width the step helpers space
    // labels by.
    double charWidth = fontMetrics().horizontalAdvance(QStringLiteral("108")) / 3.0;
    QColor majorColour = palette().mid().color();
    QColor minorColour = palette().midlight().color();
    QColor text = palette().windowText().color();
    int labelHeight = fontMetrics().height();

    std::vector<GridLine> columns;
    if (xAxis() == Axis::Log) {
        double decades = std::log10(xMax()) - std::log10(xMin());
        // 300 pixels over 10 to 10000, three decades, gives 100 pixels per decade.
        double decadePixels = decades > 0 ? rect.width() / decades : 0;
        columns = logLines(xMin(), xMax(), decadePixels, charWidth * 5);
    }
    // A log axis whose limits give no decade lines is drawn with linear lines instead.
    if (xAxis() == Axis::Linear || xAxis() == Axis::Time || (xAxis() == Axis::Log && columns.empty()))
        columns
            = linearLines(xAxis() == Axis::Time ? Axis::Time : Axis::Linear, xMin(), xMax(), rect.width(), charWidth);
    for (const GridLine& line : columns) {
        int x = toPoint(line.value, yMin()).x();
        painter.setPen(line.major ? majorColour : minorColour);
        painter.drawLine(x, rect.top(), x, rect.bottom());
        if (!line.label.isEmpty()) {
            painter.setPen(text);
            painter.drawText(
                QRect(x - 40, rect.bottom() + inset + 2, 80, labelHeight), Qt::AlignHCenter | Qt::AlignTop, line.label);
        }
    }

    if (yAxis() == Axis::None)
        return;
    // The limits are ordered because yMin may exceed yMax; half the line height stands in for the
    // character width when spacing rows.
    std::vector<GridLine> rows = linearLines(yAxis() == Axis::Time ? Axis::Time : Axis::Linear,
        std::min(yMin(), yMax()), std::max(yMin(), yMax()), rect.height(), labelHeight / 2.0);
    for (const GridLine& line : rows) {
        int y = toPoint(xMin(), line.value).y();
        painter.setPen(line.major ? majorColour : minorColour);
        painter.drawLine(rect.left(), y, rect.right(), y);
        if (!line.label.isEmpty()) {
            painter.setPen(text);
            // Y labels are right-aligned in the left margin, ending inset plus 2 pixels short of
            // the plot.
            painter.drawText(QRect(0, y - labelHeight / 2, rect.left() - inset - 2, labelHeight),
                Qt::AlignRight | Qt::AlignVCenter, line.label);
        }
    }
}

void ShapeBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QRect rect = shapeRect();
    QRect frame = rect.adjusted(-inset, -inset, inset, inset);
    painter.fillRect(this->rect(), palette().window());
    painter.fillRect(frame, palette().base());
    // Too small an area shows only the window colour and the base-coloured frame.
    if (rect.width() < 2 || rect.height() < 2)
        return;

    painter.save();
    // The backdrop and a replacement grid are clipped to the frame, but the built-in grid is not,
    // since its labels lie in the margins; save and restore keep clip and pen from leaking.
    painter.setClipRect(frame);
    if (onDrawBack)
        onDrawBack(painter, rect);
    painter.restore();
    painter.save();
    if (onDrawGrid) {
        painter.setClipRect(frame);
        onDrawGrid(painter, rect);
    } else {
        drawGrid(painter, rect);
    }
    painter.restore();
    painter.setPen(palette().dark().color());
    painter.setBrush(Qt::NoBrush);
    // Drawn after the grid so grid lines do not cover the border; the −1 keeps a one-pixel outline
    // inside frame.
    painter.drawRect(frame.adjusted(0, 0, -1, -1));

    painter.setClipRect(frame);
    const std::vector<ShapePoint>& points = model_.points();
    QPolygon curve;
    for (const ShapePoint& point : points)
        curve << toPoint(point.x, point.y);
    painter.setPen(QPen(line_, 1));
    painter.drawPolyline(curve);

    int current = model_.currentIndex();
    for (int i = 0; i < curve.size(); ++i) {
        QRect marker(curve[i] - QPoint(markerHalf, markerHalf), QSize(2 * markerHalf + 1, 2 * markerHalf + 1));
        if (i == current) {
            // The current point gets a filled red marker, the others a 5-pixel outline in the
            // curve's colour.
            painter.fillRect(marker, Qt::red);
        } else {
            painter.setPen(line_);
            painter.drawRect(marker.adjusted(0, 0, -1, -1));
        }
    }
}
