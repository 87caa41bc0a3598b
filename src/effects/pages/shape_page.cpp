/*
 * Connects a curve editor (ShapeBox) to an EffectShape. The effect stores its curve as a
 * fixed-size ShapeRecord and the editor uses a ShapeCurve, so curveOf and recordOf convert between
 * the two. showSettings loads the effect's curve into the box and then calls showPoint, which
 * copies the box's current point, ranges and button states into the fields. Each later edit, made
 * in a field, in the box, with a button or with a key, changes the box first. pushShape then sends
 * the whole curve back to the effect, and showPoint refreshes the fields.
 */
#include "effects/pages/shape_page.h"

#include "controls/shape_box.h"
#include "controls/value_fields.h"
#include "effects/effect_shape.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace {

ShapeCurve curveOf(const ShapeRecord& record)
{
    ShapeCurve curve;
    curve.xMin = record.xMin;
    curve.xMax = record.xMax;
    curve.yMin = record.yMin;
    curve.yMax = record.yMax;
    // The count is clamped to 0..maxPoints so a bad count in the record cannot index past the
    // points array; a count of -3 gives an empty curve.
    int count = std::clamp(record.count, 0, ShapeRecord::maxPoints);
    for (int i = 0; i < count; ++i)
        curve.points.push_back({ record.points[i].x, record.points[i].y });
    return curve;
}

ShapeRecord recordOf(const ShapeCurve& curve)
{
    ShapeRecord record;
    record.xMin = curve.xMin;
    record.xMax = curve.xMax;
    record.yMin = curve.yMin;
    record.yMax = curve.yMax;
    // The size is compared as size_t before the cast, so a curve longer than maxPoints is cut to
    // its first maxPoints points instead of overflowing int32_t.
    record.count = static_cast<int32_t>(std::min<size_t>(curve.points.size(), ShapeRecord::maxPoints));
    for (int i = 0; i < record.count; ++i)
        record.points[i] = { curve.points[i].x, curve.points[i].y };
    return record;
}

} // namespace

ShapePage::ShapePage(EffectShape& effect, QWidget* parent)
    : EffectPageForm(parent)
    , shape_(effect)
{
    shapeBox = new ShapeBox(this);
    shapeBox->setObjectName(QStringLiteral("ShapeBox"));
    shapeBox->setMinimumSize(320, 160);
    // Builds one fixed-width numeric field with its object name, caption and number of decimals.
    auto field = [this](const char* name, const char* caption, int decimals) {
        auto* edit = new NumberEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->label = QString::fromUtf8(caption);
        edit->decimal = decimals;
        edit->setFixedWidth(80);
        return edit;
    };
    // The point field has 0 decimals because it holds a one-based point number, not a coordinate.
    currentPoint = field("Point", "Точка", 0);
    currentX = field("X", "X", 3);
    currentY = field("Y", "Y", 3);
    addPoint = new QPushButton(QStringLiteral("Добавить"), this);
    addPoint->setObjectName(QStringLiteral("AddPoint"));
    removePoint = new QPushButton(QStringLiteral("Удалить"), this);
    removePoint->setObjectName(QStringLiteral("RemovePoint"));

    auto* layout = new QGridLayout(this);
    layout->addWidget(shapeBox, 0, 0, 1, 8);
    int column = 0;
    // Labels and fields alternate in row 1, in columns 0 to 5. The buttons then take columns 6 and
    // 7, which matches the 8 columns spanned by the curve box.
    for (auto [caption, edit] : { std::pair { "Точка:", currentPoint }, std::pair { "X:", currentX }, std::pair { "Y:", currentY } }) {
        layout->addWidget(new QLabel(QString::fromUtf8(caption), this), 1, column++);
        layout->addWidget(edit, 1, column++);
    }
    layout->addWidget(addPoint, 1, column++);
    layout->addWidget(removePoint, 1, column++);
    // Row 0 takes all the extra height, so the curve editor grows with the page and the field row
    // does not.
    layout->setRowStretch(0, 1);
    resize(std::max(width(), 420), std::max(height(), 230));
    setMinimumSize(420, 230);

    connect(currentPoint, &NumberEdit::valueChanged, this, &ShapePage::pointChange);
    connect(currentX, &NumberEdit::valueChanged, this, &ShapePage::xChange);
    connect(currentY, &NumberEdit::valueChanged, this, &ShapePage::yChange);
    connect(shapeBox, &ShapeBox::coordChanged, this, &ShapePage::shapeBoxCoordChange);
    connect(shapeBox, &ShapeBox::pointChanged, this, &ShapePage::shapeBoxPointChange);
    connect(addPoint, &QPushButton::clicked, this, &ShapePage::addPointClick);
    connect(removePoint, &QPushButton::clicked, this, &ShapePage::removePointClick);
}

void ShapePage::showSettings()
{
    // The guard is held for the whole load. The handlers check showing_, so the value changes made
    // here are not sent back to the effect as edits.
    Showing showing(*this);
    shapeBox->setShape(curveOf(shape_.shape()));
    showPoint();
}

void ShapePage::showPoint()
{
    Showing showing(*this);
    // Point numbers in the box run from 1 to count, and the point field's limits are set to that
    // range.
    const int count = static_cast<int>(shapeBox->shape().points.size());
    currentPoint->minimum = 1;
    currentPoint->maximum = count;
    currentPoint->setValue(shapeBox->currentPoint());
    double low = 0, high = 0;
    shapeBox->xRange(low, high);
    currentX->minimum = low;
    currentX->maximum = high;
    currentX->setValue(shapeBox->currentX());
    currentX->setEnabled(shapeBox->xMoveable());
    shapeBox->yRange(low, high);
    currentY->minimum = low;
    currentY->maximum = high;
    currentY->setValue(shapeBox->currentY());
    currentY->setEnabled(shapeBox->yMoveable());
    // Only inner points can be removed, never the first or the last. With 4 points, only points 2
    // and 3 enable the remove button.
    bool inner = shapeBox->currentPoint() > 1 && shapeBox->currentPoint() < count;
    removePoint->setEnabled(shapeBox->pointEditing() && inner);
    // Adding stops at maxPoints, the same cap recordOf enforces when the curve is stored.
    addPoint->setEnabled(shapeBox->pointEditing() && count < ShapeRecord::maxPoints);
}

void ShapePage::pushShape()
{
    // The box numbers points from 1 and the effect from 0, so the box's point 3 is passed as index
    // 2.
    shape_.setShape(recordOf(shapeBox->shape()), shapeBox->currentPoint() - 1);
}

void ShapePage::pointChange()
{
    if (showing_)
        return;
    // Choosing another point only moves the selection, so nothing is pushed; showPoint reloads
    // that point's coordinates and ranges.
    shapeBox->setPoint(static_cast<int>(currentPoint->limitedValue()));
    showPoint();
}

void ShapePage::xChange()
{
    if (showing_)
        return;
    // limitedValue keeps the value within the range showPoint set from xRange.
    shapeBox->setX(currentX->limitedValue());
    pushShape();
}

void ShapePage::yChange()
{
    if (showing_)
        return;
    shapeBox->setY(currentY->limitedValue());
    pushShape();
}

// The box has already changed the curve, so the new curve is pushed first and the fields are then
// re-read from the box.
void ShapePage::shapeBoxCoordChange()
{
    pushShape();
    showPoint();
}

void ShapePage::shapeBoxPointChange()
{
    pushShape();
    showPoint();
}

void ShapePage::addPointClick()
{
    // Adds in the box first, because pushShape and showPoint both read the curve from the box.
    shapeBox->addPoint();
    pushShape();
    showPoint();
}

void ShapePage::removePointClick()
{
    shapeBox->removePoint();
    pushShape();
    showPoint();
}

// Insert and Delete add and remove points; PageUp and PageDown step through them.
void ShapePage::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Insert:
        addPointClick();
        return;
    case Qt::Key_Delete:
        removePointClick();
        return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // PageUp selects the next point (+1) and PageDown the previous one (-1). Only the
        // selection changes, so the curve is not pushed.
        shapeBox->setPoint(shapeBox->currentPoint() + (event->key() == Qt::Key_PageUp ? 1 : -1));
        showPoint();
        return;
    default:
        // Every other key goes to the base page.
        EffectPageForm::keyPressEvent(event);
    }
}
