#pragma once

#include <vector>

// Resynthesis by one cosine oscillator per bin. Over a hop each oscillator's
// amplitude and phase increment move in a straight line from the last hop's
// values to the new ones. The phase is counted in 1/16384 of a turn.
class OscillatorBank {
public:
    static constexpr double turn = 16384.0;
    // Samples are made in blocks of this many.
    static constexpr int block = 64;

    // Bins 0..bins-1, all silent with phase 0.
    void setup(int bins);
    // Adds hop samples to out (which holds at least paddedLength(hop)
    // floats, all used as scratch): bin j with amplitude amplitudes[j] and
    // increment increments[j] (table positions per sample); a bin whose
    // amplitude is below 5e-8 keeps its state and adds nothing. Each
    // oscillator has the peak scale.
    void run(const float* amplitudes, const float* increments, int bins, int hop, float scale, float* out);

    static int paddedLength(int hop) { return (hop + block - 1) / block * block; }

private:
    std::vector<double> phase_;
    std::vector<float> lastAmplitude_;
    std::vector<float> lastIncrement_;
};
