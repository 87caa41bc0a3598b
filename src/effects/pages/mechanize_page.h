#pragma once

#include "effects/pages/effect_page.h"

class MechanizeEffect;
class NumberFrame;
class QButtonGroup;

// The page of Mechanize: the waveform, or the clipboard sound, and the
// wave's frequency.
class MechanizePage final : public EffectPageForm {
    Q_OBJECT
public:
    explicit MechanizePage(MechanizeEffect& effect, QWidget* parent = nullptr);
    void showSettings() override;

    NumberFrame* frequency;
    QButtonGroup* waveform; // ids are the waveform numbers

private:
    void waveformClick(int id);
    void enableFrequency();

    MechanizeEffect& mechanize_;
};
