#pragma once

#include "devices/output_device.h"
#include "devices/playback_control.h"
#include "devices/sound_player.h"
#include "devices/system_backend.h"
#include "effects/pages/effect_preview.h"
#include "soundwindow/transport.h"

#include <functional>
#include <memory>
#include <string>

// The sound windows' transport over the output device, which the editor
// plays through: the sound server's own protocol when a server answers,
// else ALSA. The device opens on the first play.
class DeviceTransport final : public Transport, public EffectPreview {
public:
    explicit DeviceTransport(std::function<void(const std::string&)> tell);
    // Over another platform (tests' fake card).
    DeviceTransport(AudioBackend& backend, std::function<void(const std::string&)> tell);
    ~DeviceTransport() override;

    void play(SoundDocument& document, int64_t from, int64_t to, PlayCommand command) override;
    void stop(SoundDocument& document) override;
    void pause(SoundDocument& document) override;
    void stopRecording(SoundDocument&) override {}
    void pauseRecording(SoundDocument&) override {}
    bool isPlaying(const SoundDocument& document) const override;
    bool isRecording(const SoundDocument&) const override { return false; }
    bool isFollowingView() const override { return false; }
    int64_t playCursor(const SoundDocument& document) override;

    // The settings dialogs' previews.
    bool play(Train& train) override;
    void stop() override;
    bool playing() const override;

private:
    DeviceTransport(std::unique_ptr<AudioBackend> system, std::function<void(const std::string&)> tell);

    std::unique_ptr<AudioBackend> system_; // the sound server's or ALSA, when not given one
    mutable OutputDevice output_;
    PlaybackControl playback_;
    std::unique_ptr<SoundPlayWindow> window_;
};
