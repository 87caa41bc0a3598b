#pragma once

#include "effects/pages/effect_page.h"

#include <array>

class BandEffect;
class EqualizerEffect;
class Fader;
class LevelFrame;
class NumberEdit;
class NumberFrame;
class PassEffect;
class QButtonGroup;
class QGroupBox;

// The graphic equaliser's page: a vertical fader per band in dB and the
// output level.
class EqualizerPage final : public EffectPageForm {
    Q_OBJECT
public:
    explicit EqualizerPage(EqualizerEffect& effect, QWidget* parent = nullptr);
    void showSettings() override;

    std::array<Fader*, 7> bandFaders {};
    std::array<NumberEdit*, 7> bands {};
    LevelFrame* volumeFrame;

private:
    void bandChange();

    EqualizerEffect& equalizer_;
};

// Two radio buttons in a titled box; button 0 is checked by default.
struct ChoiceBox {
    QGroupBox* box = nullptr;
    QButtonGroup* group = nullptr;
};

// The low-pass/high-pass page.
class PassPage final : public EffectPageForm {
    Q_OBJECT
public:
    explicit PassPage(PassEffect& effect, QWidget* parent = nullptr);
    void showSettings() override;

    NumberFrame* initial;
    NumberFrame* final;
    NumberFrame* steepness;
    ChoiceBox type; // 0 Lowpass, 1 Highpass
    ChoiceBox sweep; // 0 Static, 1 Dynamic

private:
    void change();

    PassEffect& pass_;
};

// The band-pass/band-stop page.
class BandPage final : public EffectPageForm {
    Q_OBJECT
public:
    explicit BandPage(BandEffect& effect, QWidget* parent = nullptr);
    void showSettings() override;
    // Refuses a range narrower than 20 Hz.
    bool applyPage() override;

    NumberFrame* initialFrom;
    NumberFrame* initialTo;
    NumberFrame* finalFrom;
    NumberFrame* finalTo;
    NumberFrame* steepness;
    ChoiceBox type; // 0 Bandpass, 1 Bandstop
    ChoiceBox sweep; // 0 Static, 1 Dynamic

private:
    void change();

    BandEffect& band_;
};
