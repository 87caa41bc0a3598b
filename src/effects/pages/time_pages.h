#pragma once

#include "effects/pages/effect_page.h"

class NumberEdit;
class NumberFrame;
class PitchEffect;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QWidget;
class TimeWarpEffect;

// The analysis frame sizes 2^8 to 2^14, each item's data its log2.
QComboBox* frameSizeBox(QWidget* parent, const char* name);
// The overlaps 75, 88, 90 and 95 %, each item's data its percentage.
QComboBox* overlapBox(QWidget* parent, const char* name);
// Selects the item whose data is value, else the nearest below it.
void selectData(QComboBox* box, int value);

// The pitch page: the factor in percent, or in semitones and cents, and
// whether the length is kept (by the vocoder, whose frame and overlap the
// page also sets).
class PitchPage final : public EffectPageForm {
    Q_OBJECT
public:
    explicit PitchPage(PitchEffect& effect, QWidget* parent = nullptr);
    void showSettings() override;

    QButtonGroup* unit; // 0 percent, 1 semitones
    NumberFrame* scale;
    NumberEdit* semitones;
    NumberEdit* cents;
    QCheckBox* preserveLength;
    QComboBox* fftSize;
    QComboBox* overlap;

private:
    void unitChange();
    void settingsChange();
    void enableFields();
    double factor() const;

    PitchEffect& pitch_;
};

// The time-warp page: the algorithm, a speed or a target length, the
// similarity window and search range, the vocoder's frame, overlap and
// synthesis.
class TimeWarpPage final : public EffectPageForm {
    Q_OBJECT
public:
    explicit TimeWarpPage(TimeWarpEffect& effect, QWidget* parent = nullptr);
    void showSettings() override;
    // Refuses a search range wider than the window for the similarity
    // algorithm.
    bool applyPage() override;

    QButtonGroup* algorithm; // 0 rate, 1 similarity, 2 vocoder
    QButtonGroup* by; // 0 speed, 1 length
    NumberFrame* speed; // percent
    NumberFrame* time; // target length in seconds
    NumberFrame* window; // ms
    NumberFrame* search; // ms
    QComboBox* fftSize;
    QComboBox* overlap;
    QCheckBox* synthesis;

private:
    void settingsChange();
    void enableFields();

    TimeWarpEffect& warp_;
    double selection_ = 0;
};
