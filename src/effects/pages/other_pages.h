#pragma once

#include "effects/pages/effect_page.h"

class ChannelMixEffect;
class FlangerEffect;
class LevelFrame;
class MatchEffect;
class MechanizeEffect;
class NumberFrame;
class OffsetEffect;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class RemoveVocalsEffect;
class SmootherEffect;

// The page of Offset: the value added to each channel, and a scan that
// proposes minus the selection's own offset.
class OffsetPage final : public EffectPageForm {
    Q_OBJECT
public:
    explicit OffsetPage(OffsetEffect& effect, QWidget* parent = nullptr);
    void showSettings() override;

    NumberFrame* left;
    NumberFrame* right;
    QPushButton* scan;

    void scanClick();

private:
    void settingsChange();
    void updateScan();

    OffsetEffect& offset_;
    QTimer* idle_;
};

// The page of Channel mix: how each output channel is made.
class ChannelMixPage final : public EffectPageForm {
    Q_OBJECT
public:
    explicit ChannelMixPage(ChannelMixEffect& effect, QWidget* parent = nullptr);
    void showSettings() override;

    QComboBox* leftChannel;
    QComboBox* rightChannel;

private:
    void settingsChange();

    ChannelMixEffect& mix_;
};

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
