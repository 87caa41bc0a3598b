#pragma once

#include "devices/capture_device.h"
#include "devices/output_device.h"
#include "devices/playback_control.h"
#include "devices/record_control.h"
#include "devices/record_hint.h"
#include "devices/sound_player.h"
#include "devices/system_backend.h"
#include "effects/pages/effect_preview.h"
#include "soundwindow/transport.h"

struct ControlSettings;

#include <QObject>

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
    void stopRecording(SoundDocument& document) override;
    void pauseRecording(SoundDocument& document) override;
    bool isPlaying(const SoundDocument& document) const override;
    bool isRecording(const SoundDocument& document) const override;
    bool isFollowingView() const override { return false; }
    int64_t playCursor(const SoundDocument& document) override;
    bool record(SoundDocument& document) override;
    SoundDocument* recordingDocument() override { return recorder_.recordingDocument(); }
    int64_t recordCursor() { return recorder_.recordCursor(); }
    RecordControl& recorder() { return recorder_; }
    // The devices themselves, for the visuals' recent frames and positions.
    OutputDevice& outputDevice() { return output_; }
    CaptureDevice& captureDevice() { return capture_; }
    // What the record settings window tells about the recording of document;
    // without a mixer (tests' cards) the inputs are "None!".
    RecordHint recordHint(const SoundDocument& document);
    void setMixer(std::unique_ptr<MixerAccess> mixer) { mixer_ = std::move(mixer); }
    // The control window's transport. Play modes (Device::Normal, Fast,
    // Rewind) over the document's selection and view: while the document
    // plays, another mode switches without a restart and plain play again
    // restarts.
    bool playSound(SoundDocument& document, int32_t mode, bool secondButton, int64_t firstVisible, int64_t lastVisible);
    // Stops whatever plays.
    void stopPlayback();
    // While playing: between paused and normal.
    void togglePause();
    // What plays now: its document (none for a preview), and the mode.
    bool outputRunning() const { return output_.state() == Device::Running; }
    int32_t outputMode() const { return output_.mode(); }
    SoundDocument* playingDocument() const;
    // The stored play buttons, speeds, qualities, devices, faders and record
    // options; a changed device, quality or latency reopens the device.
    void apply(const ControlSettings& settings);
    void setVolume(int32_t percent) { output_.setVolume(static_cast<float>(percent) / 100.0f); }
    void setBalance(int32_t percent) { output_.setBalance(percent); }
    void setSpeed(double speed) { output_.setSpeed(static_cast<int32_t>(speed * 1000 + 0.5)); }
    AudioBackend& backend() { return backend_; }
    // Stops and closes both devices, so that the troubleshooting report can
    // open each device itself; the next play or recording opens them again.
    void closeDevices();
    std::string outputDeviceName() { return output_.deviceName(); }
    std::string captureDeviceName() { return capture_.deviceName(); }
    MixerAccess* mixer() { return mixer_.get(); }
    // The record mode asked for: bounded records over the selection (from
    // the cursor on when nothing is selected), looped over it again and
    // again, unbounded from the cursor until stopped.
    RecordMode recordMode = RecordMode::Bounded;

    // Called on the interface thread after a recording was committed into
    // document (or a cue added to it), so that its window redraws.
    std::function<void(SoundDocument& document)> recorded;

private:
    void deliverRecording();

public:
    // The settings dialogs' previews.
    bool play(Train& train) override;
    void stop() override;
    bool playing() const override;

private:
    DeviceTransport(std::unique_ptr<AudioBackend> system, std::function<void(const std::string&)> tell);

    std::unique_ptr<AudioBackend> system_; // the sound server's or ALSA, when not given one
    AudioBackend& backend_;
    mutable OutputDevice output_;
    PlaybackControl playback_;
    std::unique_ptr<SoundPlayWindow> window_;
    // Commits and cues posted from the device threads arrive here through
    // the event loop; queued calls die with it.
    QObject mailbox_;
    RecordMail mail_;
    mutable CaptureDevice capture_;
    mutable RecordControl recorder_;
    SoundDocument* lastRecorded_ = nullptr; // until its recording is committed
    std::unique_ptr<MixerAccess> mixer_;
};
