#pragma once

#include <QWidget>

class WaveDisplay;

// The cue bar: a mark per cue; marks can be dragged, double-clicked and
// right-clicked.
class CueBox : public QWidget {
    Q_OBJECT
public:
    CueBox(WaveDisplay& form, QWidget* parent);
    // The cue whose mark is within 3 pixels of x, or −1.
    int cueAt(int x) const;
    static QString hintOf(const char* name, const char* text);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;

private:
    int cueColumn(int index) const;
    WaveDisplay& form_;
    int pressedCue_ = -1;
    int pressX_ = 0;
    bool moved_ = false;
};
