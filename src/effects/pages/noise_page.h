#pragma once

#include "effects/pages/shape_page.h"

#include <vector>

class NoiseReductionEffect;
class NumberFrame;
class QButtonGroup;
class QComboBox;

// The noise-reduction page: the reduction envelope over a logarithmic
// frequency axis, drawn over the spectrum of the sound at the chosen time,
// the source of the noise print, the frame and overlap of the analysis, the
// scale on the print and the time the print is taken at.
class NoiseReductionPage final : public ShapePage {
    Q_OBJECT
public:
    explicit NoiseReductionPage(NoiseReductionEffect& effect, QWidget* parent = nullptr);
    void showSettings() override;
    // Takes the print; false, after saying so, when none could be taken.
    bool applyPage() override;

    QButtonGroup* printSource; // 0 Shape, 1 Current, 2 Average, 3 Clipboard
    QComboBox* fftSize;
    QComboBox* overlap;
    NumberFrame* scale; // percent
    NumberFrame* time; // seconds of the source

    // Reads the sound at the chosen time again for the graph.
    void showSpectrum();
    const std::vector<float>& shownLeft() const { return left_; }

protected:
    void pushShape() override;

private:
    bool push();
    void settingsChange();
    void drawSpectrum(QPainter& painter, const QRect& area);

    NoiseReductionEffect& noise_;
    std::vector<float> left_, right_;
};
