#include "audiofile/ffmpeg_codec.h"

namespace {

class FfmpegService final : public CompressionService {
public:
    std::unique_ptr<CompressionStream> open(const WaveRecord&, const WaveRecord&) override { return nullptr; }
    std::vector<WaveRecord> formats() override { return {}; }
    std::string tagName(int) override { return {}; }
    std::string details(const WaveRecord&) override { return {}; }
};

} // namespace

CompressionService& ffmpegCompressionService()
{
    static FfmpegService service;
    return service;
}
