/*
 * Draws a steady-state level curve for ExpanderEffect settings: input level in dB across, output
 * level in dB up, over a dotted 12 dB grid with a dashed unity line and a red threshold line.
 * setSettings copies the settings and repaints, and each curve point comes from
 * ExpanderEffect::steadyGain.
 */
#include "effects/pages/compressor_graph.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

CompressorGraph::CompressorGraph(QWidget* parent)
    : QWidget(parent)
{
    setMinimumSize(160, 140);
}

void CompressorGraph::setSettings(const ExpanderEffect::Settings& settings)
{
    settings_ = settings;
    update();
}

double CompressorGraph::outputDb(double inputDb) const
{
    // dB becomes a linear level, e.g. -20 dB gives 0.1, and the gain is added back in dB, so a
    // gain of 0.5 lowers that point by about 6 dB.
    const double level = std::pow(10.0, inputDb * 0.05);
    return inputDb + 20 * std::log10(ExpanderEffect::steadyGain(settings_, level));
}

QRectF CompressorGraph::plot() const
{
    // Leaves 30 pixels on the left for dB labels, 18 at the bottom and 6 on the other sides.
    return QRectF(rect()).adjusted(30, 6, -6, -18);
}

QPointF CompressorGraph::toScreen(double inputDb, double outputDb) const
{
    const QRectF area = plot();
    const double x = (inputDb - lowestDb) / (highestInDb - lowestDb);
    // Output is clamped to the drawn range, so very low outputs run along the bottom edge; input
    // is not clamped.
    const double y = (std::clamp(outputDb, lowestDb, highestOutDb) - lowestDb) / (highestOutDb - lowestDb);
    return { area.left() + x * area.width(), area.bottom() - y * area.height() };
}

void CompressorGraph::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = plot();
    painter.fillRect(area, palette().base());
    painter.setPen(QPen(palette().mid().color(), 1, Qt::DotLine));
    // The pen switches to the text colour for each label and back to the dotted grid pen for the
    // next line.
    for (double db = lowestDb; db <= highestOutDb; db += 12) {
        const QPointF from = toScreen(lowestDb, db), to = toScreen(highestInDb, db);
        painter.drawLine(from, to);
        painter.setPen(palette().text().color());
        painter.drawText(
            QRectF(0, from.y() - 8, area.left() - 3, 16), Qt::AlignRight | Qt::AlignVCenter, QString::number(db));
        painter.setPen(QPen(palette().mid().color(), 1, Qt::DotLine));
    }
    for (double db = lowestDb; db <= highestInDb; db += 12) {
        const QPointF at = toScreen(db, lowestDb);
        painter.drawLine(at, toScreen(db, highestOutDb));
        painter.setPen(palette().text().color());
        painter.drawText(QRectF(at.x() - 16, area.bottom() + 2, 32, 14), Qt::AlignCenter, QString::number(db));
        painter.setPen(QPen(palette().mid().color(), 1, Qt::DotLine));
    }
    painter.setPen(QPen(palette().mid().color(), 1, Qt::DashLine));
    // Marks where output equals input.
    painter.drawLine(toScreen(lowestDb, lowestDb), toScreen(highestInDb, highestInDb));
    // Threshold turned from linear to dB, e.g. 0.5 gives about -6 dB.
    const double thresholdDb = 20 * std::log10(settings_.threshold);
    painter.setPen(QPen(QColor(200, 60, 60), 1, Qt::DashLine));
    painter.drawLine(toScreen(thresholdDb, lowestDb), toScreen(thresholdDb, highestOutDb));
    QPainterPath curve;
    // One sample per pixel of plot width, with at least 2 steps.
    const int steps = std::max(2, static_cast<int>(area.width()));
    for (int i = 0; i <= steps; ++i) {
        const double in = lowestDb + (highestInDb - lowestDb) * i / steps;
        const QPointF point = toScreen(in, outputDb(in));
        if (i == 0)
            curve.moveTo(point);
        else
            curve.lineTo(point);
    }
    // Clipping keeps the curve inside the plot area.
    painter.setClipRect(area);
    painter.setPen(QPen(palette().highlight().color(), 2));
    painter.drawPath(curve);
}
