// Decoding a 300-second stereo FLAC and AAC (m4a) file to float frames
// through our "System" type, beside ffmpeg decoding the same file to
// 32-bit floats, in one run.
#include "audiofile/media_file.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Files are named folder + "300s." + extension, e.g. "/tmp/ostrevan-bench-media-300s.flac", and
// stay between runs, so later runs skip making them.
const std::string folder = "/tmp/ostrevan-bench-media-";
// Mean seconds per run keyed by extension, filled as each benchmark finishes and compared by main
// once all have run.
std::map<std::string, double> oursSeconds;
std::map<std::string, double> ffmpegSeconds;

std::string pathOf(const std::string& extension)
{
    return folder + "300s." + extension;
}

void makeFiles()
{
    // Each entry pairs an extension with extra ffmpeg options: FLAC takes ffmpeg's defaults for
    // the extension, AAC is asked for 192 kbit/s.
    const std::pair<const char*, const char*> files[] = { { "flac", "" }, { "m4a", "-c:a aac -b:a 192k" } };
    for (const auto& [extension, options] : files) {
        struct stat status;
        // A file over 1,000,000 bytes counts as made; a missing or smaller one, such as one left
        // by an interrupted run, is made again, and -y overwrites it.
        if (::stat(pathOf(extension).c_str(), &status) == 0 && status.st_size > 1000000)
            continue;
        std::string command = "ffmpeg -v error -y -f lavfi -i 'sine=frequency=440:duration=300' -f lavfi -i "
                              "'sine=frequency=660:duration=300' -filter_complex '[0][1]amerge=inputs=2' -ac 2 "
            + std::string(options) + " '" + pathOf(extension) + "'";
        // A failure is only reported; the benchmarks for that file then fail to open it and skip
        // with an error.
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "cannot make %s with ffmpeg\n", pathOf(extension).c_str());
    }
}

template <typename Work> double seconds(Work&& work)
{
    auto started = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

void Ours(benchmark::State& state, const std::string& extension)
{
    std::vector<float> buffer(32768 * 2);
    int64_t frames = 0;
    double total = 0;
    for (auto _ : state) {
        bool opened = true;
        // Opening, decoding and destroying the MediaFile all fall inside the timed lambda, so the
        // figure covers what ffmpeg's whole process does.
        total += seconds([&] {
            MediaFile file;
            if (file.Open(pathOf(extension).c_str(), nullptr) != 0) {
                opened = false;
                return;
            }
            // Reset on each run so the counter shows the frames of one full decode, not the sum
            // over iterations.
            frames = 0;
            for (int got; (got = file.Read(buffer.data(), 32768)) > 0;)
                frames += got;
            benchmark::DoNotOptimize(buffer.data());
        });
        // Checked outside the lambda because only a return here leaves the benchmark loop.
        if (!opened) {
            state.SkipWithError("cannot open the file");
            return;
        }
    }
    oursSeconds[extension] = total / static_cast<double>(state.iterations());
    state.counters["frames"] = static_cast<double>(frames);
}

void Ffmpeg(benchmark::State& state, const std::string& extension)
{
    // Raw 32-bit floats go to /dev/null, so no disk write is timed.
    const std::string command = "ffmpeg -v error -i '" + pathOf(extension) + "' -f f32le -y /dev/null";
    double total = 0;
    for (auto _ : state) {
        bool ran = true;
        total += seconds([&] { ran = std::system(command.c_str()) == 0; });
        if (!ran) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
    }
    ffmpegSeconds[extension] = total / static_cast<double>(state.iterations());
}

BENCHMARK_CAPTURE(Ffmpeg, flac, std::string("flac"))->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(Ours, flac, std::string("flac"))->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(Ffmpeg, m4a, std::string("m4a"))->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(Ours, m4a, std::string("m4a"))->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    makeFiles();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A comparison is printed only when both sides recorded a positive time; operator[] gives 0
    // for a missing key. A ratio above 1 means ours is faster.
    for (const auto& [extension, ours] : oursSeconds)
        if (ours > 0 && ffmpegSeconds[extension] > 0)
            std::printf("300 s stereo %s to float: ours %.1f ms, ffmpeg %.1f ms, ffmpeg/ours %.2f\n", extension.c_str(),
                ours * 1000, ffmpegSeconds[extension] * 1000, ffmpegSeconds[extension] / ours);
    return 0;
}
