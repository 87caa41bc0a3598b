/*
 * Keeps the process-wide playback object the sound windows use, which falls back to a transport
 * that does nothing, and the one shared WaveOptions.
 */
#include "soundwindow/transport.h"

#include "soundwindow/wave_options.h"

namespace {

class SilentTransport : public Transport {
public:
    void play(SoundDocument&, int64_t, int64_t, bool) override { }
    void stop(SoundDocument&) override { }
    void pause(SoundDocument&) override { }
    void stopRecording(SoundDocument&) override { }
    void pauseRecording(SoundDocument&) override { }
    bool isPlaying(const SoundDocument&) const override { return false; }
    bool isRecording(const SoundDocument&) const override { return false; }
    bool isFollowingView() const override { return false; }
};

SilentTransport silent;
// Never null: setTransport puts the silent one back in place of null.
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
    // Made on first use and shared by every caller.
    static WaveOptions options;
    return options;
}
