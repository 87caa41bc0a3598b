// MP3 decoding and encoding through our "MPEG Audio" type beside the mpg123
// and lame programs on the same 120-second stereo file, in one run. lame
// runs without its loudness analysis, which our encoder does not do.
#include "audiofile/mpeg.h"
#include "audiofile/wave.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// The wave and MP3 inputs stay in /tmp between runs and are made only when missing or small; every
// encode overwrites the output.
const std::string wavePath = "/tmp/ostrevan-bench-mp3-120s.wav";
const std::string mp3Path = "/tmp/ostrevan-bench-mp3-120s.mp3";
const std::string outPath = "/tmp/ostrevan-bench-mp3-out.mp3";
constexpr int rate = 44100;

// Mean seconds per run for our side and the external program, filled by the benchmarks and
// compared in main.
struct Timing {
    double ours = 0;
    double theirs = 0;
};
Timing decoding, encoding;
// Interleaved stereo samples of the wave file, loaded before the benchmarks so reading it is not
// part of our encoding time.
std::vector<float> source;

bool exists(const std::string& path)
{
    struct stat status;
    // Files of 1,000,000 bytes or less count as missing, so a truncated file from a failed run is
    // made again.
    return ::stat(path.c_str(), &status) == 0 && status.st_size > 1000000;
}

void makeFiles()
{
    // Pink noise and a 440 Hz sine are mixed, made stereo and written as 16-bit PCM at 44.1 kHz.
    if (!exists(wavePath)
        && std::system(("ffmpeg -v error -y -f lavfi -i 'anoisesrc=d=120:c=pink:a=0.2' -f lavfi -i "
                        "'sine=f=440:d=120' -filter_complex '[0][1]amix=inputs=2,aformat=channel_layouts=stereo' "
                        "-ar 44100 -c:a pcm_s16le '"
               + wavePath + "'")
                           .c_str())
            != 0)
        std::fprintf(stderr, "cannot make %s with ffmpeg\n", wavePath.c_str());
    // The MP3 is made from the wave at 128 kbit/s, the same rate the encode benchmarks use.
    if (!exists(mp3Path) && std::system(("lame --quiet -b 128 '" + wavePath + "' '" + mp3Path + "'").c_str()) != 0)
        std::fprintf(stderr, "cannot make %s with lame\n", mp3Path.c_str());
}

double seconds(std::chrono::steady_clock::time_point started)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

void OurDecode(benchmark::State& state)
{
    std::vector<float> buffer(8192 * 2);
    double total = 0;
    for (auto _ : state) {
        // Taken before the Mpeg is constructed, so opening and closing are timed with the
        // decoding, as mpg123's whole process is.
        auto started = std::chrono::steady_clock::now();
        Mpeg file;
        if (file.Open(mp3Path.c_str(), nullptr) != 0) {
            state.SkipWithError("cannot open the file");
            return;
        }
        // Reads until Read returns zero or less; the decoded samples are discarded.
        while (file.Read(buffer.data(), 8192) > 0) { }
        benchmark::DoNotOptimize(buffer.data());
        total += seconds(started);
    }
    decoding.ours = total / static_cast<double>(state.iterations());
}

void Mpg123Decode(benchmark::State& state)
{
    // -s writes raw samples to standard output, sent to /dev/null so no disk write is timed.
    std::string command = "mpg123 -q -s '" + mp3Path + "' > /dev/null";
    double total = 0;
    for (auto _ : state) {
        auto started = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("mpg123 failed");
            return;
        }
        total += seconds(started);
    }
    decoding.theirs = total / static_cast<double>(state.iterations());
}

// The samples the encoders take, read before the timing.
void loadSource()
{
    Wave wave;
    // If the wave cannot be opened, source stays empty and our encoder is given no samples.
    if (wave.Open(wavePath.c_str(), nullptr) != 0)
        return;
    // Sized for the whole length first and shrunk to what was read if a Read stops early. Each
    // Read asks for at most 8192 frames and never past the end: with 10,000 frames left it asks
    // for 8192, then 1808.
    source.resize(static_cast<size_t>(wave.Length()) * 2);
    int64_t frames = 0;
    for (int got; frames < wave.Length()
         && (got = wave.Read(
                 source.data() + frames * 2, static_cast<int>(std::min<int64_t>(8192, wave.Length() - frames))))
             > 0;)
        frames += got;
    source.resize(static_cast<size_t>(frames) * 2);
}

void OurEncode(benchmark::State& state)
{
    double total = 0;
    for (auto _ : state) {
        auto started = std::chrono::steady_clock::now();
        Mpeg file;
        MpegFormat format;
        // Joint stereo, matching lame's "-m j".
        format.mode = MpegFormat::ChannelMode::JointStereo;
        if (file.Create(outPath.c_str(), &format) != 0) {
            state.SkipWithError("cannot create the file");
            return;
        }
        // done counts floats, so each step is 8192 frames of two channels; the last block's
        // remaining floats are halved into frames, e.g. 1000 floats left gives 500 frames.
        for (size_t done = 0; done < source.size(); done += 8192 * 2)
            file.Write(source.data() + done, static_cast<int>(std::min<size_t>(8192 * 2, source.size() - done) / 2));
        // Finish is timed too, so flushing the encoder's last frames counts.
        file.Finish();
        total += seconds(started);
    }
    encoding.ours = total / static_cast<double>(state.iterations());
}

void LameEncode(benchmark::State& state)
{
    // lame reads the wave file itself, so its time includes reading the input, which our side does
    // in loadSource before any timing.
    std::string command = "lame --quiet --noreplaygain -b 128 -m j '" + wavePath + "' '" + outPath + "'";
    double total = 0;
    for (auto _ : state) {
        auto started = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("lame failed");
            return;
        }
        total += seconds(started);
    }
    encoding.theirs = total / static_cast<double>(state.iterations());
}

BENCHMARK(Mpg123Decode)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(OurDecode)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(LameEncode)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(OurEncode)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    makeFiles();
    loadSource();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Each line is printed only when both sides recorded a time; a skipped benchmark leaves its
    // field at 0. A ratio above 1 means ours is faster.
    if (decoding.ours > 0 && decoding.theirs > 0)
        std::printf("120 s 128 kbit/s stereo MP3 to samples: ours %.0f ms, mpg123 -s %.0f ms, mpg123/ours %.2f\n",
            decoding.ours * 1000, decoding.theirs * 1000, decoding.theirs / decoding.ours);
    if (encoding.ours > 0 && encoding.theirs > 0)
        std::printf("120 s stereo to 128 kbit/s joint stereo MP3: ours %.0f ms, lame %.0f ms, lame/ours %.2f\n",
            encoding.ours * 1000, encoding.theirs * 1000, encoding.theirs / encoding.ours);
    return 0;
}
