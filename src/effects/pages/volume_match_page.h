#pragma once

#include "effects/pages/effect_page.h"

class LevelFrame;
class MatchEffect;
class QLineEdit;

// The page of Volume match: the target level and the levels scanned.
class VolumeMatchPage final : public EffectPageForm {
    Q_OBJECT
public:
    explicit VolumeMatchPage(MatchEffect& effect, QWidget* parent = nullptr);
    void showSettings() override;

    LevelFrame* volumeFrame;
    QLineEdit* leftAvg;
    QLineEdit* rightAvg;

    // "%.4f (%+.2fdB)" of an RMS level.
    static QString levelText(double rms);

private:
    MatchEffect& match_;
};
