#pragma once

#include <vector>

// A bank of oscillators sounded through the inverse transform: each hop, every
// partial is drawn into a spectrum as the transform of the analysis window
// centred on its frequency, so one inverse transform and overlap-add (with the
// vocoder's synthesis window) sound them all. That costs eight bins a partial
// instead of a sample loop a partial, and the overlapping frames cross-fade a
// partial's amplitude and frequency from hop to hop. A partial keeps its phase
// from the previous hop's peak at its bin or a bin beside it, advanced by its
// frequency; a new one starts at the phase it was analysed with.
class SpectralOscillators {
public:
    struct Partial {
        int bin;          // the analysis bin of its peak; partials are at least two bins apart
        double position;  // its frequency in bins of the output spectrum, 0 < position < M / 2
        float amplitude;  // of the sinusoid
        float re, im;     // the analysed bin's unit phasor
    };

    // For frames of window.size() samples under that window (the analysis
    // window the partials were measured with, summing to 1); all silent.
    // The window's tables are made again only when the window changed, so a
    // reset (every preview start) costs nothing.
    void setup(const std::vector<float>& window);

    // Overwrites spectrum (bins 0..M/2 as (re, im), scaled as the vocoder's
    // forward transform) with the partials of one hop; hopOut output samples
    // separate this frame from the last.
    void render(const std::vector<Partial>& partials, int hopOut, float* spectrum);

    // A partial reaches the eight bins from three below its frequency to four
    // above: beyond them the window's side lobes hold less than -53 dB of its
    // energy.
    static constexpr int width = 8;
    // Rows of the kernel per bin of a partial's fractional frequency.
    static constexpr int rowsPerBin = 256;

private:
    void makeTables();

    int size_ = 0;
    int hop_ = 0;
    std::vector<float> window_; // the tables were made for this window
    // Row q holds the window's transform at the eight bins around a partial
    // whose frequency lies q / rowsPerBin of a bin above a whole bin.
    std::vector<float> kernel_;
    std::vector<float> centring_; // e^(i pi b (M - 1) / M) as (re, im): the window's centre, per bin
    std::vector<float> sumRe_, sumIm_; // partials' terms, bins -pad..M/2 + pad
    std::vector<double> lastTurns_;
    std::vector<double> lastPosition_;
    std::vector<int> lastHop_;
    std::vector<float> turns_, amplitudes_, termRe_, termIm_; // per partial of the hop
};
