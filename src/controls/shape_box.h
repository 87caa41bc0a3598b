#pragma once

#include "controls/shape_model.h"

#include <QColor>
#include <QWidget>

#include <functional>

class QPainter;

// The curve editor: points drawn over a grid, added with a left click,
// dragged, and removed with a right click or through the page's fields.
class ShapeBox : public QWidget {
    Q_OBJECT
public:
    explicit ShapeBox(QWidget* parent = nullptr);

    // Painting behind the curve (the pages draw the existing sound there)
    // and, when set, in place of the box's own grid; both get the shape rectangle.
    std::function<void(QPainter&, const QRect&)> onDrawBack;
    std::function<void(QPainter&, const QRect&)> onDrawGrid;

    const ShapeModel& model() const { return model_; }

    double xMin() const { return model_.xMin(); }
    double xMax() const { return model_.xMax(); }
    double yMin() const { return model_.yMin(); }
    double yMax() const { return model_.yMax(); }
    void setXMin(double value);
    void setXMax(double value);
    void setYMin(double value);
    void setYMax(double value);

    double x1() const { return model_.x1(); }
    double y1() const { return model_.y1(); }
    double x2() const { return model_.x2(); }
    double y2() const { return model_.y2(); }
    void setX1(double value);
    void setY1(double value);
    void setX2(double value);
    void setY2(double value);

    Axis xAxis() const { return model_.xAxis(); }
    Axis yAxis() const { return model_.yAxis(); }
    void setXAxis(Axis axis);
    void setYAxis(Axis axis);
    MoveFlag xMove() const { return model_.xMove(); }
    MoveFlag yMove() const { return model_.yMove(); }
    void setXMove(MoveFlag flag) { model_.setXMove(flag); }
    void setYMove(MoveFlag flag) { model_.setYMove(flag); }
    bool pointEditing() const { return model_.pointEditing(); }
    void setPointEditing(bool on) { model_.setPointEditing(on); }

    int currentPoint() const { return model_.currentPoint(); }
    void setPoint(int number);
    double currentX() const { return model_.currentX(); }
    double currentY() const { return model_.currentY(); }
    void setX(double value);
    void setY(double value);
    bool xMoveable() const { return model_.xMoveable(); }
    bool yMoveable() const { return model_.yMoveable(); }
    void xRange(double& low, double& high) const { model_.xRange(low, high); }
    void yRange(double& low, double& high) const { model_.yRange(low, high); }

    QColor line() const { return line_; }
    void setLine(const QColor& colour);
    int leftMargin() const { return leftMargin_; }
    int rightMargin() const { return rightMargin_; }
    int topMargin() const { return topMargin_; }
    int bottomMargin() const { return bottomMargin_; }
    void setMargins(int left, int right, int top, int bottom);

    void resetToDefault();
    void fixEnds();
    ShapeCurve shape() const { return model_.shape(); }
    void setShape(const ShapeCurve& curve);
    void addPoint();
    void removePoint();

    QString profile() const;
    void setProfile(const QString& text);

    // The drawing area: the client less the margins and 3 pixels each side.
    QRect shapeRect() const;
    QPoint toPoint(double x, double y) const;
    ShapePoint toShapePoint(const QPoint& pixel) const;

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
