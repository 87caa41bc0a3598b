#pragma once

#include <cstdint>

class SoundDocument;

// What the sound window asks of playback and recording. The control window
// fills it in; until then a transport that plays nothing stands in.
class Transport {
public:
    virtual ~Transport() = default;
    // yellow: the second play command (its own range mode).
    virtual void play(SoundDocument& document, int64_t from, int64_t to, bool yellow) = 0;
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
};

Transport& transport();
// Not owned; none puts the silent stand-in back.
void setTransport(Transport* transport);
