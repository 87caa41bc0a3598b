// The cost of one refresh of each built-in visual in a 640 x 240 window on
// a 1 kHz / 3 kHz test signal, the spectrum included once per refresh as
// the visual thread computes it. Canvas visuals should stay under 2 ms and
// OpenGL ones (software rendering here) under 4 ms. "opengl" is 1 when
// the visual drew through OpenGL; "failed" when it raised an error.
#include "visuals/builtin_visual.h"
#include "visuals/refresh_rules.h"
#include "visuals/visual_window.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

QApplication& application()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = { name, nullptr };
    static QApplication* created = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *created;
}

std::vector<float> signal(int offset)
{
    std::vector<float> frames(2 * 2048);
    for (int i = 0; i < 2048; ++i) {
        const double t = (i + offset) / 44100.0;
        frames[2 * i] = 0.8f * static_cast<float>(std::sin(2 * std::numbers::pi * 1000 * t));
        frames[2 * i + 1] = 0.2f * static_cast<float>(std::cos(2 * std::numbers::pi * 3000 * t));
    }
    return frames;
}

void refresh(benchmark::State& state, const char* name)
{
    application();
    VisualWindow window(3, true);
    window.resize(640, 240);
    window.show();
    QApplication::processEvents();
    window.setVisual(VisualPointer(createBuiltinVisual(name)), std::string(name) + " <Ostrevan*>");
    window.setPlayState(PlayState::Playing);
    const bool openGl = std::string(name) == "Bulge" || std::string(name) == "Spinning Logo";
    std::vector<std::vector<float>> blocks;
    for (int i = 0; i < 8; ++i)
        blocks.push_back(signal(i * 735));
    SpectrumFrame spectrum;
    int i = 0;
    for (auto _ : state) {
        const auto& frames = blocks[i++ % blocks.size()];
        const float* bins = spectrum.compute(frames.data(), 2);
        window.renderNow(i / 60.0, frames.data(), bins, 2);
    }
    state.counters["opengl"] = openGl && window.openGlAvailable() ? 1 : 0;
    state.counters["failed"] = window.failed() ? 1 : 0;
}

} // namespace

#define VISUAL(id, name)                                                                                               \
    void id(benchmark::State& state)                                                                                   \
    {                                                                                                                  \
        refresh(state, name);                                                                                          \
    }                                                                                                                  \
    BENCHMARK(id)->Unit(benchmark::kMillisecond)->MinTime(0.5);

VISUAL(Bars3D, "3D Bars")
VISUAL(AnalogMeter, "Analog Meter")
VISUAL(Bars, "Bars")
VISUAL(Blank, "Blank")
VISUAL(BlowingInferno, "Blowing Inferno")
VISUAL(Bulge, "Bulge")
VISUAL(Spectrogram, "Spectrogram")
VISUAL(Spectrum, "Spectrum")
VISUAL(SpinningLogo, "Spinning Logo")
VISUAL(TimeAndStatus, "Time and Status")
VISUAL(VuMeter, "VU Meter")
VISUAL(Waveform, "Waveform")
VISUAL(XyGraph, "X-Y Graph")

// The spectrum alone, which every refresh pays once for all windows.
void SpectrumOnly(benchmark::State& state)
{
    const auto frames = signal(0);
    SpectrumFrame spectrum;
    for (auto _ : state)
        benchmark::DoNotOptimize(spectrum.compute(frames.data(), 2));
}
BENCHMARK(SpectrumOnly)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
