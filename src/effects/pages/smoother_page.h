#pragma once

#include "effects/pages/effect_page.h"

class LevelFrame;
class NumberFrame;
class SmootherEffect;

// The page of Smoother: the number of samples averaged and the gain.
class SmootherPage final : public EffectPageForm {
    Q_OBJECT
public:
    explicit SmootherPage(SmootherEffect& effect, QWidget* parent = nullptr);
    void showSettings() override;

    NumberFrame* length;
    LevelFrame* volume;

private:
    void settingsChange();

    SmootherEffect& smoother_;
};
