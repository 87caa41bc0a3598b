#pragma once

#include <QWidget>

class WaveDisplay;

// A time axis over the visible range, or over the whole sound.
class AxisBox : public QWidget {
    Q_OBJECT
public:
    AxisBox(WaveDisplay& form, bool wholeSound, int pixelSize, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    WaveDisplay& form_;
    bool wholeSound_;
};
