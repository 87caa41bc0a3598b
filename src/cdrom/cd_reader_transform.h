#pragma once

#include "cdrom/disc_reader.h"
#include "ostrevan/transform.h"

#include <cstdint>
#include <functional>

// How a stretch of a disc is read: a chosen range, which may go on across
// a gap the reader cannot join when asked; whole tracks; or a preview, which
// ends at the first failed read.
enum class CdReadMode { Range = 0, Tracks = 1, Preview = 2 };

// The audio of a stretch of a disc as a source transform: 44100 Hz stereo
// floats read through a DiscReader (not owned, configured by the caller).
class CdReaderTransform : public Ofx::Transform {
public:
    CdReaderTransform(DiscReader& reader, double startSeconds, double endSeconds, CdReadMode mode);

    bool link(Ofx::Transform* from) override;
    void reset() override;
    double position() override { return static_cast<double>(current_) / 44100.0; }
    double startTime() override { return static_cast<double>(first_) / 44100.0; }
    double endTime() override { return static_cast<double>(end_) / 44100.0; }
    int32_t read(float* buffer, int32_t count) override;

    int64_t frames() const { return end_ - first_; }
    // The CD status of the last failed read, 0 when none failed.
    int lastStatus() const { return lastStatus_; }
    // Asked in range mode when consecutive reads could not be joined:
    // true goes on without the overlap. Unset, the read fails.
    std::function<bool()> continueAfterGap;

private:
    DiscReader& reader_;
    double start_, end_seconds_;
    int64_t first_, end_, current_;
    CdReadMode mode_;
    int lastStatus_ = 0;
};
