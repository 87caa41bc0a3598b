#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

typedef struct fftwf_plan_s* fftwf_plan;

// The window a frame is weighed by before it is transformed. The numbers are
// those stored in settings and typed on command lines.
enum class FourierWindow : int32_t { Rectangular = 0, Hann = 1, TriangleOnPedestal = 2, Kaiser = 3 };

// The window of a stored number; none for any other number, since its gain
// would be infinite.
std::optional<FourierWindow> fourierWindowNumbered(int number);

// The real transform of a power-of-two frame of M samples, scaled 1/M with a
// positive exponent: X[k] = (1/M) sum x[m] e^(+2 pi i k m / M), k = 0..M/2,
// held in data() as (re, im) pairs. FFTW does the work; its plans are made
// once per size and kept by the object.
class Fourier {
public:
    Fourier();
    virtual ~Fourier();
    Fourier(const Fourier&) = delete;
    Fourier& operator=(const Fourier&) = delete;

    // A frame of 2^log2Size samples, log2Size from 1 to 20.
    void setSize(int log2Size);
    int size() const { return size_; }
    int points() const { return size_ / 2; }

    // The Kaiser window's beta is 7.
    void setWindow(FourierWindow type);
    FourierWindow windowType() const { return windowType_; }
    // 1 / the sum of the window's values.
    float windowGain() const { return windowGain_; }
    const float* window() const { return window_.data(); }

    // M + 2 floats: the frame in, the spectrum out.
    float* data() { return data_.get(); }
    void forward();
    // Back from bins 0..M/2 to the M samples forward started from.
    void inverse();

    // M samples taken every stride floats, windowed when asked, transformed.
    float* analyse(const float* samples, int stride, bool windowed);
    // Magnitudes of bins 0..M/2-1 over the first M/2 floats of data(); in
    // decibels floored at -(floorDb div 20) * 20 when floorDb is not 0.
    float* magnitudes(const float* samples, int stride, int floorDb);

private:
    struct FftwFree {
        void operator()(float* p) const;
    };
    struct Plans {
        fftwf_plan forward = nullptr;
        fftwf_plan inverse = nullptr;
    };
    void buildWindow();

    int log2Size_ = 0;
    int size_ = 0;
    int allocated_ = 0;
    FourierWindow windowType_ = FourierWindow::Hann;
    float windowGain_ = 1.0f;
    std::vector<float> window_;
    std::unique_ptr<float[], FftwFree> data_;
    std::array<Plans, 21> plans_ {};
};
