#pragma once

#include "cdrom/disc_tracks.h"
#include "cdrom/drive_access.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Reads a CD through a drive layer: its name, table of contents, speed, and
// the audio of a range as 44100 Hz stereo floats. Audio comes in reads of F
// sectors into two buffers used in turn; with an overlap of T sectors each
// read starts T sectors early and is placed where its head matches the
// previous buffer's tail, so a drive that cannot position exactly neither
// repeats nor drops frames. Every operation answers a CD status; 13 when no
// drive layer is set. One thread at a time.
class DiscReader {
public:
    DiscReader() = default;

    void setDrive(std::unique_ptr<DriveAccess> drive);
    DriveAccess* drive() const { return drive_.get(); }

    int deviceName(int index, std::string& name);
    int testReady();
    // The tracks and the lead-out, with the disc identifier.
    int readToc(DiscTracks& tracks, uint32_t& identifier);
    // When session 1's lead-out lies after `lowerBound` and before `end`
    // (seconds), it becomes `end`. 0 even when nothing was found.
    int firstSessionEnd(double lowerBound, double& end);
    // Kilobytes per second; 0 when unknown.
    int maximumSpeed();
    int setSpeed(int kilobytesPerSecond);
    int setBuffers(int sectorsPerRead);
    int setOverlap(int sectors);
    int setRange(double startSeconds, double endSeconds);
    // Exactly `frames` frames into buffer, or a status.
    int read(float* buffer, int frames);

    int sectorsPerRead() const { return sectorsPerRead_; }
    int overlap() const { return overlap_; }
    // Exchanges the bytes of every 16-bit sample read.
    bool byteSwap = false;
    // Milliseconds between attempts of a read right after the speed was set.
    int settlePause = 1400;

private:
    struct Buffer {
        std::vector<uint8_t> data;
        int64_t first = 0, end = 0; // frames
        bool empty() const { return first == 0 && end == 0; }
    };

    int fillNext();
    void fillSilence(Buffer& buffer, int64_t from);
    int readSectors(int64_t sector, int count, Buffer& into);
    // The byte offset, ±4k, at which `fresh` starts within `previous`
    // around `nominal`; false when none does.
    bool matchOverlap(const Buffer& previous, int64_t nominal, const Buffer& fresh, int64_t& offset) const;
    int execute(const CommandBlock& command, uint8_t* data, int length, int* transferred = nullptr);

    std::unique_ptr<DriveAccess> drive_;
    int sectorsPerRead_ = 12;
    int overlap_ = 3;
    int current_ = 0;
    bool speedJustSet_ = false;
    int64_t position_ = 0;
    int64_t firstSector_ = 0, lastSector_ = 0;
    Buffer buffers_[2];
};
