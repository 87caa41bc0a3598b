// Runs the reverb over interleaved float32 samples from standard input and
// writes the result to standard output, for comparison with numpy.
//
//   reverb_probe RATE CHANNELS MASK VOLUME TIME DELAYSCALE
#include "effects/reverb.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The samples read, delivered in blocks of an odd size so that the
// reverb's short reads and its second read are exercised.
class Input final : public Ofx::Transform {
public:
    Input(std::vector<float> samples, int rate, int channels, int channelMask)
        : samples_(std::move(samples))
    {
        sampleRate = rate;
        channelCount = channels;
        mask = channelMask;
    }
    int32_t read(float* buffer, int32_t count) override
    {
        const int64_t frames = static_cast<int64_t>(samples_.size()) / channelCount;
        int64_t got = std::min<int64_t>({ int64_t { count }, int64_t { 3001 }, frames - at_ });
        std::memcpy(buffer, samples_.data() + at_ * channelCount, sizeof(float) * got * channelCount);
        at_ += got;
        return static_cast<int32_t>(got);
    }

private:
    std::vector<float> samples_;
    int64_t at_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 7)
        return 2;
    const int rate = std::atoi(argv[1]);
    const int channels = std::atoi(argv[2]);
    std::vector<float> samples;
    float chunk[4096];
    for (size_t got; (got = std::fread(chunk, sizeof(float), 4096, stdin)) > 0;)
        samples.insert(samples.end(), chunk, chunk + got);
    Input input(std::move(samples), rate, channels, std::atoi(argv[3]));
    ReverbEffect reverb;
    reverb.setSettings({ std::atof(argv[4]), std::atof(argv[5]), std::atof(argv[6]) });
    if (!reverb.link(&input))
        return 1;
    std::vector<float> buffer(8192 * static_cast<size_t>(channels));
    for (int32_t got; (got = reverb.read(buffer.data(), 8192)) > 0;)
        std::fwrite(buffer.data(), sizeof(float), static_cast<size_t>(got) * channels, stdout);
    return 0;
}
