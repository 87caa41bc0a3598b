// The transform through Fourier beside the same FFTW plan called raw, and
// the vocoder's oscillators at 2^14 points against real time (44.1 kHz): the
// counter real_time_ratio is the seconds of sound made per second of work.
#include "dsp/vocoder.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

std::vector<float> noise(int count)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> value(-1, 1);
    std::vector<float> samples(count);
    for (float& s : samples)
        s = value(random);
    return samples;
}

void fourierForward(benchmark::State& state)
{
    const int log2Size = static_cast<int>(state.range(0));
    Fourier fourier;
    fourier.setSize(log2Size);
    std::vector<float> input = noise(fourier.size());
    for (auto _ : state) {
        std::copy(input.begin(), input.end(), fourier.data());
        fourier.forward();
        benchmark::DoNotOptimize(fourier.data()[1]);
    }
}
BENCHMARK(fourierForward)->Arg(10)->Arg(12);

void rawFftwForward(benchmark::State& state)
{
    const int size = 1 << state.range(0);
    auto* data = static_cast<float*>(fftwf_malloc(sizeof(float) * (size + 2)));
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(size, data, reinterpret_cast<fftwf_complex*>(data), FFTW_MEASURE);
    std::vector<float> input = noise(size);
    for (auto _ : state) {
        std::copy(input.begin(), input.end(), data);
        fftwf_execute(plan);
        benchmark::DoNotOptimize(data[1]);
    }
    fftwf_destroy_plan(plan);
    fftwf_free(data);
}
BENCHMARK(rawFftwForward)->Arg(10)->Arg(12);

// White noise: a partial at every third bin or so, all above the floor.
void oscillators14Bits(benchmark::State& state)
{
    constexpr int rate = 44100;
    Vocoder vocoder;
    vocoder.setup(14, 4, 1.0, rate);
    vocoder.setPitch(1.0f);
    std::vector<float> input = noise(1 << 16);
    std::vector<float> output(vocoder.hopOut());
    size_t at = 0;
    int64_t produced = 0;
    for (auto _ : state) {
        state.PauseTiming();
        vocoder.analyseHop(input.data() + at);
        at = (at + vocoder.hopIn()) % (input.size() - vocoder.hopIn());
        state.ResumeTiming();
        vocoder.synthesiseHop(output.data());
        produced += vocoder.hopOut();
        benchmark::DoNotOptimize(output[0]);
    }
    state.counters["real_time_ratio"]
        = benchmark::Counter(static_cast<double>(produced) / rate, benchmark::Counter::kIsRate);
}
BENCHMARK(oscillators14Bits)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
