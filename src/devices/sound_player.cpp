#include "devices/sound_player.h"

#include "pipeline/train.h"

#include <algorithm>
#include <cmath>
#include <pthread.h>

SoundPlayWindow::SoundPlayWindow(VirtualSound& sound)
    : sound_(sound)
    , selectionStart_(sound.selectionStart)
    , selectionEnd_(sound.selectionEnd)
    , firstVisible_(0)
    , lastVisible_(sound.length())
{
}

void SoundPlayWindow::setSelection(int64_t start, int64_t end)
{
    selectionStart_.store(start, std::memory_order_relaxed);
    selectionEnd_.store(end, std::memory_order_relaxed);
}

void SoundPlayWindow::setView(int64_t first, int64_t last)
{
    firstVisible_.store(first, std::memory_order_relaxed);
    lastVisible_.store(last, std::memory_order_relaxed);
}

SoundPlayer::SoundPlayer(PlayWindow& window, int32_t rangeMode, bool loop, int32_t loopCount)
    : window_(window)
    , reader_(window.sound())
    , loopCount(loop ? loopCount : 0)
    , rangeMode(rangeMode)
    , loop(loop)
{
    channelCount = window.sound().channels();
    sampleRate = window.sound().rate();
}

void SoundPlayer::setRange(int64_t start, int64_t end)
{
    rangeStart = start;
    rangeEnd = end;
}

void SoundPlayer::segmentBounds(int32_t which, int64_t& start, int64_t& end)
{
    const int64_t length = window_.sound().length();
    const int64_t s = std::clamp<int64_t>(window_.selectionStart(), 0, length);
    const int64_t e = std::clamp<int64_t>(window_.selectionEnd(), s, length);
    const int64_t v0 = std::clamp<int64_t>(window_.firstVisible(), 0, length);
    const int64_t v1 = std::clamp<int64_t>(window_.lastVisible(), v0, length);
    start = end = 0;
    switch (rangeMode) {
    case All:
        start = 0, end = length;
        break;
    case Selection:
        start = s, end = e;
        break;
    case Unselected:
        if (which == 0)
            start = s > v0 ? v0 : 0, end = s;
        else if (which == 1)
            start = e, end = v1 > e ? v1 : length;
        break;
    case View:
        start = v0, end = v1;
        break;
    case ViewToEnd:
        start = v0, end = length;
        break;
    case Finish:
        start = std::max<int64_t>(0, e - int64_t(3) * window_.sound().rate()), end = e;
        break;
    case IntroLoopEnd:
        if (which == 0)
            start = 0, end = s;
        else if (which == 1)
            start = s, end = e;
        else if (which == 2)
            start = e, end = length;
        break;
    case Range:
        start = rangeStart < 0 ? s : std::min(rangeStart, length);
        end = rangeEnd < 0 ? e : std::min(rangeEnd, length);
        break;
    }
    end = std::max(end, start);
}

bool SoundPlayer::isEmpty()
{
    int32_t count = rangeMode == Unselected ? 2 : rangeMode == IntroLoopEnd ? 3 : 1;
    int64_t frames = 0;
    for (int32_t i = 0; i < count; ++i) {
        int64_t start, end;
        segmentBounds(i, start, end);
        frames += end - start;
    }
    return frames == 0;
}

bool SoundPlayer::advance(bool first)
{
    const bool backwards = reverse.load(std::memory_order_relaxed);
    const int32_t b = loopCount != 0 || !loop ? loopCount : endlessLoops;
    if (first) {
        if (rangeMode == Unselected) {
            segmentCount = 2, segment = backwards ? 1 : 0, loopsLeft = b;
        } else if (rangeMode == IntroLoopEnd) {
            segmentCount = 3, segment = backwards ? 2 : 0, loopsLeft = 0;
        } else {
            segmentCount = 1, segment = 0, loopsLeft = b;
        }
    } else {
        if (loopsLeft != 0 && loopCount != 0)
            loopsLeft -= rangeMode == Unselected ? (backwards != (segment != 0) ? 1 : 0) : 1;
        if (loopsLeft == 0) {
            segment += backwards ? -1 : 1;
            if (segment < 0 || segment >= segmentCount)
                return false;
            if (rangeMode == IntroLoopEnd && segment == 1)
                loopsLeft = b;
        } else if (rangeMode == Unselected) {
            segment = 1 - segment;
        }
    }
    segmentBounds(segment, segmentStart_, segmentEnd_);
    if (segmentCount == 1 && segmentEnd_ == segmentStart_ && loop && loopCount == 0)
        return false;
    position_.store(backwards ? segmentEnd_ : segmentStart_, std::memory_order_relaxed);
    return true;
}

void SoundPlayer::closeStretch(TimeMap& stretch)
{
    if (stretch.endPos == stretch.startPos && stretch.wraps == 0)
        return;
    if (stretch.wraps != 0)
        // A reverse stretch began at the segment's end, so it wrapped at its start.
        stretch.endPos = stretch.reverse ? segmentStart_ : segmentEnd_;
    std::lock_guard guard(mapLock);
    timeMap.push_back(stretch);
    while (timeMap.size() > mapEntries)
        timeMap.pop_front();
}

int32_t SoundPlayer::read(float* buffer, int32_t count)
{
    if (!priorityRaised_) {
        // The read-ahead thread reads the document for the device thread,
        // which waits for it when the ring runs dry: on a busy machine it
        // must not queue behind ordinary work. Just below the device thread.
        priorityRaised_ = true;
        sched_param param {};
        param.sched_priority = 9;
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    }
    if (finished_)
        return 0;
    const bool backwards = reverse.load(std::memory_order_relaxed);
    const int32_t channels = channelCount;
    if (segmentCount == 0) {
        total = 0;
        if (!advance(true)) {
            finished_ = true;
            return 0;
        }
    }
    segmentBounds(segment, segmentStart_, segmentEnd_);
    int64_t position = position_.load(std::memory_order_relaxed);
    position = backwards ? std::min(position, segmentEnd_) : std::max(position, segmentStart_);

    TimeMap stretch { loopsLeft, segment, 0, backwards, position, position, double(total) / sampleRate,
        double(total) / sampleRate };
    int32_t delivered = 0;
    while (delivered < count) {
        bool done = backwards ? position <= segmentStart_ || position > segmentEnd_ : position < segmentStart_ || position >= segmentEnd_;
        if (done) {
            position_.store(position, std::memory_order_relaxed);
            bool found = false;
            for (int empties = 0; empties < 3;) {
                if (!advance(false))
                    break;
                if (segmentEnd_ > segmentStart_) {
                    found = true;
                    break;
                }
                ++empties;
            }
            if (!found) {
                finished_ = true;
                break;
            }
            position = position_.load(std::memory_order_relaxed);
            int64_t from = backwards ? segmentEnd_ : segmentStart_;
            int64_t to = backwards ? segmentStart_ : segmentEnd_;
            if (stretch.startPos == from && stretch.endPos == to) {
                ++stretch.wraps;
            } else {
                closeStretch(stretch);
                stretch = { loopsLeft, segment, 0, backwards, position, position, double(total) / sampleRate,
                    double(total) / sampleRate };
            }
        }
        int32_t wanted = count - delivered;
        float* out = buffer + static_cast<int64_t>(delivered) * channels;
        int32_t got;
        if (!backwards) {
            auto frames = static_cast<int32_t>(std::min<int64_t>(wanted, segmentEnd_ - position));
            got = reader_.read(out, position, frames);
            if (got > 0)
                position += got;
        } else {
            auto frames = static_cast<int32_t>(std::min<int64_t>(wanted, position - segmentStart_));
            got = reader_.read(out, position - frames, frames);
            if (got == frames) {
                position -= frames;
                for (int32_t i = 0, j = got - 1; i < j; ++i, --j)
                    for (int32_t c = 0; c < channels; ++c)
                        std::swap(out[int64_t(i) * channels + c], out[int64_t(j) * channels + c]);
            } else {
                got = 0; // a short read of the document ends the stream
            }
        }
        if (got <= 0) {
            finished_ = true;
            break;
        }
        delivered += got;
        total += got;
        stretch.endPos = position;
        stretch.endTime = double(total) / sampleRate;
    }
    position_.store(position, std::memory_order_relaxed);
    closeStretch(stretch);
    return delivered;
}

double SoundPlayer::position()
{
    return double(position_.load(std::memory_order_relaxed)) / sampleRate;
}

double SoundPlayer::mapTime(double time)
{
    std::lock_guard guard(mapLock);
    if (timeMap.empty())
        return time;
    while (timeMap.size() > 1 && time > timeMap.front().endTime)
        timeMap.pop_front();
    const TimeMap& entry = timeMap.front();
    double d = entry.reverse ? entry.startTime - time : time - entry.startTime;
    if (entry.wraps != 0 && entry.endPos != entry.startPos)
        d = std::fmod(d, double(entry.endPos - entry.startPos) / sampleRate);
    return double(entry.startPos) / sampleRate + d;
}

void SoundPlayer::seekTo(double time)
{
    double mapped = mapTime(time);
    std::lock_guard guard(mapLock);
    seekPending_ = true;
    seekPosition_ = static_cast<int64_t>(mapped * sampleRate);
    seekRestores_ = !timeMap.empty();
    if (seekRestores_) {
        seekLoopsLeft_ = timeMap.front().loopsLeft;
        seekSegment_ = timeMap.front().segment;
    }
    timeMap.clear();
}

void SoundPlayer::reset()
{
    // Runs where no read does (the read-ahead stage resets its source under
    // its control lock), so the reading state can change here.
    std::lock_guard guard(mapLock);
    timeMap.clear();
    total = 0;
    finished_ = false;
    if (!seekPending_) {
        segmentCount = 0;
        return;
    }
    seekPending_ = false;
    if (segmentCount == 0 && !advance(true))
        finished_ = true;
    if (seekRestores_) {
        loopsLeft = seekLoopsLeft_;
        segment = seekSegment_;
    }
    segmentBounds(segment, segmentStart_, segmentEnd_);
    position_.store(seekPosition_, std::memory_order_relaxed);
}

size_t SoundPlayer::mapSize()
{
    std::lock_guard guard(mapLock);
    return timeMap.size();
}

TrainPlayer::TrainPlayer(Train& train)
    : train_(train)
    , offset_(train.position())
{
    channelCount = train.channels();
    sampleRate = train.rate();
}

TrainPlayer::TrainPlayer(std::unique_ptr<Train> train)
    : TrainPlayer(*train)
{
    owned_ = std::move(train);
}

TrainPlayer::~TrainPlayer()
{
    train_.done();
}

int32_t TrainPlayer::read(float* buffer, int32_t count)
{
    return train_.read(buffer, count);
}

double TrainPlayer::position()
{
    return train_.position();
}
