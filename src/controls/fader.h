#pragma once

#include "controls/number_rules.h"

#include <QTimer>
#include <QWidget>

class ValueField;
class QToolButton;

// A slider with arrow ends: the thumb travels between 1.5 thumb widths from
// each end; clicks step by Line (arrows) or Page (slot), with auto-repeat.
class TFader : public QWidget {
    Q_OBJECT
public:
    explicit TFader(QWidget* parent = nullptr, bool vertical = false);

    double Line = 1, Page = 10;
    QString Format; // printf-style with one double, for the hint and tip
    bool Stripe = false;

    double Min() const;
    double Max() const;
    void setLimits(double min, double max);
    double Position() const { return position_; }
    void SetPosition(double value, bool notify);
    void MovePosition(double value) { SetPosition(value, false); }
    void setFocusAllowed(bool allowed);
    bool focusAllowed() const { return focusAllowed_; }
    // The coupled number field: its limits become the slider's.
    void setAssociate(ValueField* field);
    ValueField* associate() const { return associate_; }

    double ToPosition(int x) const;
    int ToScreen(double value) const;
    int GetRegion(int x, int y) const;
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

class TVFader : public TFader {
    Q_OBJECT
public:
    explicit TVFader(QWidget* parent = nullptr)
        : TFader(parent, true)
    {
    }
};

// A scale of ticks and labels, drawn with the waveform axes' routine; under
// a slider it spans exactly the travel of the thumb.
class TDogAxis : public QWidget {
    Q_OBJECT
public:
    explicit TDogAxis(QWidget* parent = nullptr, bool vertical = false);
    double Min = 0, Max = 100;
    int Border = 22;
    bool Time = false;
    bool K = false;
    void setAssociate(TFader* fader);
    int border() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool vertical_;
    TFader* associate_ = nullptr;
};

class TDogYAxis : public TDogAxis {
    Q_OBJECT
public:
    explicit TDogYAxis(QWidget* parent = nullptr)
        : TDogAxis(parent, true)
    {
    }
};

// Up and down arrows beside a number field: steps to the next multiple of
// its LineChange, repeating while held.
class TBuddyUpDown : public QWidget {
    Q_OBJECT
public:
    explicit TBuddyUpDown(QWidget* parent = nullptr);
    void setAssociate(ValueField* field) { associate_ = field; }
    void Delta(bool up);

private:
    ValueField* associate_ = nullptr;
    QToolButton* up_;
    QToolButton* down_;
};
