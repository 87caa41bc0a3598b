/*
 * Moves captured sound from the platform's looping buffer into the float ring of Device, driven by
 * the device thread's ticks. startDevice opens a fresh platform buffer of about two seconds,
 * zeroes it, and resets the ring, the counters and the cursors. Each onTick then calls capture,
 * which measures how far the platform's read cursor moved, locks that span, converts it to floats
 * and appends it under ringLock_ before telling the train. The train's own thread drains the ring
 * through readRing under the same lock. Frames lost to a full ring or to the platform add up in
 * overrun_ and overrunUntold_.
 */
#include "devices/capture_device.h"

#include "devices/sample_conversion.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr uint32_t floatFrameBytes = 8;
}

CaptureDevice::CaptureDevice(AudioBackend& backend, int32_t tickMilliseconds)
    : Device(backend, tickMilliseconds)
{
    deviceId_ = defaultCaptureId;
    startThread();
}

CaptureDevice::~CaptureDevice()
{
    terminate();
}

bool CaptureDevice::start(std::shared_ptr<CaptureTrain> train)
{
    return startWith(train_, std::move(train));
}

bool CaptureDevice::isMonitoring()
{
    std::lock_guard held(lock_);
    return state_ == Running && train_ && train_->monitorOnly();
}

bool CaptureDevice::captureLost()
{
    std::lock_guard held(lock_);
    return captureLost_;
}

bool CaptureDevice::createCaptureBuffer()
{
    buffer_.reset();
    rate_ = train_->rate();
    channels_ = 2;
    DeviceFormat format { rate_, 2, bits_ };
    const int64_t blockAlign = format.blockAlign();
    const int64_t perSecond = format.bytesPerSecond();
    // Two seconds rounded down to whole frames: at 44100 Hz and 16 bits, blockAlign 4 and 176400
    // bytes a second give 88200 frames, which is 352800 bytes.
    bufferBytes_ = static_cast<uint32_t>(blockAlign * (perSecond * 2000 / (blockAlign * 1000)));
    buffer_ = backend_.openCapture(backendId(deviceId_), format, bufferBytes_);
    if (!buffer_)
        return false;
    // The platform may hand out more than was asked, so all cursor arithmetic below wraps at the
    // size it reports.
    bufferBytes_ = buffer_->bytes();
    platformOverrunSeen_ = 0;
    // Each platform frame becomes an 8-byte stereo float frame, plus recentBytes for copyRecent:
    // the 352800 bytes above need 705600 + recentBytes; growRing never shrinks the ring.
    growRing(static_cast<uint32_t>(bufferBytes_ * floatFrameBytes / blockAlign + recentBytes));
    return true;
}

void CaptureDevice::openDevice()
{
    if (!train_)
        return;
    if (state_ != Closed)
        closeDevice();
    if (backend_.probe(backendId(deviceId_), true) && createCaptureBuffer())
        state_ = Open;
    else
        closeDevice();
}

void CaptureDevice::stopDevice()
{
    // Asking a closed device for Open opens it instead of stopping it.
    if (state_ == Closed) {
        openDevice();
        return;
    }
    state_ = Open;
    if (buffer_)
        buffer_->stop();
    if (train_) {
        train_->stop();
        train_.reset();
    }
}

void CaptureDevice::startDevice()
{
    captureLost_ = false;
    if (state_ != Open)
        stopDevice();
    if (state_ != Open || !train_) {
        train_.reset();
        return;
    }
    // A new platform buffer on every start, so nothing captured before it reaches the recording.
    if (!createCaptureBuffer()) {
        train_.reset();
        return;
    }
    channels_ = 2;
    clearRing();
    BufferRegions regions;
    if (buffer_->lock(0, bufferBytes_, regions)) {
        std::memset(regions.first, 0, regions.firstBytes);
        if (regions.second)
            std::memset(regions.second, 0, regions.secondBytes);
        buffer_->unlock(regions);
    }
    if (!buffer_->start())
        return;
    {
        std::lock_guard guard(ringLock_);
        ringHead_ = ringTail_ = 0;
        // Reset with the ring's ends so that the overrun report of this recording starts at zero.
        overrun_ = overrunUntold_ = 0;
    }
    played_ = written_ = 0;
    lastCursor_ = consumed_ = 0;
    // The buffer is new: all it captures from now on is the recording's, even
    // what a source hands out in one piece before the first tick. Only a
    // start that waits paused skips what comes meanwhile.
    resync_ = mode_ == Paused;
    state_ = Running;
    // A monitor-only train gets no thread started here; the ring still fills for copyRecent.
    if (!train_->monitorOnly())
        train_->start(*this);
}

void CaptureDevice::applyMode()
{
    mode_ = requestedMode_;
}

void CaptureDevice::onTick()
{
    if (state_ != Running || !buffer_)
        return;
    bool capturing = false;
    if (!buffer_->status(capturing)) {
        // Nothing more will come: the recording ends with what it has, and
        // the next start opens a new buffer (over a server that may be back).
        captureLost_ = true;
        closeDevice();
        return;
    }
    if (capturing)
        capture();
}

void CaptureDevice::capture()
{
    // A train that stopped by itself is detached and the platform buffer stopped, which leaves the
    // device Open.
    if (train_->finished()) {
        stopDevice();
        return;
    }
    countPlatformOverrun();
    uint32_t r = 0;
    if (resync_) {
        // Everything captured while paused is skipped.
        buffer_->readCursor(r);
        skipTo(r);
        // Resync stays on while paused, so every paused tick discards what came; the first tick
        // after the pause skips once more, then clears the flag.
        if (mode_ != Paused)
            resync_ = false;
        return;
    }
    if (mode_ == Paused)
        resync_ = true;
    buffer_->readCursor(r);
    // The platform never captures over what has not been read, so however
    // close to the whole buffer the cursor has moved, all of it is new.
    int64_t delta = int64_t(r) - lastCursor_;
    if (delta < 0)
        delta += bufferBytes_;
    lastCursor_ = r;
    if (played_ + delta >= 0) {
        played_ += delta;
        written_ = played_;
    }
    int64_t d = int64_t(r) - consumed_;
    if (d < 0)
        d += bufferBytes_;
    if (d == 0)
        return;
    BufferRegions regions;
    // When the platform will not hand the span out, the device drops back to Open with the train
    // still attached.
    if (!buffer_->lock(consumed_, static_cast<uint32_t>(d), regions)) {
        state_ = Open;
        buffer_->stop();
        return;
    }
    // Advanced before conversion; the pieces stay locked until the unlock below, so the platform
    // cannot capture over them meanwhile.
    consumed_ = static_cast<uint32_t>((consumed_ + d) % bufferBytes_);
    const int32_t sampleBytes = bits_ / 8;
    float block[1024];
    {
        std::lock_guard guard(ringLock_);
        for (int part = 0; part < 2; ++part) {
            const uint8_t* bytes = part == 0 ? regions.first : regions.second;
            // Converted in blocks of 1024 samples (512 stereo frames, 4096 float bytes) through
            // the stack buffer, with ringLock_ held for the whole span.
            int64_t samples = (part == 0 ? regions.firstBytes : regions.secondBytes) / sampleBytes;
            for (int64_t done = 0; bytes && done < samples;) {
                int64_t n = std::min<int64_t>(samples - done, 1024);
                deviceToFloats(bytes + done * sampleBytes, n, bits_, block);
                appendFloats(block, static_cast<uint32_t>(n * 4));
                done += n;
            }
        }
    }
    buffer_->unlock(regions);
    // Signalled after unlock, so the train wakes to frames already in the ring.
    train_->dataReady();
}

// What the platform read and skipped is free for it to capture over.
void CaptureDevice::skipTo(uint32_t cursor)
{
    int64_t skipped = int64_t(cursor) - consumed_;
    if (skipped < 0)
        skipped += bufferBytes_;
    BufferRegions regions;
    if (skipped > 0 && buffer_->lock(consumed_, static_cast<uint32_t>(skipped), regions))
        buffer_->unlock(regions);
    consumed_ = lastCursor_ = cursor;
}

// Frames the platform had no room for are lost as surely as those the ring
// drops, and are reported with them.
void CaptureDevice::countPlatformOverrun()
{
    const uint64_t platform = buffer_->overrunFrames();
    if (platform == platformOverrunSeen_)
        return;
    // The platform's count only grows, so only the difference since the last look is new.
    const auto lost = static_cast<int64_t>(platform - platformOverrunSeen_);
    platformOverrunSeen_ = platform;
    std::lock_guard guard(ringLock_);
    overrun_ += lost;
    overrunUntold_ += lost;
}

// Under ringLock. The head never passes the tail: when the reader is too far
// behind, the oldest frames go and are counted.
void CaptureDevice::appendFloats(const float* samples, uint32_t bytes)
{
    const uint32_t capacity = ringSize_ - floatFrameBytes; // one frame apart: full is not empty
    uint32_t held = (ringHead_ + ringSize_ - ringTail_) % ringSize_;
    // A chunk larger than the ring keeps only its newest capacity bytes; the older samples skipped
    // are counted as lost.
    if (bytes > capacity) {
        samples += (bytes - capacity) / 4;
        overrun_ += (bytes - capacity) / floatFrameBytes;
        overrunUntold_ += (bytes - capacity) / floatFrameBytes;
        bytes = capacity;
    }
    // With ringSize 800 (capacity 792), 600 bytes held and 240 arriving, 48 bytes (six frames) are
    // dropped from the tail.
    if (held + bytes > capacity) {
        uint32_t drop = held + bytes - capacity;
        ringTail_ = (ringTail_ + drop) % ringSize_;
        overrun_ += drop / floatFrameBytes;
        overrunUntold_ += drop / floatFrameBytes;
    }
    const auto* from = reinterpret_cast<const uint8_t*>(samples);
    uint32_t first = std::min(bytes, ringSize_ - ringHead_);
    std::memcpy(ring_.get() + ringHead_, from, first);
    std::memcpy(ring_.get(), from + first, bytes - first);
    ringHead_ = (ringHead_ + bytes) % ringSize_;
}

int32_t CaptureDevice::readRing(float* out, int32_t frames)
{
    std::lock_guard guard(ringLock_);
    if (!ring_ || ringSize_ == 0)
        return 0;
    uint32_t available = (ringHead_ + ringSize_ - ringTail_) % ringSize_;
    if (available == 0)
        return 0;
    // Capped at what is held: asking for 100 frames with 40 stored returns 40.
    uint32_t bytes = std::min<uint32_t>(static_cast<uint32_t>(frames) * floatFrameBytes, available);
    auto* to = reinterpret_cast<uint8_t*>(out);
    uint32_t first = std::min(bytes, ringSize_ - ringTail_);
    std::memcpy(to, ring_.get() + ringTail_, first);
    std::memcpy(to + first, ring_.get(), bytes - first);
    ringTail_ = (ringTail_ + bytes) % ringSize_;
    return static_cast<int32_t>(bytes / floatFrameBytes);
}

int64_t CaptureDevice::overrunFrames()
{
    std::lock_guard guard(ringLock_);
    return overrun_;
}

int64_t CaptureDevice::takeOverrun()
{
    std::lock_guard guard(ringLock_);
    int64_t untold = overrunUntold_;
    overrunUntold_ = 0;
    return untold;
}

double CaptureDevice::playPosition()
{
    if (played_ == 0)
        return 0.0;
    // Bytes over rate over the frame's bytes: 352800 bytes at 44100 Hz and 16 bits is 2.0 seconds.
    return static_cast<double>(played_) / rate_ / (2 * bits_ / 8);
}

double CaptureDevice::soundPosition()
{
    return train_ ? train_->documentPosition(playPosition()) : 0.0;
}

void CaptureDevice::copyRecent(float* out)
{
    std::lock_guard guard(ringLock_);
    // The newest recentBytes before the head, wrapping back from the end of the storage when the
    // head is near the start.
    int64_t start = int64_t(ringHead_) - recentBytes;
    if (start < 0)
        start += ringSize_;
    auto* to = reinterpret_cast<uint8_t*>(out);
    uint32_t first = std::min<uint32_t>(recentBytes, ringSize_ - static_cast<uint32_t>(start));
    std::memcpy(to, ring_.get() + start, first);
    std::memcpy(to + first, ring_.get(), recentBytes - first);
}

void CaptureDevice::closeDevice()
{
    if (state_ == Running)
        stopDevice();
    state_ = Closed;
    if (buffer_) {
        buffer_->stop();
        buffer_.reset();
    }
}

void CaptureDevice::freeBuffers()
{
    // The train's thread is stopped before the ring goes, and the ring is freed under ringLock_ so
    // that a readRing in flight finishes first.
    if (train_) {
        train_->stop();
        train_.reset();
    }
    std::lock_guard guard(ringLock_);
    Device::freeBuffers();
}
