#pragma once

#include "devices/volume_mixer.h"

#include <QWidget>

#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QSlider;
class QSpinBox;

// The control properties' volume page (of the sound card's mixer, not an
// effect's volume): the mixer devices, and for the
// record mixer of the chosen one the master input level and its mute, then
// one row per input with its level and whether it is selected. Changes are
// written to the mixer at once.
class ControlVolumePage : public QWidget {
    Q_OBJECT
public:
    explicit ControlVolumePage(MixerAccess& access, QWidget* parent = nullptr);

    // The device shown (the stored "Volume Device").
    void selectDevice(int device);
    int device() const;
    RecordMixer& mixer() { return *mixer_; }

private:
    void load();
    void readSelection();

    MixerAccess& access_;
    std::unique_ptr<RecordMixer> mixer_;
    QComboBox* deviceBox_;
    QSlider* masterBar_;
    QSpinBox* masterNum_;
    QCheckBox* masterMute_;
    QGridLayout* rows_;
    QWidget* rowsHolder_;
    std::vector<QCheckBox*> selects_;
};
