#pragma once

// Status codes of CD access: every drive layer and reader operation answers
// one (0 success). Entries 16 on are further texts of the grabber dialog.
namespace CdStatus {

enum Code : int {
    Success = 0,
    LayerMissing = 1,
    LayerCorrupt = 2,
    NoAdaptors = 3,
    PassThroughUnavailable = 4,
    CannotOpenDrive = 5,
    NoDrives = 6,
    NoDisc = 7,
    NoTracks = 8,
    NoAudioTracks = 9,
    GapOrOverlap = 10,
    CommandFailed = 11,
    InvalidDevice = 12,
    NotInitialised = 13,
    OutOfRange = 14,
    OutOfMemory = 15,
    NoAccessAtAll = 16,
    DeviceNameFailed = 17,
    TocFailed = 18,
    DataTrackInRange = 19,
    CannotSetSpeed = 20,
    SaveTitlesQuestion = 21,
    Connecting = 22,
    Connected = 23,
    Disconnected = 24,
    LookingUp = 25,
    QueryingForDisc = 26,
    ReadingDiscInformation = 27,
    Closing = 28,
    DataTrackTitle = 29,
    TrackTitle = 30,
    CouldNotRetrieve = 31,
    CannotConnect = 32,
};

// The text of a code; codes outside the table give the text of 11.
const char* text(int code) noexcept;

} // namespace CdStatus
