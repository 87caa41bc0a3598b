/*
 * Reads a stretch of a disc as 44100 Hz stereo, bounded by frame positions rounded from the given
 * seconds. link and reset set the reader's range again, read advances the position by the frames
 * returned, and the mode decides how a failed read ends the stream or goes on.
 */
#include "cdrom/cd_reader_transform.h"

#include "base/errors.h"
#include "cdrom/cd_status.h"

#include <algorithm>

CdReaderTransform::CdReaderTransform(DiscReader& reader, double startSeconds, double endSeconds, CdReadMode mode)
    : reader_(reader)
    , start_(startSeconds)
    , end_seconds_(endSeconds)
    , first_(static_cast<int64_t>(44100.0 * startSeconds + 0.5))
    , end_(static_cast<int64_t>(44100.0 * endSeconds + 0.5))
    , current_(first_)
    , mode_(mode)
{
    channelCount = 2;
    sampleRate = 44100;
    mask = -1;
}

bool CdReaderTransform::link(Ofx::Transform*)
{
    source = nullptr;
    reader_.setRange(start_, end_seconds_);
    return true;
}

void CdReaderTransform::reset()
{
    reader_.setRange(start_, end_seconds_);
    current_ = first_;
}

int32_t CdReaderTransform::read(float* buffer, int32_t count)
{
    int64_t left = end_ - current_;
    if (left <= 0 || count <= 0)
        return 0;
    auto frames = static_cast<int32_t>(std::min<int64_t>(count, left));
    int status = reader_.read(buffer, frames);
    if (status == 0) {
        current_ += frames;
        return frames;
    }
    lastStatus_ = status;
    // A preview stops at its first failed read.
    if (mode_ == CdReadMode::Preview)
        return 0;
    // A failure in the last piece of a stretch ends it quietly.
    if (current_ + frames >= end_ && current_ > first_)
        return 0;
    // After the user agrees, a read that could not be joined is tried once more with overlap 0.
    if (mode_ == CdReadMode::Range && status == CdStatus::GapOrOverlap && continueAfterGap) {
        if (!continueAfterGap())
            return -Oerr::Cancelled;
        reader_.setOverlap(0);
        if (reader_.read(buffer, frames) == 0) {
            current_ += frames;
            return frames;
        }
    }
    return -Oerr::CannotRead;
}
