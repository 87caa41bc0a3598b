#include "soundwindow/transport.h"

#include "soundwindow/wave_options.h"

namespace {

class SilentTransport : public Transport {
public:
    void play(AudioEditor&, int64_t, int64_t, bool) override { }
    void stop(AudioEditor&) override { }
    void pause(AudioEditor&) override { }
    void stopRecording(AudioEditor&) override { }
    void pauseRecording(AudioEditor&) override { }
    bool isPlaying(const AudioEditor&) const override { return false; }
    bool isRecording(const AudioEditor&) const override { return false; }
    bool isFollowingView() const override { return false; }
};

SilentTransport silent;
Transport* current = &silent;

} // namespace

Transport& transport()
{
    return *current;
}

void setTransport(Transport* transport)
{
    current = transport ? transport : &silent;
}

WaveOptions& waveOptions()
{
    static WaveOptions options;
    return options;
}
