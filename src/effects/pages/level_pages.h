#pragma once

#include "effects/pages/effect_page.h"

class FadeEffect;
class QButtonGroup;
class QGroupBox;
class LevelFrame;
class VolumeEffect;

// The page of Volume: one level box in decibels.
class VolumePage : public EffectPageForm {
    Q_OBJECT
public:
    explicit VolumePage(VolumeEffect* effect, QWidget* parent = nullptr);
    void showSettings() override;

    LevelFrame* volumeFrame;

protected:
    virtual void volumeFrameChange();

private:
    VolumeEffect* volume_;
};

// The page of Fade in and Fade out: the level at the quiet end and the curve.
class FadePage final : public VolumePage {
    Q_OBJECT
public:
    explicit FadePage(FadeEffect& effect, QWidget* parent = nullptr);
    void showSettings() override;

    QGroupBox* fadeCurveBox;
    QButtonGroup* fadeCurve; // 0 logarithmic, 1 linear

protected:
    void volumeFrameChange() override;

private:
    bool fadesIn() const;

    FadeEffect& fade_;
};
