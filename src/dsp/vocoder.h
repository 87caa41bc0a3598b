#pragma once

#include "dsp/fourier.h"
#include "dsp/spectral_oscillators.h"

#include <vector>

// A streaming phase vocoder over one channel: each hop of input becomes the
// magnitude and true frequency of every bin, which the caller may change,
// and is resynthesised by inverse transforms overlap-added at another hop
// (time scaling) or by a bank of oscillators at a frequency factor (pitch).
class Vocoder : public Fourier {
public:
    // A frame of 2^log2Size samples, hopIn = M / overlap input samples and
    // hopOut = round(hopIn * stretch) output samples a hop; frequencies in
    // units of rate (1: cycles per sample, a sampling rate: Hz).
    void setup(int log2Size, int overlap, double stretch, int rate);
    // Empties the rings; phases are kept.
    void reset();

    // Above 0, resynthesis by oscillators at that frequency factor; 0 goes
    // back to overlap-add.
    void setPitch(float pitch);

    int hopIn() const { return hopIn_; }
    int hopOut() const { return hopOut_; }

    // Takes hopIn samples; afterwards bin k of data() holds (magnitude,
    // frequency).
    void analyseHop(const float* input);
    // Writes hopOut samples; false while overlap-add has nothing valid yet.
    bool synthesiseHop(float* output);
    // Mode 1 gates bins below values[k], 2 multiplies by it, 3 subtracts it
    // (not below 0); then synthesiseHop.
    bool modifyAndSynthesise(float* output, const float* values, int mode);

    // At equal hops the phases come back as analysed, so a caller that only
    // scales bins may skip them: takes hopIn samples and leaves their
    // complex spectrum, bins 0..N as (re, im), in data().
    void analyseSpectrum(const float* input);
    // Resynthesises the complex spectrum in data() as synthesiseHop does.
    bool synthesiseSpectrum(float* output);

private:
    void takeHop(const float* input);
    bool overlapAdd(float* output);
    bool soundOscillators(float* output);

    int rate_ = 1;
    int hopIn_ = 1;
    int hopOut_ = 1;
    int inputPos_ = 0;
    int outputPos_ = 0;
    bool primed_ = false;
    float pitch_ = 0;
    float lobeGain_ = 1; // a lobe's root energy to its sinusoid's amplitude
    std::vector<float> inputRing_, outputRing_;
    std::vector<float> analysisWindow_, synthesisWindow_;
    std::vector<float> previousRe_, previousIm_; // per bin, the unit phasor it last sounded with
    std::vector<float> expected_; // per bin, its centre frequency's turn over hopIn, in radians
    std::vector<double> synthesisTurns_;
    SpectralOscillators oscillators_;
    bool oscillatorsReady_ = false;
    std::vector<SpectralOscillators::Partial> partials_;
};
