#pragma once

#include "soundwindow/wave_box.h"

// The whole sound, with a frame around the main box's visible range.
class OverviewBox : public WaveBox {
    Q_OBJECT
public:
    using WaveBox::WaveBox;
    int64_t viewStart() const override { return 0; }
    int64_t viewEnd() const override;

protected:
    // The whole amplitude range, whatever the wave box zooms to.
    float lowAmplitude() const override { return -1.0f; }
    float highAmplitude() const override { return 1.0f; }
    bool drawsAmplitudeGrid() const override { return false; }
    void drawWave(QPainter& painter, int x0, int x1) override;
    void drawExtras(QPainter& painter) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};
