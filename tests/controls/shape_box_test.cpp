/*
 * Drives a ShapeBox widget with synthetic Qt mouse events and a grab of its painted image. It
 * checks that presses, drags and right clicks become edits of its model with the matching signals,
 * and that the paint hooks draw under the curve. Each test builds the shared application in SetUp
 * before any widget exists, since Qt widgets need one first.
 */
#include "controls/shape_box.h"
#include "support/qt_application.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

class ShapeBoxGui : public ::testing::Test {
protected:
    void SetUp() override { testApplication(); }
};

// Delivers the event synchronously with sendEvent, giving both the local point and its global
// position, and reports whether the widget accepted it; button is the one that changed, held the
// buttons down once it has.
bool send(QWidget& widget, QEvent::Type type, const QPoint& at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, QPointF(at), QPointF(widget.mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
    return event.isAccepted();
}

TEST_F(ShapeBoxGui, ClickInsertsDragMovesRightClickDeletes)
{
    ShapeBox box;
    box.resize(200, 150);
    QSignalSpy points(&box, &ShapeBox::pointChanged);
    QSignalSpy coords(&box, &ShapeBox::coordChanged);
    // One pixel of the drawing area, in curve units.
    double column = 1.0 / (box.shapeRect().width() - 1);
    double row = 1.0 / (box.shapeRect().height() - 1);

    // (0.5, 0.25) lies off the default line from (0,0) to (1,1), so the press inserts a point
    // between the two ends, which becomes point 2; position checks allow one pixel because the
    // press is rounded to a pixel.
    QPoint press = box.toPoint(0.5, 0.25);
    EXPECT_TRUE(send(box, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton));
    EXPECT_EQ(points.count(), 1);
    ASSERT_EQ(box.model().count(), 3);
    EXPECT_EQ(box.currentPoint(), 2);
    EXPECT_NEAR(box.currentX(), 0.5, column);
    EXPECT_NEAR(box.currentY(), 0.25, row);

    EXPECT_TRUE(send(box, QEvent::MouseMove, box.toPoint(0.3, 0.75), Qt::NoButton, Qt::LeftButton));
    EXPECT_EQ(coords.count(), 1);
    EXPECT_NEAR(box.currentX(), 0.3, column);
    EXPECT_NEAR(box.currentY(), 0.75, row);
    send(box, QEvent::MouseButtonRelease, box.toPoint(0.3, 0.75), Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(box.model().dragging());

    send(box, QEvent::MouseMove, box.toPoint(0.6, 0.1), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(coords.count(), 1) << "no drag after the release";
    EXPECT_NEAR(box.currentX(), 0.3, column);

    // A right click on the inserted point removes it, leaving only the default two ends, as the
    // profile text shows.
    send(box, QEvent::MouseButtonPress, box.toPoint(box.currentX(), box.currentY()), Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(box.model().count(), 2);
    EXPECT_EQ(points.count(), 2);
    EXPECT_EQ(box.profile(), "2 (0,0)(1,1)");
}

TEST_F(ShapeBoxGui, PaintsTheHooksUnderTheCurve)
{
    ShapeBox box;
    box.resize(200, 150);
    box.setLine(Qt::blue);
    QRect backArea, gridArea;
    // The hooks receive the drawing area; painting it green lets the pixel checks below tell
    // background from curve.
    box.onDrawBack = [&](QPainter& painter, const QRect& rect) {
        backArea = rect;
        painter.fillRect(rect, Qt::green);
    };
    box.onDrawGrid = [&](QPainter&, const QRect& rect) { gridArea = rect; };
    QImage image = box.grab().toImage();
    EXPECT_EQ(backArea, box.shapeRect());
    EXPECT_EQ(gridArea, box.shapeRect());

    // At x = 0.25 the default curve passes through y = 0.25; checking the pixels one row above and
    // below absorbs one pixel of line placement.
    QPoint quarter = box.toPoint(0.25, 0.25);
    bool curveFound = false;
    for (int dy = -1; dy <= 1; ++dy)
        curveFound |= image.pixelColor(quarter + QPoint(0, dy)) == QColor(Qt::blue);
    EXPECT_TRUE(curveFound) << "the curve is drawn over the background";
    EXPECT_EQ(image.pixelColor(box.toPoint(0.75, 0.25)), QColor(Qt::green));
    EXPECT_EQ(image.pixelColor(box.toPoint(1, 1)), QColor(Qt::blue)) << "the last point's marker";
    EXPECT_EQ(image.pixelColor(box.toPoint(0, 0)), QColor(Qt::red)) << "the current point";
}

} // namespace
