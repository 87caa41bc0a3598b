/*
 * Plays an OutputTrain's sound through the backend's output buffer on the device thread.
 * openDevice only probes the card. startDevice makes or reuses the buffer and fills it, and each
 * onTick refills it through fill(), which turns cursor movement into the played_ and written_ byte
 * counts. A time ring pairs written byte totals with the train's time so playPosition() can tell
 * what is heard now. A float ring of what was sent serves copyRecent(). stopDevice drops the
 * train, so after any call that can stop, callers check state_ or train_.
 */
#include "devices/output_device.h"

#include "devices/output_train.h"
#include "devices/sample_conversion.h"

#include <algorithm>
#include <cstring>

OutputDevice::OutputDevice(AudioBackend& backend, int32_t tickMilliseconds)
    : Device(backend, tickMilliseconds)
    , scratch_(new float[scratchFrames * 2]())
{
    deviceId_ = defaultOutputId;
    // The thread starts only now, when the OutputDevice part exists, because it calls this class's
    // overrides.
    startThread();
}

OutputDevice::~OutputDevice()
{
    terminate();
}

bool OutputDevice::start(std::shared_ptr<OutputTrain> train)
{
    return startWith(train_, std::move(train));
}

// Speeds are per mille. Speed 1000 with fastSpeed 4000 gives 1000 × 4000 / 1000 = 4000 in Fast,
// and plain 1000 in Normal or Paused.
int32_t OutputDevice::computeRateFactor() const
{
    if (mode_ == Fast)
        return speed_ * fastSpeed_ / 1000;
    if (mode_ == Rewind)
        return speed_ * rewindSpeed_ / 1000;
    return speed_;
}

void OutputDevice::setSpeed(int32_t perMille)
{
    std::lock_guard held(lock_);
    speed_ = perMille;
    // While paused, the train keeps its old factor. On resume, applyMode compares factors and,
    // when they differ, seeks and refills with the new one.
    if (train_ && mode_ != Paused)
        train_->setRateFactor(computeRateFactor());
}

void OutputDevice::setFastSpeed(int32_t perMille)
{
    std::lock_guard held(lock_);
    fastSpeed_ = perMille;
    if (train_ && mode_ != Paused)
        train_->setRateFactor(computeRateFactor());
}

void OutputDevice::setRewindSpeed(int32_t perMille)
{
    std::lock_guard held(lock_);
    rewindSpeed_ = perMille;
    if (train_ && mode_ != Paused)
        train_->setRateFactor(computeRateFactor());
}

void OutputDevice::setVolume(float gain)
{
    std::lock_guard held(lock_);
    volume_ = gain;
    if (train_)
        train_->setGain(balance_ / 100.0f, volume_);
}

void OutputDevice::setBalance(int32_t percent)
{
    std::lock_guard held(lock_);
    // The train receives the balance as -1.0 to 1.0, so 50 gives 0.5.
    balance_ = std::clamp(percent, -100, 100);
    if (train_)
        train_->setGain(balance_ / 100.0f, volume_);
}

void OutputDevice::setDelayedStart(bool delayed)
{
    std::lock_guard held(lock_);
    delayedStart_ = delayed;
}

std::shared_ptr<OutputTrain> OutputDevice::train()
{
    std::lock_guard held(lock_);
    return train_;
}

int32_t OutputDevice::rateFactor()
{
    std::lock_guard held(lock_);
    return computeRateFactor();
}

int32_t OutputDevice::target()
{
    std::lock_guard held(lock_);
    return static_cast<int32_t>(targetBytes_);
}

void OutputDevice::giveSettings()
{
    if (train_->setReverse(mode_ == Rewind))
        train_->restart();
    train_->setRateFactor(computeRateFactor());
    train_->setGain(balance_ / 100.0f, volume_);
}

void OutputDevice::openDevice()
{
    // Without a train nothing is opened and the state is left as it is. startDevice then drops out
    // as well.
    if (!train_)
        return;
    if (state_ != Closed)
        closeDevice();
    // The card is only probed here. The buffer is made by startDevice, once the train's rate is
    // known.
    opened_ = backend_.probe(backendId(deviceId_), false);
    openFailure_ = opened_ ? AudioBackend::OpenFailure {} : backend_.lastOpenFailure();
    if (opened_)
        state_ = Open;
    else
        closeDevice();
}

void OutputDevice::stopDevice()
{
    // Stopping a closed device tries to open it instead, and the train is kept.
    if (state_ == Closed) {
        openDevice();
        return;
    }
    // The platform drops what it has queued at once; silence first is not
    // needed to avoid a click.
    if (buffer_)
        buffer_->stop();
    state_ = Open;
    // A stop from Open or Running drops the train, so a later run needs a train attached again.
    train_.reset();
}

void OutputDevice::releaseBuffer()
{
    if (!buffer_)
        return;
    buffer_->stop();
    // The buffer's underruns are added in before it goes, so platformUnderruns() keeps counting
    // across buffers.
    platformUnderruns_ += buffer_->underruns();
    buffer_.reset();
}

bool OutputDevice::outputLost()
{
    std::lock_guard held(lock_);
    return outputLost_;
}

AudioBackend::OpenFailure OutputDevice::openFailure()
{
    std::lock_guard held(lock_);
    return openFailure_;
}

uint64_t OutputDevice::platformUnderruns()
{
    std::lock_guard held(lock_);
    return platformUnderruns_ + (buffer_ ? buffer_->underruns() : 0);
}

bool OutputDevice::createBuffers()
{
    releaseBuffer();
    rate_ = train_->rate();
    channels_ = 2;
    DeviceFormat format { rate_, 2, bits_ };
    const int64_t blockAlign = format.blockAlign();
    const int64_t perSecond = format.bytesPerSecond();
    // 1.25 seconds rounded down to whole frames. At 176400 bytes a second with 4-byte frames,
    // 176400 × 1250 / 4000 = 55125 frames, which is 220500 bytes.
    bufferBytes_ = static_cast<uint32_t>(blockAlign * (perSecond * 1250 / (blockAlign * 1000)));
    OutputCaps caps = backend_.outputCaps(backendId(deviceId_));
    int32_t minimum = 50;
    if (caps.emulated) {
        if (latency_ < 400)
            latency_ = 600;
        minimum = 400;
    }
    // Two thirds of the latency, kept between the minimum and 1000 ms. The default 600 ms gives
    // 400 ms, which at 176400 bytes a second is 17640 frames of 4 bytes, or 70560 bytes. An
    // emulated device also has a latency below 400 raised to 600 for good.
    int32_t targetMilliseconds = std::clamp(latency_ * 2 / 3, minimum, 1000);
    targetMilliseconds = std::max(targetMilliseconds, minimum);
    targetBytes_ = static_cast<uint32_t>(blockAlign * (targetMilliseconds * perSecond / (blockAlign * 1000)));
    buffer_ = backend_.openOutput(backendId(deviceId_), format, bufferBytes_, targetMilliseconds / 1000.0);
    if (!buffer_) {
        // Only a device that did not open has a reason; a refused format
        // has none.
        openFailure_ = backend_.lastOpenFailure();
        return false;
    }
    // Room for 8 bytes of stereo floats per device frame in the buffer, plus the 2048 recent
    // frames.
    growRing(static_cast<uint32_t>(bufferBytes_ * 8 / blockAlign + recentBytes));
    return true;
}

void OutputDevice::zeroBuffer()
{
    BufferRegions regions;
    if (!buffer_->lock(0, bufferBytes_, regions))
        return;
    std::memset(regions.first, 0, regions.firstBytes);
    if (regions.second)
        std::memset(regions.second, 0, regions.secondBytes);
    buffer_->unlock(regions);
}

void OutputDevice::resetForStart()
{
    buffer_->setPosition(0);
    writeCursor_ = lastCursor_ = 0;
    endOfData_ = false;
    played_ = written_ = 0;
    // Byte total 0 is stamped with time 0. Slots marked -1 are skipped by playPosition until they
    // are written.
    timeRing_[0] = { 0, 0.0 };
    for (int32_t i = 1; i < timeEntries; ++i)
        timeRing_[i] = { -1, -1.0 };
    timeIndex_ = 1;
    // 2048 silent frames ahead of the first real one, for the visuals.
    ringHead_ = static_cast<uint32_t>(channels_ * 8192);
    clearRing();
    zeroBuffer();
}

void OutputDevice::startDevice()
{
    outputLost_ = false;
    // From Closed this opens the card. From Running it stops and drops the train, which ends the
    // start below.
    if (state_ != Open)
        stopDevice();
    if (state_ != Open || !train_) {
        // A device that cannot open does not keep the train reading its sound.
        train_.reset();
        return;
    }
    // The buffer and ring are kept when the rate is unchanged. A delayed start always makes new
    // ones.
    bool reuse = buffer_ && train_->rate() == rate_ && ring_ && !delayedStart_;
    if (!reuse && !createBuffers()) {
        train_.reset();
        return;
    }
    channels_ = train_->channels();
    resetForStart();
    giveSettings();
    buffer_->setPosition(0);
    // A delayed start leaves the buffer zeroed and stopped. The first tick fills it and starts
    // playing.
    if (delayedStart_) {
        state_ = Running;
        return;
    }
    fill();
    if (!train_)
        return;
    // A stream that ended before giving any byte is not played: the train is dropped and the
    // device stays Open.
    if (written_ > 0 || !endOfData_) {
        if (buffer_->play(true))
            state_ = Running;
        else
            train_.reset();
    } else {
        train_.reset();
    }
}

void OutputDevice::onTick()
{
    if (state_ != Running || !buffer_)
        return;
    bool playing = false;
    bool lost = false;
    if (!buffer_->status(playing, lost))
        return;
    // On the first tick of a delayed start nothing has been written or played. That tick fills the
    // buffer, then plays it, or stops when the stream gave nothing.
    if (delayedStart_) {
        if (playing || written_ > 0) {
            fill();
        } else {
            fill();
            if (state_ != Running)
                return;
            if (endOfData_ && written_ == 0)
                stopDevice();
            else if (!buffer_->play(true))
                stopDevice();
        }
    } else if (playing || lost) {
        // Without a delayed start, a stopped buffer is left alone unless the platform reports it
        // lost, which fill then restores.
        fill();
    }
}

void OutputDevice::fill()
{
    if (!buffer_ || !train_)
        return;
    bool playing = false;
    bool lost = false;
    if (!buffer_->status(playing, lost))
        return;
    if (lost && !buffer_->restore()) {
        // The next start makes a new buffer, which may reach a server that
        // has come back.
        outputLost_ = true;
        stopDevice();
        releaseBuffer();
        return;
    }
    const int64_t frameBytes = 2 * bits_ / 8;
    uint32_t p = 0;
    uint32_t w = 0;
    // The cursors are read only once something has been written; before that both count as 0.
    if (written_ > 0)
        buffer_->cursors(p, w);
    if (written_ < bufferBytes_ && w < p)
        p = 0;
    // Bytes the play cursor moved since the last call, across the wrap. With a 220500-byte buffer,
    // a last cursor of 220000 and a cursor of 1000 now, consumed is 1500.
    int64_t consumed = int64_t(p) - lastCursor_;
    if (consumed < 0)
        consumed += bufferBytes_;
    if (consumed > targetBytes_) {
        // The device ran past everything queued: count all of it as heard
        // and go on from the cursor, never replaying stale data.
        played_ = written_;
        writeCursor_ = p;
        zeroBuffer();
        consumed = 0;
        underruns_.fetch_add(1, std::memory_order_relaxed);
    }
    int64_t queued = int64_t(writeCursor_) - p;
    if (queued < 0)
        queued += bufferBytes_;
    // A zero distance with at least a target's worth still unheard counts as a full target rather
    // than as empty.
    if (queued == 0 && written_ - played_ >= targetBytes_)
        queued = targetBytes_;
    queued = std::min<int64_t>(queued, targetBytes_);
    lastCursor_ = p;
    played_ += consumed;
    // written_ holds only real data, so the device stops once every real byte is heard, not the
    // silence written after it.
    if (endOfData_ && played_ >= written_) {
        stopDevice();
        return;
    }
    if (played_ > written_)
        played_ = written_;
    // Refilling waits until the queue falls to 80 % of the target. With 70560 target bytes, the
    // queue must be at most 56448.
    if (queued > targetBytes_ - targetBytes_ / 5)
        return;
    float* scratch = scratch_.get();
    while (queued < targetBytes_) {
        auto frames = static_cast<int32_t>(std::min<int64_t>((targetBytes_ - queued) / frameBytes, scratchFrames));
        if (frames <= 0)
            break;
        int32_t n = 0;
        if (!endOfData_) {
            // A failing train ends the stream as if it were exhausted.
            n = std::max(train_->read(scratch, frames), 0);
            n = std::min(n, frames);
        }
        // Past the end, frames of silence are written instead, and they are never added to
        // written_.
        if (n == 0) {
            endOfData_ = true;
            std::fill_n(scratch, static_cast<size_t>(frames) * 2, 0.0f);
            n = frames;
        }
        // The visual ring keeps the floats as they were sent.
        const auto* floats = reinterpret_cast<const uint8_t*>(scratch);
        uint32_t floatBytes = static_cast<uint32_t>(n) * 8;
        uint32_t head = ringHead_;
        uint32_t firstPart = std::min(floatBytes, ringSize_ - head);
        std::memcpy(ring_.get() + head, floats, firstPart);
        std::memcpy(ring_.get(), floats + firstPart, floatBytes - firstPart);
        ringHead_ = (head + floatBytes) % ringSize_;

        auto bytes = static_cast<uint32_t>(n * frameBytes);
        BufferRegions regions;
        bool locked = buffer_->lock(writeCursor_, bytes, regions);
        if (!locked && buffer_->restore())
            locked = buffer_->lock(writeCursor_, bytes, regions);
        bool unlocked = false;
        if (locked) {
            const int64_t sampleBytes = bits_ / 8;
            // Samples that fit the first region come from the start of scratch. The rest follow
            // them into the second region.
            int64_t firstSamples = regions.firstBytes / sampleBytes;
            floatsToDevice(scratch, firstSamples, bits_, regions.first);
            if (regions.second)
                floatsToDevice(scratch + firstSamples, regions.secondBytes / sampleBytes, bits_, regions.second);
            unlocked = buffer_->unlock(regions);
        }
        writeCursor_ = (writeCursor_ + bytes) % bufferBytes_;
        queued += bytes;
        if (!endOfData_) {
            written_ += bytes;
            // Each entry pairs the bytes written so far with the train's time after them.
            timeRing_[timeIndex_] = { written_, train_->currentTime() };
            timeIndex_ = (timeIndex_ + 1) % timeEntries;
        }
        if (!locked || !unlocked) {
            endOfData_ = true;
            stopDevice();
            return;
        }
    }
}

double OutputDevice::playPosition()
{
    // Once everything written is heard, the newest entry's time is the answer.
    if (played_ >= written_)
        return timeRing_[(timeIndex_ + timeEntries - 1) % timeEntries].time;
    // The scan starts at timeIndex_, the oldest slot, and takes the first entry whose byte total
    // reaches played_.
    for (int32_t k = 0; k < timeEntries; ++k) {
        int32_t i = (timeIndex_ + k) % timeEntries;
        const TimeEntry& entry = timeRing_[i];
        if (entry.bytes < 0 || entry.bytes < played_)
            continue;
        const TimeEntry& before = timeRing_[(i + timeEntries - 1) % timeEntries];
        // Between entries of rising time the value is interpolated. With before {8000, 1.0}, entry
        // {16000, 1.5} and played_ 12000, it is 1.5 + (−0.5 × −4000 / −8000) = 1.25. Falling time,
        // as in rewinding, gives entry.time.
        if (entry.time > before.time && before.time >= 0 && played_ < entry.bytes && before.bytes >= 0)
            return entry.time
                + (before.time - entry.time) * static_cast<double>(played_ - entry.bytes)
                / static_cast<double>(before.bytes - entry.bytes);
        return entry.time;
    }
    return timeRing_[(timeIndex_ + timeEntries - 1) % timeEntries].time;
}

double OutputDevice::soundPosition()
{
    return train_ ? train_->mapTime(playPosition()) : 0.0;
}

void OutputDevice::copyRecent(float* buffer)
{
    const int64_t frameBytes = 2 * bits_ / 8;
    int64_t queued = std::min<int64_t>(written_ - played_, targetBytes_);
    // The 2048 frames end at the frame heard now. Unheard bytes, at most the target, become float
    // bytes (× 8 / frameBytes). With 16-bit frames and 40000 bytes unheard, start is ringHead_ −
    // 80000 − 16384, wrapped.
    int64_t start = int64_t(ringHead_) - queued * 8 / frameBytes - recentBytes;
    if (start < 0)
        start += ringSize_;
    if (start >= ringSize_)
        start = 0;
    auto* out = reinterpret_cast<uint8_t*>(buffer);
    uint32_t firstPart = std::min<uint32_t>(recentBytes, ringSize_ - static_cast<uint32_t>(start));
    std::memcpy(out, ring_.get() + start, firstPart);
    std::memcpy(out + firstPart, ring_.get(), recentBytes - firstPart);
}

void OutputDevice::applyMode()
{
    // The mode is kept even when not running, so the next start hands it to the train.
    mode_ = requestedMode_;
    if (state_ != Running || !train_)
        return;
    // Pausing only stops the buffer. Resuming with the same factor and direction plays on from
    // that point.
    if (mode_ == Paused) {
        buffer_->stop();
        return;
    }
    int32_t factor = computeRateFactor();
    bool reverse = mode_ == Rewind;
    if (train_->rateFactor() == factor && train_->isReversed() == reverse) {
        buffer_->play(true);
        return;
    }
    // A new speed or direction restarts from the frame heard now: the train seeks there and the
    // buffer is refilled from position 0.
    double heard = playPosition();
    buffer_->stop();
    train_->setRateFactor(factor);
    train_->setReverse(reverse);
    train_->seekTo(heard);
    resetForStart();
    fill();
    if (state_ != Running || !buffer_)
        return;
    buffer_->setPosition(0);
    if (!buffer_->play(true))
        stopDevice();
}

void OutputDevice::closeDevice()
{
    if (state_ == Running)
        stopDevice();
    state_ = Closed;
    releaseBuffer();
    opened_ = false;
}

void OutputDevice::freeBuffers()
{
    train_.reset();
    Device::freeBuffers();
}
