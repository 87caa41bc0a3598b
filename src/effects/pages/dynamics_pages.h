#pragma once

#include "effects/pages/effect_page.h"

class CompressorGraph;
class DeclickEffect;
class ExpanderEffect;
class LevelFrame;
class MaximizeEffect;
class NumberFrame;
class QCheckBox;
class QComboBox;
class QLabel;
class SilencerEffect;

// The compressor/expander's page: mode, multiplier, threshold, attack with
// a list of common ones, release, the two switches, and the curve.
class ExpanderPage final : public EffectPageForm {
    Q_OBJECT
public:
    explicit ExpanderPage(ExpanderEffect& effect, QWidget* parent = nullptr);
    void showSettings() override;

    QComboBox* mode; // 0 expand, 1 compress
    LevelFrame* multiplier;
    LevelFrame* threshold;
    NumberFrame* attack;
    QComboBox* attackList;
    NumberFrame* release;
    QCheckBox* anticipate;
    QCheckBox* smoother;
    CompressorGraph* graph;

private:
    void settingsChange();

    ExpanderEffect& expander_;
};

// Maximise: the target level, and each channel's peak the scan found.
class MaximizePage final : public EffectPageForm {
    Q_OBJECT
public:
    explicit MaximizePage(MaximizeEffect& effect, QWidget* parent = nullptr);
    void showSettings() override;

    LevelFrame* volumeFrame;
    QLabel* leftPeak;
    QLabel* rightPeak;

private:
    MaximizeEffect& maximize_;
};

// Silence reduction: the shortest quiet run that is shortened (also the
// length of the join) and the threshold.
class SilenceReductionPage final : public EffectPageForm {
    Q_OBJECT
public:
    explicit SilenceReductionPage(SilencerEffect& effect, QWidget* parent = nullptr);
    void showSettings() override;

    NumberFrame* minimumLength;
    LevelFrame* threshold;

private:
    void settingsChange();

    SilencerEffect& silencer_;
};

// The click filter: its tolerance in per cent.
class PopClickPage final : public EffectPageForm {
    Q_OBJECT
public:
    explicit PopClickPage(DeclickEffect& effect, QWidget* parent = nullptr);
    void showSettings() override;

    NumberFrame* tolerance;

private:
    DeclickEffect& declick_;
};

// The text a peak shows: "0.5000 (-6.02dB)".
QString peakText(double peak);
