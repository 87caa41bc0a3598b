#pragma once

#include "effects/pages/effect_page.h"

class FadeEffect;
class QButtonGroup;
class QGroupBox;
class TVolFrame;
class VolumeEffect;

// The page of Volume: one level box in decibels.
class TVolumeForm : public TFormEffectPage {
    Q_OBJECT
public:
    explicit TVolumeForm(VolumeEffect* effect, QWidget* parent = nullptr);
    void showSettings() override;

    TVolFrame* VolumeFrame;

protected:
    virtual void VolumeFrameChange();

private:
    VolumeEffect* volume_;
};

// The page of Fade in and Fade out: the level at the quiet end and the curve.
class TFadeForm final : public TVolumeForm {
    Q_OBJECT
public:
    explicit TFadeForm(FadeEffect& effect, QWidget* parent = nullptr);
    void showSettings() override;

    QGroupBox* FadeCurveBox;
    QButtonGroup* FadeCurve; // 0 logarithmic, 1 linear

protected:
    void VolumeFrameChange() override;

private:
    bool fadesIn() const;

    FadeEffect& fade_;
};
