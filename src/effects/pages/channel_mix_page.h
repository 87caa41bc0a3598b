#pragma once

#include "effects/pages/effect_page.h"

class ChannelMixEffect;
class QComboBox;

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
