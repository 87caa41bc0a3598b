#pragma once

#include <string>
#include <string_view>
#include <vector>

// The points and editing rules of the curve editor, kept apart from the
// widget so they can be checked without a display.

struct ShapePoint {
    double x, y;
};

// A curve with its ranges: the same content as the effects' shape record,
// which the effect pages convert to and from.
struct ShapeCurve {
    std::vector<ShapePoint> points;
    double xMin = 0, xMax = 1, yMin = 0, yMax = 1;
};

// The drawing area: columns left … right − 1, rows top … bottom − 1.
struct ShapeRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

struct ShapePixel {
    int x = 0, y = 0;
};

enum class Axis { None = 0, Linear = 1, Log = 2, Time = 3 };

// Whether the first (MinMove) and the last (MaxMove) point may move along an axis.
enum class MoveFlag { Fixed = 0, MinMove = 1, MaxMove = 2, CanMove = 3 };

class ShapeModel {
public:
    static constexpr int maxPoints = 500;

    ShapeModel();

    int count() const { return static_cast<int>(points_.size()); }
    const std::vector<ShapePoint>& points() const { return points_; }

    double xMin() const { return xMin_; }
    double xMax() const { return xMax_; }
    double yMin() const { return yMin_; }
    double yMax() const { return yMax_; }
    void setXMin(double value);
    void setXMax(double value);
    void setYMin(double value);
    void setYMax(double value);

    double x1() const { return x1_; }
    double y1() const { return y1_; }
    double x2() const { return x2_; }
    double y2() const { return y2_; }
    void setX1(double value);
    void setY1(double value);
    void setX2(double value);
    void setY2(double value);

    Axis xAxis() const { return xAxis_; }
    Axis yAxis() const { return yAxis_; }
    void setXAxis(Axis axis) { xAxis_ = axis; }
    void setYAxis(Axis axis) { yAxis_ = axis; }
    MoveFlag xMove() const { return xMove_; }
    MoveFlag yMove() const { return yMove_; }
    void setXMove(MoveFlag flag) { xMove_ = flag; }
    void setYMove(MoveFlag flag) { yMove_ = flag; }

    double spacing() const { return spacing_; }
    void setSpacing(double value) { spacing_ = value; }
    bool pointEditing() const { return pointEditing_; }
    void setPointEditing(bool on) { pointEditing_ = on; }
    bool dragging() const { return dragging_; }

    // The current point, numbered from 1.
    int currentPoint() const { return current_ + 1; }
    void setPoint(int number);
    int currentIndex() const { return current_; }
    double currentX() const { return points_[current_].x; }
    double currentY() const { return points_[current_].y; }
    // Moves the current point along an axis it may move along, within its range.
    void setX(double value);
    void setY(double value);

    bool xMoveable() const;
    bool yMoveable() const;
    void xRange(double& low, double& high) const;
    void yRange(double& low, double& high) const;

    void resetToDefault();
    void fixEnds();
    ShapeCurve shape() const;
    void setShape(const ShapeCurve& curve);

    // The page's buttons; true when the current point changed (OnPointChange).
    bool addPoint();
    bool removePoint();

    // A point put at shape coordinates by the mouse, between its neighbours;
    // true when there was room for it.
    bool insert(double x, double y);
    // The current point follows the pointer as far as it may.
    void change(double x, double y);

    int closestPoint(ShapePixel pixel, const ShapeRect& rect) const;
    ShapePixel toPoint(double x, double y, const ShapeRect& rect) const;
    ShapePoint toShapePoint(ShapePixel pixel, const ShapeRect& rect) const;

    // Mouse handling; true when the event of its kind fires: OnPointChange
    // for a press and a right click, OnCoordChange for a move.
    bool mouseDown(ShapePixel pixel, const ShapeRect& rect);
    bool mouseMove(ShapePixel pixel, const ShapeRect& rect);
    void mouseUp() { dragging_ = false; }
    bool rightClick(ShapePixel pixel, const ShapeRect& rect);

    std::string profile() const;
    // False when the text is refused and the curve became the default one.
    bool setProfile(std::string_view text);

private:
    bool logX() const { return xAxis_ == Axis::Log && xMin_ > 0 && xMax_ > xMin_; }
    void spacingFromRange();
    void insertAt(int index, ShapePoint point);

    std::vector<ShapePoint> points_;
    double xMin_ = 0, xMax_ = 1, yMin_ = 0, yMax_ = 1;
    double x1_ = 0, y1_ = 0, x2_ = 1, y2_ = 1;
    Axis xAxis_ = Axis::Linear, yAxis_ = Axis::Linear;
    MoveFlag xMove_ = MoveFlag::Fixed, yMove_ = MoveFlag::CanMove;
    int current_ = 0;
    double spacing_ = 0.001;
    bool pointEditing_ = true;
    bool dragging_ = false;
};

// "%.4lg" without the locale: four significant digits, shortest form.
std::string shortNumberText(double value);
