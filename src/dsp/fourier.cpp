#include "dsp/fourier.h"

#include <fftw3.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <mutex>
#include <numbers>

namespace {

// FFTW's planner is not thread-safe; executing a plan is.
std::mutex& planningLock()
{
    static std::mutex lock;
    return lock;
}

// I0 as its power series, summed until a term adds at most 1e-9 of the sum.
double besselI0(double x)
{
    double sum = 1, term = 1;
    for (int k = 1;; ++k) {
        double factor = x / 2 / k;
        term *= factor * factor;
        sum += term;
        if (term <= sum * 1e-9)
            return sum;
    }
}

} // namespace

void Fourier::FftwFree::operator()(float* p) const
{
    fftwf_free(p);
}

Fourier::Fourier() = default;

Fourier::~Fourier()
{
    std::lock_guard hold(planningLock());
    for (Plans& plans : plans_) {
        if (plans.forward)
            fftwf_destroy_plan(plans.forward);
        if (plans.inverse)
            fftwf_destroy_plan(plans.inverse);
    }
}

void Fourier::setSize(int log2Size)
{
    assert(log2Size >= 1 && log2Size <= 20);
    if (log2Size == log2Size_)
        return;
    log2Size_ = log2Size;
    size_ = 1 << log2Size;
    if (size_ > allocated_) {
        // All buffers come from fftwf_malloc, so a plan made on one runs on
        // any other of the same size.
        data_.reset(static_cast<float*>(fftwf_malloc(sizeof(float) * (size_ + 2))));
        allocated_ = size_;
    }
    for (int i = 0; i < size_ + 2; ++i)
        data_[i] = 0;
    Plans& plans = plans_[log2Size];
    if (!plans.forward) {
        std::lock_guard hold(planningLock());
        // Measuring overwrites the buffer it plans on: a scratch one. Left
        // alone it takes most of a second for a frame of 2048, more for
        // larger ones, whenever an effect or a preview first needs a size;
        // a twentieth of a second finds a plan nearly as fast.
        fftwf_set_timelimit(0.05);
        std::unique_ptr<float[], FftwFree> scratch(static_cast<float*>(fftwf_malloc(sizeof(float) * (size_ + 2))));
        auto* spectrum = reinterpret_cast<fftwf_complex*>(scratch.get());
        plans.forward = fftwf_plan_dft_r2c_1d(size_, scratch.get(), spectrum, FFTW_MEASURE);
        plans.inverse = fftwf_plan_dft_c2r_1d(size_, spectrum, scratch.get(), FFTW_MEASURE);
    }
    buildWindow();
}

std::optional<FourierWindow> fourierWindowNumbered(int number)
{
    if (number < static_cast<int>(FourierWindow::Rectangular) || number > static_cast<int>(FourierWindow::Kaiser))
        return std::nullopt;
    return static_cast<FourierWindow>(number);
}

void Fourier::setWindow(FourierWindow type)
{
    if (type == windowType_)
        return;
    windowType_ = type;
    if (size_)
        buildWindow();
}

void Fourier::buildWindow()
{
    const int m = size_;
    window_.resize(m);
    const double pi = std::numbers::pi;
    double sum = 0;
    for (int i = 0; i < m; ++i) {
        double value = 1;
        switch (windowType_) {
        case FourierWindow::Rectangular:
            break;
        case FourierWindow::Hann:
            value = m > 1 ? 0.5 - 0.5 * std::cos(2 * pi * i / (m - 1)) : 1.0;
            break;
        case FourierWindow::TriangleOnPedestal:
            value = (m - std::abs(i - m / 2.0)) / m;
            break;
        case FourierWindow::Kaiser:
            value = besselI0(7 * std::sqrt(static_cast<double>(i) * (m - i)) / (m / 2.0)) / besselI0(7);
            break;
        }
        window_[i] = static_cast<float>(value);
        sum += window_[i];
    }
    windowGain_ = static_cast<float>(1 / sum);
}

void Fourier::forward()
{
    float* d = data_.get();
    fftwf_execute_dft_r2c(plans_[log2Size_].forward, d, reinterpret_cast<fftwf_complex*>(d));
    // FFTW's exponent is negative and unscaled: conjugate and scale.
    const float scale = 1.0f / size_;
    const int pairs = points() + 1;
    for (int k = 0; k < pairs; ++k) {
        d[2 * k] *= scale;
        d[2 * k + 1] *= -scale;
    }
}

void Fourier::inverse()
{
    float* d = data_.get();
    const int pairs = points() + 1;
    for (int k = 0; k < pairs; ++k)
        d[2 * k + 1] = -d[2 * k + 1];
    d[1] = 0;
    d[2 * points() + 1] = 0;
    fftwf_execute_dft_c2r(plans_[log2Size_].inverse, reinterpret_cast<fftwf_complex*>(d), d);
}

float* Fourier::analyse(const float* samples, int stride, bool windowed)
{
    float* d = data_.get();
    const float* w = window_.data();
    if (windowed)
        for (int i = 0; i < size_; ++i)
            d[i] = samples[static_cast<long>(i) * stride] * w[i];
    else
        for (int i = 0; i < size_; ++i)
            d[i] = samples[static_cast<long>(i) * stride];
    forward();
    return d;
}

float* Fourier::magnitudes(const float* samples, int stride, int floorDb)
{
    float* d = analyse(samples, stride, true);
    const int n = points();
    for (int k = 0; k < n; ++k)
        d[k] = std::sqrt(d[2 * k] * d[2 * k] + d[2 * k + 1] * d[2 * k + 1]);
    if (floorDb != 0) {
        const float floor = static_cast<float>(std::pow(10.0, -(floorDb / 20)));
        constexpr float decibelsPerOctave = 6.020469665527344f;
        for (int k = 0; k < n; ++k)
            d[k] = decibelsPerOctave * std::log2(std::max(d[k], floor));
    }
    return d;
}
