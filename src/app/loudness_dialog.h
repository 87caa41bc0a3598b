#pragma once

#include "dsp/loudness_meter.h"

#include <QDialog>
#include <memory>

namespace Ui {
class LoudnessDialog;
}

// What a loudness analysis measured, and over what.
class LoudnessDialog : public QDialog {
    Q_OBJECT
public:
    // range: what was measured, as the user reads it ("Selection 0:01.000 –
    // 0:05.000, both channels").
    LoudnessDialog(const LoudnessFigures& figures, const QString& range, QWidget* parent = nullptr);
    ~LoudnessDialog() override;

    std::unique_ptr<Ui::LoudnessDialog> ui;
};

// A figure with one decimal and its unit, or a dash for what silence leaves
// undefined.
QString loudnessText(double value, const char* unit);
