// Decoding a 600-second 16-bit stereo WAVE file to float frames through our
// "Wave" type, beside sox decoding the same file to floats, in one run.
#include "audiofile/wave.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// The file is made once and kept between runs; makeFile reuses it whenever it looks complete.
const std::string wavePath = "/tmp/ostrevan-bench-600s.wav";
// Each benchmark sets its mean here after it finishes. A value stays 0 if its benchmark stopped
// with an error, and main then prints no comparison.
double oursSeconds = 0;
double soxSeconds = 0;

void makeFile()
{
    struct stat status;
    // 600 s × 44100 frames × 2 channels × 2 bytes gives 105,840,000 sample bytes. A complete file
    // passes this size test, while a missing or cut-short one is made again.
    if (::stat(wavePath.c_str(), &status) == 0 && status.st_size > 100000000)
        return;
    // sox synthesises 600 s of two sines at 440 and 660 Hz from its null input and lowers them by
    // 6 dB.
    std::string command = "sox -D -R -n -r 44100 -c 2 -b 16 '" + wavePath + "' synth 600 sine 440 sine 660 gain -6";
    // A failure is only reported; the benchmarks then stop when they cannot open or decode the
    // file.
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "cannot make %s with sox\n", wavePath.c_str());
}

void OurWaveToFloat(benchmark::State& state)
{
    std::vector<float> buffer(8192 * 2);
    int64_t frames = 0;
    double total = 0;
    for (auto _ : state) {
        // Opening is timed too, so our figure can be set beside sox's, which includes starting the
        // process.
        auto started = std::chrono::steady_clock::now();
        Wave wave;
        if (wave.Open(wavePath.c_str(), nullptr) != 0) {
            state.SkipWithError("cannot open the file");
            return;
        }
        frames = 0;
        // Read returns frames, not floats; the buffer holds 8192 interleaved stereo frames. The
        // loop ends on 0 or a negative result.
        for (int got; (got = wave.Read(buffer.data(), 8192)) > 0;)
            frames += got;
        benchmark::DoNotOptimize(buffer.data());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    oursSeconds = total / static_cast<double>(state.iterations());
    state.counters["frames"] = static_cast<double>(frames);
}

void SoxToFloat(benchmark::State& state)
{
    // sox writes raw 32-bit floats to /dev/null, so only decoding and conversion are measured.
    std::string command = "sox '" + wavePath + "' -t f32 /dev/null";
    double total = 0;
    for (auto _ : state) {
        auto started = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("sox failed");
            return;
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    soxSeconds = total / static_cast<double>(state.iterations());
}

// Both benchmarks run exactly 5 iterations; sox is registered first and runs first.
BENCHMARK(SoxToFloat)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(OurWaveToFloat)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    makeFile();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (oursSeconds > 0 && soxSeconds > 0)
        std::printf("600 s 16-bit stereo WAVE to float: ours %.1f ms, sox %.1f ms, sox/ours %.2f\n",
                    oursSeconds * 1000, soxSeconds * 1000, soxSeconds / oursSeconds);
    return 0;
}
