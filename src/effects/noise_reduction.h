#pragma once

#include "dsp/fourier.h"
#include "dsp/vocoder.h"
#include "effects/effect_shape.h"

#include <array>
#include <memory>
#include <vector>

extern const EffectDescriptor noiseReductionDescriptor;

// Removes steady noise by spectral subtraction: each selected channel runs
// through a phase vocoder at equal hops, and before resynthesis a noise
// print, one magnitude per bin, is taken off every bin's magnitude (not
// below zero). The print is a drawn envelope, the peak spectrum of the sound
// at a chosen time (held, or followed as a running average while
// processing), or the peak spectrum of the clipboard sound. The output is as
// long as the input and in step with it.
class NoiseReductionEffect final : public EffectShape {
public:
    enum PrintSource : int32_t { Envelope = 0, CurrentSpectrum = 1, Average = 2, Clipboard = 3 };
    struct Settings {
        int32_t printSource = CurrentSpectrum;
        int32_t fftBits = 11;
        int32_t overlap = 8; // analysis frames per frame length
        double scale = 1.0; // on the print
    };
    // The page's ranges, which stored blocks are held to.
    static constexpr int32_t fewestBits = 8;
    static constexpr int32_t mostBits = 14;
    static constexpr int32_t leastOverlap = 4;
    static constexpr int32_t mostOverlap = 20;
    static constexpr double smallestScale = 0.1;
    static constexpr double largestScale = 2.0;
    static constexpr double lowestHz = 20;
    static constexpr double highestHz = 20000;
    static constexpr double quietestDb = -100;

    NoiseReductionEffect();
    ~NoiseReductionEffect() override;

    // Keeps the progress object for the scans that preparing makes.
    bool scan(Ofx::Progress& progress) override;
    // Keeps the clipboard sound; always accepted.
    bool setAuxiliary(Ofx::Transform* source, int flag) override;

    bool link(Ofx::Transform* from) override;
    void reset() override;
    double position() override;
    int32_t read(float* buffer, int32_t count) override;

    bool WriteConfig(Obase::ConfigWrite& stream) override;
    bool ReadConfig(Obase::ConfigRead& stream) override;

    Settings settings() const;
    // Stores the settings and makes the print, from the sound at `time`
    // (seconds of the source) for the spectrum sources; false when no print
    // could be made. The source is then positioned at time, so that a
    // preview starts where the print was taken, unless processing runs.
    bool apply(const Settings& settings, double time);
    // Brought into the page's ranges; false for a scale that is no number.
    static bool held(Settings& settings);

    bool hasClipboard() const { return clipboard_ != nullptr; }
    int clipboardRate() const { return clipboard_ ? clipboard_->rate() : 0; }
    // The spectrum of M frames of the sound at `seconds`, as the page shows
    // it: in dB floored at -100, M / 2 bins per channel (right empty for a
    // mono sound); none when the source cannot seek.
    bool spectrum(double seconds, std::vector<float>& left, std::vector<float>& right);
    // The print subtracted from a channel's bins, in the vocoder's scale.
    std::vector<float> noisePrint(int channel) const;

protected:
    // The envelope's x is a frequency: nothing moves with the page's point.
    void moveTo(double) override {}

private:
    bool prepare(double time);
    bool envelopePrint(std::vector<float>& print) const;
    // Peak-hold of the windowed magnitudes of frames of M frames from start,
    // one every hop seconds, over length seconds.
    bool peakScan(Ofx::Transform& from, double start, double length, std::vector<float>& print, int& channels);
    void clearProcessing();
    void gather();

    Settings settings_;
    double time_ = 0;
    int size_ = 0; // M
    int hop_ = 0;
    std::array<Vocoder, 2> vocoders_;
    Fourier scanner_;
    Fourier shown_; // the page's spectrum
    std::array<std::vector<float>, 2> noise_;
    std::vector<float> magnitudes_; // of the hop's bins
    std::array<std::vector<float>, 2> staged_;
    std::array<std::vector<float>, 2> synthesised_;
    std::array<std::vector<float>, 2> history_; // input for the channel passed through
    std::vector<float> block_; // source frames, 16384 floats
    std::vector<float> scanBlock_; // M frames of up to two channels
    int64_t framesIn_ = 0;
    int64_t framesOut_ = 0;
    int32_t outputAt_ = 0; // next frame of synthesised_ to deliver
    int32_t outputEnd_ = 0;
    int leadLeft_ = 0; // frames of silence still to go ahead of the sound
    double startTime_ = 0;
    bool sourceEnded_ = false;
    bool processing_ = false;
    Ofx::Progress* progress_ = nullptr;
    std::unique_ptr<Ofx::Transform, void (*)(Ofx::Transform*)> clipboard_;
    std::vector<float> clipboardPrint_;
    int clipboardChannels_ = 0;
    int clipboardSize_ = 0;
};
