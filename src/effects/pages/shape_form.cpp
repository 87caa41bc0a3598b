/*
 * Edits an effect's shape curve in TShapeBox, with fields for the current point's number, X and Y.
 * curveOf and recordOf convert between the effect's fixed-size ShapeRecord and the box's
 * ShapeCurve. showSettings loads the curve, and showPoint copies the box's current point and its
 * limits into the fields. Each change from the fields, the box, the buttons or the keys edits the
 * box and writes the whole curve back to the effect. The field handlers return while showing_ is
 * set, so showPoint's own SetValue calls do not feed back into the box.
 */
#include "effects/pages/shape_form.h"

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
    // A stored count outside 0 to maxPoints is clamped, so only the record's point slots are read.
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
    // Points beyond maxPoints are dropped from the record.
    record.count = static_cast<int32_t>(std::min<size_t>(curve.points.size(), ShapeRecord::maxPoints));
    for (int i = 0; i < record.count; ++i)
        record.points[i] = { curve.points[i].x, curve.points[i].y };
    return record;
}

} // namespace

TFormEffectShape::TFormEffectShape(EffectShape& effect, QWidget* parent)
    : TFormEffectPage(parent)
    , shape_(effect)
{
    ShapeBox = new TShapeBox(this);
    ShapeBox->setObjectName(QStringLiteral("ShapeBox"));
    ShapeBox->setMinimumSize(320, 160);
    auto field = [this](const char* name, const char* caption, int decimals) {
        auto* edit = new TNumEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->Label = QString::fromUtf8(caption);
        edit->Decimal = decimals;
        edit->setFixedWidth(80);
        return edit;
    };
    Point = field("Point", "Точка", 0);
    X = field("X", "X", 3);
    Y = field("Y", "Y", 3);
    AddPoint = new QPushButton(QStringLiteral("Добавить"), this);
    AddPoint->setObjectName(QStringLiteral("AddPoint"));
    RemovePoint = new QPushButton(QStringLiteral("Удалить"), this);
    RemovePoint->setObjectName(QStringLiteral("RemovePoint"));

    auto* layout = new QGridLayout(this);
    layout->addWidget(ShapeBox, 0, 0, 1, 8);
    int column = 0;
    for (auto [caption, edit] : { std::pair { "Точка:", Point }, std::pair { "X:", X }, std::pair { "Y:", Y } }) {
        layout->addWidget(new QLabel(QString::fromUtf8(caption), this), 1, column++);
        layout->addWidget(edit, 1, column++);
    }
    layout->addWidget(AddPoint, 1, column++);
    layout->addWidget(RemovePoint, 1, column++);
    layout->setRowStretch(0, 1);
    // Keeps any larger size already set, and never goes below 420 by 230.
    resize(std::max(width(), 420), std::max(height(), 230));
    setMinimumSize(420, 230);

    connect(Point, &TNumEdit::valueChanged, this, &TFormEffectShape::PointChange);
    connect(X, &TNumEdit::valueChanged, this, &TFormEffectShape::XChange);
    connect(Y, &TNumEdit::valueChanged, this, &TFormEffectShape::YChange);
    connect(ShapeBox, &TShapeBox::coordChanged, this, &TFormEffectShape::ShapeBoxCoordChange);
    connect(ShapeBox, &TShapeBox::pointChanged, this, &TFormEffectShape::ShapeBoxPointChange);
    connect(AddPoint, &QPushButton::clicked, this, &TFormEffectShape::AddPointClick);
    connect(RemovePoint, &QPushButton::clicked, this, &TFormEffectShape::RemovePointClick);
}

void TFormEffectShape::showSettings()
{
    Showing showing(*this);
    // The guard covers both setShape and showPoint.
    ShapeBox->setShape(curveOf(shape_.shape()));
    showPoint();
}

void TFormEffectShape::showPoint()
{
    // showPoint holds its own guard because the change handlers call it outside showSettings.
    Showing showing(*this);
    const int count = static_cast<int>(ShapeBox->shape().points.size());
    Point->Min = 1;
    Point->Max = count;
    // Point numbers are 1-based: the field runs from 1 to the point count.
    Point->SetValue(ShapeBox->Point());
    double low = 0, high = 0;
    // The box reports the range the current point's X may take, and the field takes those limits;
    // Y is handled the same way below.
    ShapeBox->XRange(low, high);
    X->Min = low;
    X->Max = high;
    X->SetValue(ShapeBox->X());
    X->setEnabled(ShapeBox->XMoveable());
    ShapeBox->YRange(low, high);
    Y->Min = low;
    Y->Max = high;
    Y->SetValue(ShapeBox->Y());
    Y->setEnabled(ShapeBox->YMoveable());
    // Only inner points can be removed. With 5 points, points 2 to 4 can go, and the first and
    // last stay.
    bool inner = ShapeBox->Point() > 1 && ShapeBox->Point() < count;
    RemovePoint->setEnabled(ShapeBox->pointEditing() && inner);
    // Add stays off once the curve holds maxPoints points, the most a record can store.
    AddPoint->setEnabled(ShapeBox->pointEditing() && count < ShapeRecord::maxPoints);
}

void TFormEffectShape::pushShape()
{
    shape_.setShape(recordOf(ShapeBox->shape()));
}

void TFormEffectShape::PointChange()
{
    if (showing_)
        return;
    // Selecting another point leaves the curve unchanged, so nothing is pushed; only the fields
    // are refreshed.
    ShapeBox->setPoint(static_cast<int>(Point->GetLimitedValue()));
    showPoint();
}

void TFormEffectShape::XChange()
{
    if (showing_)
        return;
    // X and Y edits push the curve without calling showPoint, so the other field's limits are not
    // refreshed.
    ShapeBox->setX(X->GetLimitedValue());
    pushShape();
}

void TFormEffectShape::YChange()
{
    if (showing_)
        return;
    ShapeBox->setY(Y->GetLimitedValue());
    pushShape();
}

void TFormEffectShape::ShapeBoxCoordChange()
{
    // A point dragged in the box writes the curve back and refreshes the fields.
    pushShape();
    showPoint();
}

void TFormEffectShape::ShapeBoxPointChange()
{
    pushShape();
    showPoint();
}

void TFormEffectShape::AddPointClick()
{
    ShapeBox->Add();
    pushShape();
    showPoint();
}

void TFormEffectShape::RemovePointClick()
{
    ShapeBox->Remove();
    pushShape();
    showPoint();
}

// Insert and Delete add and remove points; Page Up and Down step through them.
void TFormEffectShape::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Insert:
        AddPointClick();
        return;
    case Qt::Key_Delete:
        RemovePointClick();
        return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // Page Up moves to the next point and Page Down to the previous one. What happens past
        // either end is decided by setPoint.
        ShapeBox->setPoint(ShapeBox->Point() + (event->key() == Qt::Key_PageUp ? 1 : -1));
        showPoint();
        return;
    default:
        // Other keys go to the base page.
        TFormEffectPage::keyPressEvent(event);
    }
}
