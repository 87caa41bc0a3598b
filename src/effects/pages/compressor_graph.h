#pragma once

#include "effects/expander.h"

#include <QWidget>

// The compressor's steady curve: the level going in across, from -60 to
// 0 dB, and the level coming out up, -60 to +12 dB, with the threshold
// marked and the unchanged level drawn as a diagonal.
class CompressorGraph : public QWidget {
    Q_OBJECT
public:
    static constexpr double lowestDb = -60;
    static constexpr double highestInDb = 0;
    static constexpr double highestOutDb = 12;

    explicit CompressorGraph(QWidget* parent = nullptr);

    void setSettings(const ExpanderEffect::Settings& settings);
    // The level that comes out for a steady level going in, in dB.
    double outputDb(double inputDb) const;
    QPointF toScreen(double inputDb, double outputDb) const;

    QSize sizeHint() const override { return { 220, 180 }; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF plot() const;

    ExpanderEffect::Settings settings_;
};
