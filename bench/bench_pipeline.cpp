// Throughput of the resampler and of a plain processing train, each beside
// sox doing the same work on the same raw float file in the same run. The
// "sox_ratio" counter is our time over sox's: below 1 means faster than sox.
#include "base/file.h"
#include "storage/virtual_sound.h"
#include "pipeline/channel_transforms.h"
#include "pipeline/rate_conversion.h"
#include "pipeline/stream_transforms.h"
#include "pipeline/train.h"
#include "storage/audio_file_storage.h"
#include "support/standalone_sound.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// 60 × 44100 = 2,646,000 frames of two floats each, so the input file is 21,168,000 bytes.
constexpr int rate = 44100;
constexpr int channels = 2;
constexpr int64_t frames = 60LL * rate; // one minute of stereo

// Headerless little-endian 32-bit float frames read with pread, the same
// bytes sox reads with "-t f32".
class RawFloatFile : public Oap::AudioFile {
public:
    // Length counts whole frames; the integer division ignores the bytes of any trailing partial
    // frame.
    explicit RawFloatFile(const std::string& path)
    {
        file_.openForReading(path);
        length_ = file_.size() / (channels * sizeof(float));
    }
    const char* Name() override { return "raw float"; }
    // The file is opened in the constructor, so Open has nothing left to do and reports success.
    int Open(const char*, Oap::Format*) override { return 0; }
    // count is clamped to the frames left, so at the end it asks for zero bytes; with 100 frames
    // left and count 4096 it reads 800 bytes. The bytes read are turned back into whole frames and
    // advance the position.
    int Read(float* buffer, int count) override
    {
        int64_t bytes = file_.readAt(
            buffer, std::min<int64_t>(count, length_ - position_) * channels * 4, position_ * channels * 4);
        // A negative result from readAt is passed on as -3.
        if (bytes < 0)
            return -3;
        int got = static_cast<int>(bytes / (channels * 4));
        position_ += got;
        return got;
    }
    int Seek(int64_t frame) override
    {
        position_ = frame;
        return 0;
    }
    int Close() override { return 0; }
    int Reserved() override { return 0; }
    // The file is read only: Create returns 1 and Write returns -4 on every call.
    int Create(const char*, Oap::Format*) override { return 1; }
    int Write(const float*, int) override { return -4; }
    int Finish() override { return 0; }
    int64_t Length() override { return length_; }
    Oap::FormatList* Formats() override { return nullptr; }
    Oap::Format* CurrentFormat() override { return nullptr; }
    Oap::CueList* GetCues() override { return nullptr; }
    Oap::InfoList* GetInfo() override { return nullptr; }
    Oap::Asker* GetAsker() override { return nullptr; }
    void Attach(Oap::CueList*, Oap::InfoList*, Oap::Asker*) override { }

private:
    File file_;
    int64_t length_ = 0;
    int64_t position_ = 0;
};

// Made once per process, so all benchmarks share one input file; the process id in the folder name
// keeps concurrent runs apart.
struct Workspace {
    std::filesystem::path folder;
    std::string input;
    Workspace()
    {
        folder = std::filesystem::temp_directory_path() / ("ostrevan-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        input = (folder / "input.raw").string();
        std::vector<float> samples(frames * channels);
        uint32_t noise = 1;
        for (int64_t i = 0; i < frames; ++i) {
            // A linear congruential generator with a fixed seed of 1, so the input is the same on
            // every run.
            noise = noise * 1664525u + 1013904223u;
            float tone = static_cast<float>(0.4 * std::sin(2 * M_PI * 440.0 * i / rate));
            // Left channel: the 0.4-amplitude 440 Hz tone plus noise within ±0.05, the generator's
            // top 24 bits scaled to [0, 1) and centred. The right channel is the tone inverted,
            // without noise.
            samples[2 * i] = tone + (static_cast<float>(noise >> 8) / 16777216.0f - 0.5f) * 0.1f;
            samples[2 * i + 1] = -tone;
        }
        File file;
        file.create(input);
        file.write(samples.data(), static_cast<int64_t>(samples.size() * sizeof(float)));
    }
    // The folder, with what sox and the stores wrote into it, is removed when the static instance
    // is destroyed at exit.
    ~Workspace() { std::filesystem::remove_all(folder); }
};

Workspace& workspace()
{
    // A function-local static, so the file is written on first use, not when the binary starts.
    static Workspace instance;
    return instance;
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The best of three sox runs doing the same job, in seconds.
double soxSeconds(const std::string& effects)
{
    // sox writes its result to sox.raw in the same folder; -D turns off its dithering.
    std::string command = "sox -D -t f32 -r 44100 -c 2 " + workspace().input + " -t f32 "
        + (workspace().folder / "sox.raw").string() + " " + effects + " 2>/dev/null";
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        auto start = std::chrono::steady_clock::now();
        // A failed sox run returns 0, which reportAgainstSox turns into a ratio of 0 instead of
        // dividing by it.
        if (std::system(command.c_str()) != 0)
            return 0;
        best = std::min(best, seconds(start));
    }
    return best;
}

// Pumps train into a temporary file store, as a document operation does.
int64_t runIntoStore(Train& train, VirtualSound& document)
{
    // The store starts empty and the TransformWriter appended last fills it; run's result is
    // returned so the work cannot be optimised away.
    RegionRef store = document.createStorage(0, train.channels(), TempFileKind);
    train.append(makeTransform<TransformWriter>(store.get()));
    return train.run();
}

void reportAgainstSox(benchmark::State& state, double ours, double sox)
{
    state.counters["ours_s"] = ours;
    state.counters["sox_s"] = sox;
    // E.g. 0.30 s ours against 0.60 s for sox gives 0.5.
    state.counters["sox_ratio"] = sox > 0 ? ours / sox : 0;
    // Items are input frames, so items per second counts frames taken in per second of the timed
    // loop.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * frames);
}

void ResampleToDifferentRate(benchmark::State& state)
{
    Workspace& files = workspace();
    StandaloneSound document(channels, 48000, TempFileKind);
    // Like soxSeconds, the best run is reported, not the mean.
    double best = 1e9;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        // The train starts at a FileTransform over the raw file; its rate and channel count are
        // set by hand because the raw file has no header.
        Train train(nullptr, makeTransform<FileTransform>(Referencer<Oap::AudioFile>(new RawFloatFile(files.input))));
        train.transform(0)->sampleRate = rate;
        train.transform(0)->channelCount = channels;
        // 44100 to 48000, the job sox does with "rate -q 48000"; the document's 48000 rate is the
        // one its stores are made at.
        train.append(makeTransform<TransformResample>(rate, 48000));
        benchmark::DoNotOptimize(runIntoStore(train, document));
        best = std::min(best, seconds(start));
    }
    reportAgainstSox(state, best, soxSeconds("rate -q 48000"));
}
BENCHMARK(ResampleToDifferentRate)->Unit(benchmark::kMillisecond)->Iterations(3);

void ReaderVolumeWriterTrain(benchmark::State& state)
{
    Workspace& files = workspace();
    StandaloneSound document(channels, rate, TempFileKind);
    // The raw file is wrapped as storage and inserted at frame 0, so the train reads it through
    // the document as an edit would.
    RegionRef source = makeRegion<AudioFileStorage>(document.storage(),
        files.input, Referencer<Oap::AudioFile>(new RawFloatFile(files.input)), channels);
    document.insertRegion(source.get(), 0);
    double best = 1e9;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        // Covers the whole document, from frame 0 to its length.
        TrainEffect train(document, 0, document.length());
        // Scales by 0.5, the job sox does with "vol 0.5".
        train.append(makeTransform<TransformVolume>(0.5f, 0.5f));
        benchmark::DoNotOptimize(runIntoStore(train, document));
        best = std::min(best, seconds(start));
    }
    reportAgainstSox(state, best, soxSeconds("vol 0.5"));
}
BENCHMARK(ReaderVolumeWriterTrain)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
