#pragma once

#include "effects/pages/effect_page.h"

class LevelFrame;
class NumberFrame;
class RemoveVocalsEffect;

// The page of Vocal removal: the level of the cancelled difference, the
// level of the channels added back with a band removed, and that band.
class RemoveVocalsPage final : public EffectPageForm {
    Q_OBJECT
public:
    explicit RemoveVocalsPage(RemoveVocalsEffect& effect, QWidget* parent = nullptr);
    void showSettings() override;
    bool applyPage() override;

    LevelFrame* cancellationVolume;
    LevelFrame* bandstopVolume;
    NumberFrame* from;
    NumberFrame* to;

private:
    void settingsChange();

    RemoveVocalsEffect& vocals_;
};
