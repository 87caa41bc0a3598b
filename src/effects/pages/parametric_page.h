#pragma once

#include "effects/pages/effect_page.h"
#include "effects/parametric_eq.h"

#include <vector>

class NumberEdit;
class ParametricBox;
class QPushButton;

// The parametric equaliser's page: the graph, the current band's number,
// gain, centre and width, and the time within the selection whose spectrum
// the graph shows.
class ParametricPage final : public EffectPageForm {
    Q_OBJECT
public:
    explicit ParametricPage(ParametricEQEffect& effect, QWidget* parent = nullptr);
    void showSettings() override;

    ParametricBox* parametricBox;
    NumberEdit* band;
    QPushButton* addBand;
    QPushButton* removeBand;
    NumberEdit* gain;
    NumberEdit* center;
    NumberEdit* width;
    NumberEdit* time;

    // Reads the sound at `time` again and shows its spectrum.
    void showSpectrum();

private:
    void showBand();
    void pushBands();
    void bandChange();
    void valuesChange();
    void boxPointMoved(int index);
    void addBandClick();
    void removeBandClick();

    ParametricEQEffect& equalizer_;
    std::vector<ParametricEQEffect::Band> bands_;
    int current_ = 0;
};
