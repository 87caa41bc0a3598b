#pragma once

#include "effects/pages/effect_page.h"

class EchoEffect;
class LevelFrame;
class NumberFrame;
class QCheckBox;
class QComboBox;
class ReverbEffect;

// The page of Echo: delay with a list of common ones, the first repeat's
// level, feedback, the number of repeats and the two switches.
class EchoPage final : public EffectPageForm {
    Q_OBJECT
public:
    explicit EchoPage(EchoEffect& effect, QWidget* parent = nullptr);
    void showSettings() override;

    NumberFrame* delayFrame;
    QComboBox* delayList;
    LevelFrame* volumeFrame;
    LevelFrame* feedbackFrame;
    NumberFrame* echoesFrame;
    QCheckBox* stereoCheck;
    QCheckBox* tailCheck;

private:
    void settingsChange();

    EchoEffect& echo_;
};

// The page of Reverb: the level of the reverberation, its time and the
// scale on its delays.
class ReverbPage final : public EffectPageForm {
    Q_OBJECT
public:
    explicit ReverbPage(ReverbEffect& effect, QWidget* parent = nullptr);
    void showSettings() override;

    LevelFrame* volumeFrame;
    NumberFrame* timeFrame;
    NumberFrame* scaleFrame;

private:
    void settingsChange();

    ReverbEffect& reverb_;
};
