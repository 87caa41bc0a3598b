#pragma once

#include "storage/virtual_sound.h"
#include "ostrevan/transform.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Fixtures shared by the pipeline tests: documents made from sample arrays,
// a scripted head transform, and the outside tools used as references.

// A document holding samples (interleaved) in memory stores of at most
// pieceFrames frames each, so reads cross region boundaries.
std::unique_ptr<VirtualSound> makeDocument(
    int channels, int rate, const std::vector<float>& samples, int64_t pieceFrames = 1 << 30);

// Deterministic noise in [−amplitude, amplitude).
std::vector<float> noise(int64_t samples, float amplitude, uint32_t seed);
std::vector<float> sine(int64_t frames, int channels, double frequency, double rate, double amplitude);

// A head that delivers samples, at most chunk frames per read (short reads
// are allowed by the interface), and fails with −error once failAt frames
// have been delivered.
class ScriptedSource : public Ofx::Transform {
public:
    ScriptedSource(std::vector<float> samples, int channels, int rate, int32_t chunk = 8192, int64_t failAt = -1,
        int32_t error = 3);
    int32_t read(float* buffer, int32_t count) override;
    void reset() override;
    double position() override { return static_cast<double>(position_) / sampleRate; }
    double startTime() override { return 0.0; }
    double endTime() override { return static_cast<double>(frames()) / sampleRate; }
    int64_t frames() const { return static_cast<int64_t>(samples_.size()) / channelCount; }
    void setFailAt(int64_t failAt) { failAt_ = failAt; }

    int reads = 0;
    int resets = 0;

private:
    std::vector<float> samples_;
    int32_t chunk_;
    int64_t failAt_;
    int32_t error_;
    int64_t position_ = 0;
};

// Everything a transform delivers, read in blocks of blockFrames; a
// negative count fails the test and stops.
std::vector<float> readAll(Ofx::Transform& transform, int32_t blockFrames = 8192);

// sox run on raw 32-bit float input: sox -t f32 -r rate -c channels in
// [extra inputs] -t f32 out effects. Empty when sox failed; tests check
// for it first with requireTool (support/required_tools.h).
std::optional<std::vector<float>> runSox(const std::string& before, const std::vector<float>& input, int channels,
    int rate, const std::string& effects, const std::vector<std::vector<float>>& moreInputs = {},
    const std::vector<std::string>& moreOptions = {});

// Runs script with Debian's Python, where numpy and scipy are installed
// (tests check for them first with requirePythonModule); its standard output.
std::string runPython(const std::string& script);
// Parses whitespace-separated numbers.
std::vector<double> parseNumbers(const std::string& text);
std::string writeFloats(const std::vector<float>& samples); // a temporary raw file, removed at exit
