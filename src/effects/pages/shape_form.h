#pragma once

#include "effects/pages/effect_page.h"

class EffectShape;
class QPushButton;
class TNumEdit;
class TShapeBox;

// The page of an effect that follows a curve over the selection: the curve
// editor with the current point's number and coordinates, and buttons to
// add and remove points. Every edit goes into the effect at once.
class TFormEffectShape : public TFormEffectPage {
    Q_OBJECT
public:
    explicit TFormEffectShape(EffectShape& effect, QWidget* parent = nullptr);
    void showSettings() override;

    TShapeBox* ShapeBox;
    TNumEdit* Point;
    TNumEdit* X;
    TNumEdit* Y;
    QPushButton* AddPoint;
    QPushButton* RemovePoint;

    void PointChange();
    void XChange();
    void YChange();
    void ShapeBoxCoordChange();
    void ShapeBoxPointChange();
    void AddPointClick();
    void RemovePointClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showPoint();
    void pushShape();

    EffectShape& shape_;
};
