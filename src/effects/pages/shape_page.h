#pragma once

#include "effects/pages/effect_page.h"

class EffectShape;
class QPushButton;
class NumberEdit;
class ShapeBox;

// The page of an effect that follows a curve over the selection: the curve
// editor with the current point's number and coordinates, and buttons to
// add and remove points. Every edit goes into the effect at once.
class ShapePage : public EffectPageForm {
    Q_OBJECT
public:
    explicit ShapePage(EffectShape& effect, QWidget* parent = nullptr);
    void showSettings() override;

    ShapeBox* shapeBox;
    NumberEdit* currentPoint;
    NumberEdit* currentX;
    NumberEdit* currentY;
    QPushButton* addPoint;
    QPushButton* removePoint;

    void pointChange();
    void xChange();
    void yChange();
    void shapeBoxCoordChange();
    void shapeBoxPointChange();
    void addPointClick();
    void removePointClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Hands the edited curve to the effect.
    virtual void pushShape();

private:
    void showPoint();

    EffectShape& shape_;
};
