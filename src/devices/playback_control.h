#pragma once

#include "devices/output_device.h"
#include "devices/sound_player.h"
#include "document/sound_document.h"

#include <functional>
#include <memory>
#include <string>

class Train;

// The settings of one play button: range mode, loop and loop count.
struct PlayButton {
    int32_t rangeMode = SoundPlayer::All;
    bool loop = false;
    int32_t loopCount = 0;
};

// Starts and stops playback on the output device for the interface thread:
// a sound window in a range mode, an explicit range, or any train. It keeps
// which window is playing, for its play cursor, and stands in the playing
// document as its device train, so that an edit stops playback first.
class PlaybackControl {
public:
    static constexpr const char* cannotStartMessage
        = "Cannot start playback.  Either the sound driver does not support\nthe current quality setting or "
          "sampling rate of the file or an error\noccurred in a plug-in.";
    // When the device itself cannot be opened: its name and the platform's
    // reason follow.
    static constexpr const char* noDeviceMessage = "Cannot start playback.  No output device could be opened: ";
    static constexpr const char* playWhileRecordingMessage = "Воспроизведение при записи невозможно.";

    // What the recording engine tells: idle, monitoring only, or recording
    // into a sound.
    struct RecordState {
        bool running = false;
        bool monitorOnly = false;
        VirtualSound* sound = nullptr;
    };

    // tell shows a message to the user.
    PlaybackControl(OutputDevice& output, std::function<void(const std::string&)> tell);
    ~PlaybackControl();
    PlaybackControl(const PlaybackControl&) = delete;
    PlaybackControl& operator=(const PlaybackControl&) = delete;

    PlayButton buttons[2];
    bool playWhileRecord = false; // the start-up option
    std::function<RecordState()> recordState;
    std::function<void()> stopMonitor;

    // Transport modes: 0 play, 2 fast forward, 3 rewind. The active window
    // may be none. True when the device plays afterwards.
    bool playSound(int32_t transportMode, bool useSecondButton, PlayWindow* active);
    // Mode range over [start, end); a negative bound is the selection's.
    bool playRange(PlayWindow& window, int64_t start, int64_t end);
    // Plays any train (previews, generators). One the caller keeps is
    // rewound at its end, unless one-shot; one handed over is destroyed.
    bool playTrain(Train& train);
    bool playTrain(std::unique_ptr<Train> train);
    void stopPlayback();

    // The window being played (none for a train), and the frame heard in
    // it, or −1; the sound window draws its play cursor from this.
    PlayWindow* playingWindow() const { return playing_; }
    int64_t playCursor();

private:
    class DocumentHolder;

    bool refusedWhileRecording(VirtualSound* sound);
    bool startTrain(std::shared_ptr<OutputTrain> train, int32_t transportMode, PlayWindow* window);
    void attachDocument(PlayWindow* window);
    void detachDocument();

    OutputDevice& output_;
    std::function<void(const std::string&)> tell_;
    PlayWindow* playing_ = nullptr;
    VirtualSound* playingSound_ = nullptr;
    std::unique_ptr<DocumentHolder> holder_;
};
