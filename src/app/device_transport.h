#pragma once

#include "devices/alsa_backend.h"
#include "devices/device_play.h"
#include "devices/device_player.h"
#include "devices/playback.h"
#include "effects/pages/effect_preview.h"
#include "soundwindow/transport.h"

#include <functional>
#include <memory>
#include <string>

// The sound windows' transport over the output device: until the control
// window exists, the editor plays through this. The device opens on the
// first play.
class DeviceTransport final : public Transport, public EffectPreview {
public:
    explicit DeviceTransport(std::function<void(const std::string&)> tell);
    ~DeviceTransport() override;

    void play(AudioEditor& document, int64_t from, int64_t to, bool yellow) override;
    void stop(AudioEditor& document) override;
    void pause(AudioEditor& document) override;
    void stopRecording(AudioEditor&) override {}
    void pauseRecording(AudioEditor&) override {}
    bool isPlaying(const AudioEditor& document) const override;
    bool isRecording(const AudioEditor&) const override { return false; }
    bool isFollowingView() const override { return false; }
    int64_t playCursor(const AudioEditor& document) override;

    // The settings dialogs' previews.
    bool play(Train& train) override;
    void stop() override;
    bool playing() const override;

private:
    AlsaBackend backend_;
    mutable DevicePlay output_;
    Playback playback_;
    std::unique_ptr<SoundPlayWindow> window_;
};
