#pragma once

#include "effects/pages/effect_page.h"

class FlangerEffect;
class NumberFrame;
class QCheckBox;
class QRadioButton;

// The page of Flanger: the dry and flanged levels, feedback, the two delays,
// the sweep's frequency and shape, and the stereo cross-over.
class FlangerPage final : public EffectPageForm {
    Q_OBJECT
public:
    explicit FlangerPage(FlangerEffect& effect, QWidget* parent = nullptr);
    void showSettings() override;

    NumberFrame* source;
    NumberFrame* flanger;
    NumberFrame* feedback;
    NumberFrame* delay;
    NumberFrame* fixed;
    NumberFrame* frequency;
    QRadioButton* sine;
    QRadioButton* triangle;
    QCheckBox* stereo;

private:
    void settingsChange();

    FlangerEffect& flanger_;
};
