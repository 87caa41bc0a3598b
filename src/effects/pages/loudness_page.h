#pragma once

#include "effects/pages/effect_page.h"

class LoudnessEffect;
class NumberFrame;
class QLabel;

// Loudness to a target: the target in LUFS and the true-peak ceiling, with
// what the scan measured and the gain it leads to.
class LoudnessPage final : public EffectPageForm {
    Q_OBJECT
public:
    explicit LoudnessPage(LoudnessEffect& effect, QWidget* parent = nullptr);
    void showSettings() override;

    NumberFrame* target;
    NumberFrame* ceiling;
    QLabel* measured;

private:
    void settingsChange();
    LoudnessEffect& loudness_;
};
