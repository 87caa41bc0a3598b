/*
 * These are the ends of a chain. TransformReader pulls document frames from a current position
 * that it advances and bounds to [start, end). TransformWriter forwards its source's frames after
 * writing each block into a region at its own running position. FileTransform reads an open audio
 * file. Engine calls are wrapped in reportingErrors, so each read yields frames > 0, 0 at the end,
 * or a negated error code.
 */
#include "pipeline/stream_transforms.h"

#include "base/errors.h"
#include "pipeline/transform_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

// Engine code below a transform raises its failures; the transform interface
// reports them as negated codes.
template <typename Operation> int32_t reportingErrors(Operation operation)
{
    // Only these two exception kinds are converted; any other propagates to the caller of read.
    try {
        return operation();
    } catch (const Oerr::Exception& error) {
        Oerr::noteRefusal(error);
        return -error.code();
    } catch (const std::bad_alloc&) {
        return -Oerr::OutOfMemory;
    }
}

} // namespace

TransformReader::TransformReader(VirtualSound& document, int64_t start, int64_t end)
    : TransformReader(document, start, end, document.channelSelection)
{
}

TransformReader::TransformReader(VirtualSound& document, int64_t start, int64_t end, int32_t channelMask)
    : reader_(document)
    , start_(start)
    , end_(end)
    , current_(start)
{
    // The mask, channel count and rate are captured at construction and do not follow later
    // changes to the document.
    mask = channelMask;
    channelCount = document.channels();
    sampleRate = document.rate();
}

int32_t TransformReader::read(float* buffer, int32_t count)
{
    // For example, with 100 frames left before end_ and a larger count, only 100 frames are
    // requested.
    int64_t wanted = std::min<int64_t>({ count, blockFrames, end_ - current_ });
    if (wanted <= 0)
        return 0;
    int32_t got = reportingErrors([&] { return reader_.read(buffer, current_, static_cast<int32_t>(wanted)); });
    if (got > 0)
        current_ += got;
    return got;
}

bool TransformReader::seek(double seconds)
{
    // The time is rounded to the nearest frame, so 1.5 s at 44100 Hz is frame 66150.
    auto frame = static_cast<int64_t>(seconds * sampleRate + 0.5);
    // end itself is accepted, and the next read then returns 0.
    if (frame < start_ || frame > end_)
        return false;
    current_ = frame;
    return true;
}

TransformWriter::TransformWriter(Region* target)
    : target_(RegionRef::share(target))
{
}

void TransformWriter::reset()
{
    // Rewinding makes the next pass overwrite the region from frame 0.
    writePosition_ = 0;
    Transform::reset();
}

int32_t TransformWriter::read(float* buffer, int32_t count)
{
    if (!source)
        return 0;
    int32_t got = source->read(buffer, count);
    if (got <= 0)
        return got;
    int32_t failed = reportingErrors([&] {
        target_->write(buffer, writePosition_, got);
        return 0;
    });
    // A failed write does not advance writePosition_, and the error code replaces the frame count.
    if (failed < 0)
        return failed;
    writePosition_ += got;
    return got;
}

FileTransform::FileTransform(Referencer<Oap::AudioFile> file)
    : file_(std::move(file))
    , length_(file_->Length())
{
    // A new description, the caller's to release.
    Referencer<Oap::Format> format(file_->CurrentFormat());
    if (format) {
        channelCount = format->Channels();
        sampleRate = format->Rate();
    }
}

FileTransform::~FileTransform()
{
    if (file_)
        file_->Close();
}

void FileTransform::reset()
{
    // A failed rewind is kept and returned by each read until a later reset succeeds, while
    // position_ is set to 0 either way.
    seekError_ = reportingErrors([&] { return file_->Seek(0); });
    position_ = 0;
}

int32_t FileTransform::read(float* buffer, int32_t count)
{
    // Any nonzero stored result, whatever its sign, is returned as negative so that it cannot be
    // taken for a frame count.
    if (seekError_ != 0)
        return -std::abs(seekError_);
    int32_t got = reportingErrors([&] { return file_->Read(buffer, count); });
    if (got > 0)
        position_ += got;
    return got;
}
