#pragma once

#include "controls/number_rules.h"

#include <QTimer>
#include <QWidget>

class ValueField;
class QToolButton;

// A slider with arrow ends: the thumb travels between 1.5 thumb widths from
// each end; clicks step by lineStep (arrows) or pageStep (slot), with auto-repeat.
class Fader : public QWidget {
    Q_OBJECT
public:
    explicit Fader(QWidget* parent = nullptr, bool vertical = false);

    double lineStep = 1, pageStep = 10;
    QString hintFormat; // printf-style with one double, for the hint and tip
    bool stripe = false;

    double minimum() const;
    double maximum() const;
    void setLimits(double min, double max);
    double position() const { return position_; }
    void setPosition(double value, bool notify);
    void movePosition(double value) { setPosition(value, false); }
    void setFocusAllowed(bool allowed);
    bool focusAllowed() const { return focusAllowed_; }
    // The coupled number field: its limits become the slider's.
    void setAssociate(ValueField* field);
    ValueField* associate() const { return associate_; }

    double toPosition(int x) const;
    int toScreen(double value) const;
    int regionAt(int x, int y) const;
    bool isVertical() const { return vertical_; }
    QString tipText() const;

    QSize sizeHint() const override;

signals:
    void changed();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void keyReleaseEvent(QKeyEvent*) override;
    void focusOutEvent(QFocusEvent*) override;

private:
    SliderGeometry geometry() const;
    // Along the travel: x for a horizontal slider, the height less y upright.
    int along(const QPoint& point) const;
    int across(const QPoint& point) const;
    void processDown();
    void repeat();
    void cancelPress();
    void showTip();

    double min_ = 0, max_ = 100, position_ = 0;
    bool vertical_;
    bool focusAllowed_ = false;
    ValueField* associate_ = nullptr;
    int pressedRegion_ = 0;
    QPoint pointer_;
    bool dragging_ = false;
    bool keyChanged_ = false;
    QTimer repeatTimer_;
    QTimer tipTimer_;
};

class VerticalFader : public Fader {
    Q_OBJECT
public:
    explicit VerticalFader(QWidget* parent = nullptr)
        : Fader(parent, true)
    {
    }
};

// A scale of ticks and labels, drawn with the waveform axes' routine; under
// a slider it spans exactly the travel of the thumb.
class FaderScale : public QWidget {
    Q_OBJECT
public:
    explicit FaderScale(QWidget* parent = nullptr, bool vertical = false);
    double minimum = 0, maximum = 100;
    int borderPixels = 22;
    bool timeScale = false;
    bool thousands = false;
    void setAssociate(Fader* fader);
    int border() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool vertical_;
    Fader* associate_ = nullptr;
};

class VerticalFaderScale : public FaderScale {
    Q_OBJECT
public:
    explicit VerticalFaderScale(QWidget* parent = nullptr)
        : FaderScale(parent, true)
    {
    }
};

// Up and down arrows beside a number field: steps to the next multiple of
// its lineChange, repeating while held.
class StepButtons : public QWidget {
    Q_OBJECT
public:
    explicit StepButtons(QWidget* parent = nullptr);
    void setAssociate(ValueField* field) { associate_ = field; }
    void delta(bool up);

private:
    ValueField* associate_ = nullptr;
    QToolButton* up_;
    QToolButton* down_;
};
