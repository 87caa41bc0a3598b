#pragma once

#include <cstdint>

class AudioEditor;

// What the sound window asks of playback and recording. The control window
// fills it in; until then a transport that plays nothing stands in.
class Transport {
public:
    virtual ~Transport() = default;
    // yellow: the second play command (its own range mode).
    virtual void play(AudioEditor& document, int64_t from, int64_t to, bool yellow) = 0;
    virtual void stop(AudioEditor& document) = 0;
    virtual void pause(AudioEditor& document) = 0;
    virtual void stopRecording(AudioEditor& document) = 0;
    virtual void pauseRecording(AudioEditor& document) = 0;
    virtual bool isPlaying(const AudioEditor& document) const = 0;
    virtual bool isRecording(const AudioEditor& document) const = 0;
    // Playback follows the view: PgUp/PgDn restart it from the new view.
    virtual bool isFollowingView() const = 0;
    // The frame of document being heard, or −1 when it is not playing.
    virtual int64_t playCursor(const AudioEditor& document) { return -1; }
};

Transport& transport();
// Not owned; none puts the silent stand-in back.
void setTransport(Transport* transport);
