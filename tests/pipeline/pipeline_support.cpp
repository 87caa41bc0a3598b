/*
 * Builds the fixtures the pipeline tests share: in-memory documents cut into regions, reproducible
 * noise and sine arrays, a scripted head transform whose reads can be capped and made to fail, and
 * a drain that collects everything a transform delivers. The reference tools sox and Python are
 * reached through the shell. Sample arrays go out as raw 32-bit float files, and results come back
 * as raw floats or as printed numbers. All temporary files share one folder, made on first use and
 * removed with its contents when the program exits.
 */
#include "pipeline_support.h"

#include "storage/memory_storage.h"
#include "support/required_tools.h"
#include "support/standalone_sound.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

std::unique_ptr<VirtualSound> makeDocument(
    int channels, int rate, const std::vector<float>& samples, int64_t pieceFrames)
{
    // Each piece of at most pieceFrames frames gets its own memory region; with 20000 frames and
    // pieceFrames 8000 the regions start at 0, 8000 and 16000 and hold 8000, 8000 and 4000 frames.
    auto document = std::make_unique<StandaloneSound>(channels, rate, MemoryKind);
    // A trailing partial frame, left when samples.size() is not a multiple of channels, is
    // dropped.
    int64_t frames = static_cast<int64_t>(samples.size()) / channels;
    for (int64_t start = 0; start < frames; start += pieceFrames) {
        int64_t length = std::min(pieceFrames, frames - start);
        RegionRef store = makeRegion<MemoryStorage>(channels, length, false);
        // Writes go in blocks of at most 8192 frames; the source offset counts interleaved values,
        // hence the multiplication by channels, while done is the frame offset inside the region.
        for (int64_t done = 0; done < length; done += 8192) {
            auto piece = static_cast<int32_t>(std::min<int64_t>(8192, length - done));
            store->write(samples.data() + (start + done) * channels, done, piece);
        }
        document->insertRegion(store.get(), start);
    }
    // The selection ends at the last frame.
    document->selectionEnd = frames;
    return document;
}

std::vector<float> noise(int64_t samples, float amplitude, uint32_t seed)
{
    // The same seed gives the same sequence on each run.
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> distribution(-amplitude, amplitude);
    // The count is of values, not frames, so interleaved callers pass frames × channels.
    std::vector<float> result(samples);
    for (auto& sample : result)
        sample = distribution(generator);
    return result;
}

std::vector<float> sine(int64_t frames, int channels, double frequency, double rate, double amplitude)
{
    std::vector<float> result(frames * channels);
    for (int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            result[i * channels + c] = static_cast<float>(amplitude * std::sin(2 * M_PI * frequency * i / rate));
    return result;
}

ScriptedSource::ScriptedSource(
    std::vector<float> samples, int channels, int rate, int32_t chunk, int64_t failAt, int32_t error)
    : samples_(std::move(samples))
    , chunk_(chunk)
    , failAt_(failAt)
    , error_(error)
{
    channelCount = channels;
    sampleRate = rate;
}

int32_t ScriptedSource::read(float* buffer, int32_t count)
{
    ++reads;
    // The failure test comes first, so once failAt frames are out every read returns −error; reads
    // counts failing calls too.
    if (failAt_ >= 0 && position_ >= failAt_)
        return -error_;
    int64_t end = frames();
    // Before the failure the stream is clipped at failAt: with failAt 1500 and chunk 1000 the
    // reads give 1000, then 500, then −error.
    if (failAt_ >= 0)
        end = std::min(end, failAt_);
    // The smallest of the request, the chunk limit and what remains, which is zero at the end.
    auto got = static_cast<int32_t>(std::min<int64_t>({ count, chunk_, end - position_ }));
    if (got <= 0)
        return 0;
    std::copy_n(samples_.data() + position_ * channelCount, static_cast<int64_t>(got) * channelCount, buffer);
    position_ += got;
    return got;
}

void ScriptedSource::reset()
{
    ++resets;
    // Rewinds only the position; failAt stays, so the source fails at the same frame again.
    position_ = 0;
}

std::vector<float> readAll(Ofx::Transform& transform, int32_t blockFrames)
{
    std::vector<float> result;
    // Room for 8192 stereo frames plus slack; blockFrames × channels must fit in it.
    std::vector<float> buffer(2 * 8192 + 64);
    for (;;) {
        int32_t got = transform.read(buffer.data(), blockFrames);
        // A negative count is recorded as a test failure and also ends the loop.
        EXPECT_GE(got, 0);
        if (got <= 0)
            break;
        result.insert(result.end(), buffer.begin(), buffer.begin() + static_cast<int64_t>(got) * transform.channels());
    }
    return result;
}

namespace {

std::string temporaryName(const char* suffix)
{
    // Removed with everything in it when the test program ends.
    static struct Folder {
        std::string path;
        Folder()
        {
            char pattern[] = "/tmp/ostrevan-pipeline-XXXXXX";
            // mkdtemp fills in the XXXXXX with a unique name; this static is built on the first
            // call and destroyed at program exit.
            path = mkdtemp(pattern);
        }
        ~Folder() { std::filesystem::remove_all(path); }
    } folderOwner;
    const std::string& folder = folderOwner.path;
    static int counter = 0;
    // The counter keeps names distinct inside the folder.
    return folder + "/f" + std::to_string(counter++) + suffix;
}

int run(const std::string& command)
{
    int status = std::system(command.c_str());
    // The command's exit code, or −1 when it did not exit normally.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<float> readFloats(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Bytes past the last whole float are ignored; an unreadable file gives an empty vector.
    std::vector<float> result(bytes.size() / sizeof(float));
    std::memcpy(result.data(), bytes.data(), result.size() * sizeof(float));
    return result;
}

} // namespace

std::string writeFloats(const std::vector<float>& samples)
{
    std::string path = temporaryName(".raw");
    std::ofstream out(path, std::ios::binary);
    // Native-order floats, four bytes each, with no header.
    out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 4));
    return path;
}

std::optional<std::vector<float>> runSox(const std::string& before, const std::vector<float>& input, int channels,
    int rate, const std::string& effects, const std::vector<std::vector<float>>& moreInputs,
    const std::vector<std::string>& moreOptions)
{
    // Raw input carries no format of its own, so these options precede each input file.
    std::string format = " -t f32 -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " ";
    std::string command = "sox -D " + before + format + writeFloats(input);
    for (size_t i = 0; i < moreInputs.size(); ++i)
        command
            += " " + (i < moreOptions.size() ? moreOptions[i] : std::string()) + format + writeFloats(moreInputs[i]);
    std::string output = temporaryName(".raw");
    command += " -t f32 " + output + " " + effects + " 2>&1";
    // A nonzero exit, or an abnormal end, gives no result.
    if (run(command) != 0)
        return std::nullopt;
    return readFloats(output);
}

std::string runPython(const std::string& script)
{
    std::string path = temporaryName(".py");
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before Python starts.
    std::ofstream(path) << script;
    std::string command = std::string(referencePythonPath) + " " + path;
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    // If the pipe cannot be opened the output is empty.
    if (!pipe)
        return output;
    char chunk[4096];
    size_t got;
    // Reads until end of file; only standard output is captured.
    while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0)
        output.append(chunk, got);
    pclose(pipe);
    return output;
}

std::vector<double> parseNumbers(const std::string& text)
{
    std::vector<double> numbers;
    const char* at = text.data();
    const char* end = at + text.size();
    while (at < end) {
        while (at < end && std::isspace(static_cast<unsigned char>(*at)))
            ++at;
        if (at == end)
            break;
        double value;
        auto [next, error] = std::from_chars(at, end, value);
        // Parsing stops at the first token that is not a number, keeping those already read.
        if (error != std::errc())
            break;
        numbers.push_back(value);
        at = next;
    }
    return numbers;
}
