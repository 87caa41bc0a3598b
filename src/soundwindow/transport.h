#pragma once

#include <cstdint>

class SoundDocument;

// What the sound window asks of playback and recording.
class Transport {
public:
    virtual ~Transport() = default;
    // Which of the two play commands asked: each has its own range mode.
    enum class PlayCommand { First, Second };
    virtual void play(SoundDocument& document, int64_t from, int64_t to, PlayCommand command) = 0;
    virtual void stop(SoundDocument& document) = 0;
    virtual void pause(SoundDocument& document) = 0;
    virtual void stopRecording(SoundDocument& document) = 0;
    virtual void pauseRecording(SoundDocument& document) = 0;
    virtual bool isPlaying(const SoundDocument& document) const = 0;
    virtual bool isRecording(const SoundDocument& document) const = 0;
    // Playback follows the view: PgUp/PgDn restart it from the new view.
    virtual bool isFollowingView() const = 0;
    // The frame of document being heard, or −1 when it is not playing.
    virtual int64_t playCursor(const SoundDocument& document) { return -1; }
    // Records into document over its selection (from its cursor when
    // nothing is selected); false when recording could not start.
    virtual bool record(SoundDocument& document) { return false; }
    // The document being recorded into, or none.
    virtual SoundDocument* recordingDocument() { return nullptr; }
};

// Plays and records nothing: what a window has when no device is there.
class SilentTransport final : public Transport {
public:
    void play(SoundDocument&, int64_t, int64_t, PlayCommand) override { }
    void stop(SoundDocument&) override { }
    void pause(SoundDocument&) override { }
    void stopRecording(SoundDocument&) override { }
    void pauseRecording(SoundDocument&) override { }
    bool isPlaying(const SoundDocument&) const override { return false; }
    bool isRecording(const SoundDocument&) const override { return false; }
    bool isFollowingView() const override { return false; }
};
