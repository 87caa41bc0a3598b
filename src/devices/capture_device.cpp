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
    deviceId = defaultCaptureId;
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
    std::lock_guard held(lock);
    return state_ == Running && train_ && train_->monitorOnly();
}

bool CaptureDevice::createCaptureBuffer()
{
    buffer_.reset();
    rate = train_->rate();
    channels = 2;
    DeviceFormat format { rate, 2, bits_ };
    const int64_t blockAlign = format.blockAlign();
    const int64_t perSecond = format.bytesPerSecond();
    bufferBytes = static_cast<uint32_t>(blockAlign * (perSecond * 2000 / (blockAlign * 1000)));
    buffer_ = backend.openCapture(backendId(deviceId), format, bufferBytes);
    if (!buffer_)
        return false;
    growRing(static_cast<uint32_t>(bufferBytes * floatFrameBytes / blockAlign + recentBytes));
    return true;
}

void CaptureDevice::openDevice()
{
    if (!train_)
        return;
    if (state_ != Closed)
        closeDevice();
    if (backend.probe(backendId(deviceId), true) && createCaptureBuffer())
        state_ = Open;
    else
        closeDevice();
}

void CaptureDevice::stopDevice()
{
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
    if (state_ != Open)
        stopDevice();
    if (state_ != Open || !train_) {
        train_.reset();
        return;
    }
    if (!createCaptureBuffer()) {
        train_.reset();
        return;
    }
    channels = 2;
    clearRing();
    BufferRegions regions;
    if (buffer_->lock(0, bufferBytes, regions)) {
        std::memset(regions.first, 0, regions.firstBytes);
        if (regions.second)
            std::memset(regions.second, 0, regions.secondBytes);
        buffer_->unlock(regions);
    }
    if (!buffer_->start())
        return;
    {
        std::lock_guard guard(ringLock);
        ringHead = ringTail = 0;
        overrun_ = overrunUntold_ = 0;
    }
    played = written = 0;
    lastCursor = consumed = 0;
    resync = true;
    state_ = Running;
    if (!train_->monitorOnly())
        train_->start(*this);
}

void CaptureDevice::applyMode()
{
    mode_ = requestedMode;
}

void CaptureDevice::onTick()
{
    if (state_ != Running || !buffer_)
        return;
    bool capturing = false;
    if (buffer_->status(capturing) && capturing)
        capture();
}

void CaptureDevice::capture()
{
    if (train_->finished()) {
        stopDevice();
        return;
    }
    uint32_t r = 0;
    if (resync) {
        if (mode_ == Paused)
            return;
        // Everything captured while paused or before the first tick is
        // skipped.
        resync = false;
        buffer_->readCursor(r);
        consumed = lastCursor = r;
        return;
    }
    if (mode_ == Paused)
        resync = true;
    buffer_->readCursor(r);
    int64_t delta = int64_t(r) - lastCursor;
    if (delta < 0)
        delta += bufferBytes;
    if (delta > int64_t(bufferBytes) - 200) {
        r = lastCursor;
        delta = 0;
    }
    lastCursor = r;
    if (played + delta >= 0) {
        played += delta;
        written = played;
    }
    int64_t d = int64_t(r) - consumed;
    if (d < 0)
        d += bufferBytes;
    if (d == 0)
        return;
    BufferRegions regions;
    if (!buffer_->lock(consumed, static_cast<uint32_t>(d), regions)) {
        state_ = Open;
        buffer_->stop();
        return;
    }
    consumed = static_cast<uint32_t>((consumed + d) % bufferBytes);
    const int32_t sampleBytes = bits_ / 8;
    float block[1024];
    {
        std::lock_guard guard(ringLock);
        for (int part = 0; part < 2; ++part) {
            const uint8_t* bytes = part == 0 ? regions.first : regions.second;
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
    train_->dataReady();
}

// Under ringLock. The head never passes the tail: when the reader is too far
// behind, the oldest frames go and are counted.
void CaptureDevice::appendFloats(const float* samples, uint32_t bytes)
{
    const uint32_t capacity = ringSize - floatFrameBytes; // one frame apart: full is not empty
    uint32_t held = (ringHead + ringSize - ringTail) % ringSize;
    if (bytes > capacity) {
        samples += (bytes - capacity) / 4;
        overrun_ += (bytes - capacity) / floatFrameBytes;
        overrunUntold_ += (bytes - capacity) / floatFrameBytes;
        bytes = capacity;
    }
    if (held + bytes > capacity) {
        uint32_t drop = held + bytes - capacity;
        ringTail = (ringTail + drop) % ringSize;
        overrun_ += drop / floatFrameBytes;
        overrunUntold_ += drop / floatFrameBytes;
    }
    const auto* from = reinterpret_cast<const uint8_t*>(samples);
    uint32_t first = std::min(bytes, ringSize - ringHead);
    std::memcpy(ring.get() + ringHead, from, first);
    std::memcpy(ring.get(), from + first, bytes - first);
    ringHead = (ringHead + bytes) % ringSize;
}

int32_t CaptureDevice::readRing(float* out, int32_t frames)
{
    std::lock_guard guard(ringLock);
    if (!ring || ringSize == 0)
        return 0;
    uint32_t available = (ringHead + ringSize - ringTail) % ringSize;
    if (available == 0)
        return 0;
    uint32_t bytes = std::min<uint32_t>(static_cast<uint32_t>(frames) * floatFrameBytes, available);
    auto* to = reinterpret_cast<uint8_t*>(out);
    uint32_t first = std::min(bytes, ringSize - ringTail);
    std::memcpy(to, ring.get() + ringTail, first);
    std::memcpy(to + first, ring.get(), bytes - first);
    ringTail = (ringTail + bytes) % ringSize;
    return static_cast<int32_t>(bytes / floatFrameBytes);
}

int64_t CaptureDevice::overrunFrames()
{
    std::lock_guard guard(ringLock);
    return overrun_;
}

int64_t CaptureDevice::takeOverrun()
{
    std::lock_guard guard(ringLock);
    int64_t untold = overrunUntold_;
    overrunUntold_ = 0;
    return untold;
}

double CaptureDevice::playPosition()
{
    if (played == 0)
        return 0.0;
    return static_cast<double>(played) / rate / (2 * bits_ / 8);
}

double CaptureDevice::soundPosition()
{
    return train_ ? train_->documentPosition(playPosition()) : 0.0;
}

void CaptureDevice::copyRecent(float* out)
{
    std::lock_guard guard(ringLock);
    int64_t start = int64_t(ringHead) - recentBytes;
    if (start < 0)
        start += ringSize;
    auto* to = reinterpret_cast<uint8_t*>(out);
    uint32_t first = std::min<uint32_t>(recentBytes, ringSize - static_cast<uint32_t>(start));
    std::memcpy(to, ring.get() + start, first);
    std::memcpy(to + first, ring.get(), recentBytes - first);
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
    if (train_) {
        train_->stop();
        train_.reset();
    }
    std::lock_guard guard(ringLock);
    Device::freeBuffers();
}
