#pragma once

#include "controls/shape_model.h"

#include <QColor>
#include <QWidget>

#include <functional>

class QPainter;

// The curve editor: points drawn over a grid, added with a left click,
// dragged, and removed with a right click or through the page's fields.
class TShapeBox : public QWidget {
    Q_OBJECT
public:
    explicit TShapeBox(QWidget* parent = nullptr);

    // Painting behind the curve (the pages draw the existing sound there)
    // and, when set, in place of the box's own grid; both get the shape rectangle.
    std::function<void(QPainter&, const QRect&)> OnDrawBack;
    std::function<void(QPainter&, const QRect&)> OnDrawGrid;

    const ShapeModel& model() const { return model_; }

    double XMin() const { return model_.XMin(); }
    double XMax() const { return model_.XMax(); }
    double YMin() const { return model_.YMin(); }
    double YMax() const { return model_.YMax(); }
    void setXMin(double value);
    void setXMax(double value);
    void setYMin(double value);
    void setYMax(double value);

    double X1() const { return model_.X1(); }
    double Y1() const { return model_.Y1(); }
    double X2() const { return model_.X2(); }
    double Y2() const { return model_.Y2(); }
    void setX1(double value);
    void setY1(double value);
    void setX2(double value);
    void setY2(double value);

    Axis XAxis() const { return model_.XAxis(); }
    Axis YAxis() const { return model_.YAxis(); }
    void setXAxis(Axis axis);
    void setYAxis(Axis axis);
    MoveFlag XMove() const { return model_.XMove(); }
    MoveFlag YMove() const { return model_.YMove(); }
    void setXMove(MoveFlag flag) { model_.setXMove(flag); }
    void setYMove(MoveFlag flag) { model_.setYMove(flag); }
    bool pointEditing() const { return model_.pointEditing(); }
    void setPointEditing(bool on) { model_.setPointEditing(on); }

    int Point() const { return model_.Point(); }
    void setPoint(int number);
    double X() const { return model_.X(); }
    double Y() const { return model_.Y(); }
    void setX(double value);
    void setY(double value);
    bool XMoveable() const { return model_.XMoveable(); }
    bool YMoveable() const { return model_.YMoveable(); }
    void XRange(double& low, double& high) const { model_.XRange(low, high); }
    void YRange(double& low, double& high) const { model_.YRange(low, high); }

    QColor Line() const { return line_; }
    void setLine(const QColor& colour);
    int LeftMargin() const { return leftMargin_; }
    int RightMargin() const { return rightMargin_; }
    int TopMargin() const { return topMargin_; }
    int BottomMargin() const { return bottomMargin_; }
    void setMargins(int left, int right, int top, int bottom);

    void Default();
    void FixEnds();
    ShapeCurve shape() const { return model_.shape(); }
    void setShape(const ShapeCurve& curve);
    void Add();
    void Remove();

    QString Profile() const;
    void setProfile(const QString& text);

    // The drawing area: the client less the margins and 3 pixels each side.
    QRect shapeRect() const;
    QPoint ToPoint(double x, double y) const;
    ShapePoint ToShapePoint(const QPoint& pixel) const;

    QSize sizeHint() const override { return { 100, 100 }; }

signals:
    void pointChanged();
    void coordChanged();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    ShapeRect area() const;
    void drawGrid(QPainter& painter, const QRect& rect);
    // The columns between the current point's neighbours, where a drag changes the curve.
    QRect dragSpan() const;

    ShapeModel model_;
    QColor line_ = Qt::blue;
    int leftMargin_ = 30, rightMargin_ = 5, topMargin_ = 5, bottomMargin_ = 18;
};
