#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

#include <vector>

class WaveDisplay;

// A time axis over the visible range, or over the whole sound.
class AxisBox : public QWidget {
    Q_OBJECT
public:
    AxisBox(WaveDisplay& form, bool wholeSound, int pixelSize, QWidget* parent);

    struct Label {
        QRect rect;
        QString text;
    };
    // The labels drawn, in the box's pixels: none touches another.
    std::vector<Label> labels() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    WaveDisplay& form_;
    bool wholeSound_;
};
