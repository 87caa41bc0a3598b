// Runs the level scans of the offset, volume match and max match effects
// over interleaved float32 samples from standard input and prints what they
// found, for comparison with sox and numpy.
//
//   scan_probe RATE CHANNELS
// prints one line of numbers: the offsets the offset scan proposes (left,
// right), the peaks and the gated RMS of both channels, and the gains of
// max match (left, right).
#include "effects/level_match.h"
#include "effects/level_scanners.h"
#include "effects/offset.h"
#include "pipeline/train_progress.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The samples read, in blocks of an odd size, seeking to whole frames.
class Input final : public Ofx::Transform {
public:
    Input(std::vector<float> samples, int rate, int channels)
        : samples_(std::move(samples))
    {
        sampleRate = rate;
        channelCount = channels;
    }
    int32_t read(float* buffer, int32_t count) override
    {
        int64_t got = std::min<int64_t>({ int64_t { count }, int64_t { 3001 }, frames() - at_ });
        std::memcpy(buffer, samples_.data() + at_ * channelCount, sizeof(float) * got * channelCount);
        at_ += got;
        return static_cast<int32_t>(got);
    }
    bool seek(double seconds) override
    {
        at_ = std::clamp<int64_t>(static_cast<int64_t>(seconds * sampleRate + 0.5), 0, frames());
        return true;
    }
    void reset() override { at_ = 0; }
    double position() override { return static_cast<double>(at_) / sampleRate; }
    double startTime() override { return 0; }
    double endTime() override { return static_cast<double>(frames()) / sampleRate; }

private:
    int64_t frames() const { return static_cast<int64_t>(samples_.size()) / channelCount; }
    std::vector<float> samples_;
    int64_t at_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const int rate = std::atoi(argv[1]);
    const int channels = std::atoi(argv[2]);
    std::vector<float> samples;
    float chunk[4096];
    for (size_t got; (got = std::fread(chunk, sizeof(float), 4096, stdin)) > 0;)
        samples.insert(samples.end(), chunk, chunk + got);
    Input input(std::move(samples), rate, channels);

    OffsetEffect offset;
    if (!offset.link(&input) || !offset.scan(*new TrainProgress) || !offset.scanOffsets())
        return 1;
    TransformScanLevels levels;
    TransformScanAverage average;
    input.reset();
    if (!average.link(&input) || !levels.link(&average) || !scanToEnd(levels, nullptr))
        return 1;
    MaxMatchEffect maxMatch;
    input.reset();
    if (!maxMatch.link(&input) || !maxMatch.scan(*new TrainProgress))
        return 1;
    std::printf("%.17g %.17g %.17g %.17g %.17g %.17g %.9g %.9g\n", offset.leftOffset(), offset.rightOffset(),
        levels.left().peak, levels.right().peak, average.leftRms(), average.rightRms(), maxMatch.leftGain(),
        maxMatch.rightGain());
    return 0;
}
