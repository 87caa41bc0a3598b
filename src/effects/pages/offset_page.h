#pragma once

#include "effects/pages/effect_page.h"

class NumberFrame;
class OffsetEffect;
class QPushButton;
class QTimer;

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
