#pragma once

#include "app/command_host.h"

#include <cstdint>
#include <vector>

class FileCommands;

// Playing and recording the active sound: the transport keys, and the
// control window's own transport (the second play button, rewind, fast
// forward, pause and the selection's ends dropped at the play or record
// cursor), which come alive once the devices are there.
class TransportCommands {
public:
    // Recording with no sound open makes a new one through the file commands.
    TransportCommands(CommandHost& host, FileCommands& files);

    static const std::vector<CommandEntry<TransportCommands>>& commands();
    // The commands that need the devices.
    static const std::vector<CommandEntry<TransportCommands>>& deviceCommands();

    void playActive();
    void stopActive();
    // Records into the active sound (a new one when none is open), and
    // pauses or stops that recording.
    void recordActive();
    void pauseRecording();
    void stopRecording();
    void playSecond();
    void rewindActive();
    void fastActive();
    void pausePlayback();
    void editMarkerDropStart();
    void editMarkerDropFinish();
    // A recording was committed into document, or a cue added: its window
    // follows.
    void recordingArrived(SoundDocument& document);

private:
    // Plays the active sound in a transport mode through the control
    // window's devices; false without them.
    bool playMode(int32_t mode, bool secondButton);
    // The play cursor of the active sound, else its record cursor, or -1.
    int64_t cursorOfActive();

    CommandHost& host_;
    FileCommands& files_;
};
