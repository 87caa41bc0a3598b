#pragma once

#include <QWidget>

#include <functional>
#include <vector>

// The parametric equaliser's graph: frequency on a logarithmic axis across,
// -100 dB at the bottom to +20 dB at the top; the spectrum of the sound as
// filtered, the combined response, and a point per band at (centre, gain)
// that the user drags.
class ParametricBox : public QWidget {
    Q_OBJECT
public:
    struct Point {
        double centre; // Hz
        double gain; // dB
    };
    static constexpr double lowestDb = -100;
    static constexpr double highestDb = 20;

    explicit ParametricBox(QWidget* parent = nullptr);

    void setFrequencyRange(double lowest, double highest);
    void setPoints(std::vector<Point> points);
    const std::vector<Point>& points() const { return points_; }
    void setCurrent(int index);
    int current() const { return current_; }
    // Bins from 0 to half the rate, in dB; empty ones are not drawn.
    void setSpectrum(std::vector<float> left, std::vector<float> right, double rate);
    // The response in dB at a frequency, drawn as a curve.
    void setResponse(std::function<double(double)> response);

    // Where a point is drawn, and the point a position means.
    QPointF toScreen(double hz, double db) const;
    Point toPoint(QPointF position) const;

signals:
    // The user picked a point, or dragged the current one.
    void currentChanged(int index);
    void pointMoved(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRectF plot() const;

    double lowestHz_ = 20;
    double highestHz_ = 20000;
    std::vector<Point> points_;
    int current_ = -1;
    bool dragging_ = false;
    std::vector<float> left_, right_;
    double rate_ = 44100;
    std::function<double(double)> response_;
};
