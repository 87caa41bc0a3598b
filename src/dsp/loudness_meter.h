#pragma once

#include <cstdint>
#include <memory>

// Loudness as broadcast and streaming deliver to it (ITU-R BS.1770 with the
// EBU's gating): integrated loudness and loudness range over everything
// added, the largest momentary (400 ms) and short-term (3 s) loudness, and
// the true peak. Silence measures as minus infinity.
struct LoudnessFigures {
    double integrated = 0; // LUFS
    double range = 0; // LU
    double truePeak = 0; // dBTP, the largest of the channels
    double momentaryMax = 0; // LUFS
    double shortTermMax = 0; // LUFS
};

class LoudnessMeter {
public:
    // Throws std::invalid_argument for a rate or channel count it cannot
    // measure (1 or 2 channels; rates up to 768 kHz).
    LoudnessMeter(int channels, int32_t rate);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    // Interleaved frames, any count; the momentary and short-term maxima are
    // taken every 100 ms of what was added.
    void add(const float* frames, int64_t count);
    // The figures of everything added so far.
    LoudnessFigures figures();

private:
    struct State;
    std::unique_ptr<State> state_;
};
