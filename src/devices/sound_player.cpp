/*
 * SoundPlayer reads a document through its reader over one to three segments. The range mode picks
 * the segments, and advance steps through them, repeats them for loops and plays them backwards
 * when reverse is set. Each read records stretches that tie delivered stream time to document
 * positions, kept in a bounded deque under mapLock_. mapTime uses that deque to turn stream time
 * back into document time. seekTo only stores a pending place, and the next reset applies it.
 * TrainPlayer forwards reads to a train and calls its done when destroyed.
 */
#include "devices/sound_player.h"

#include "pipeline/train.h"

#include <algorithm>
#include <cmath>
#include <pthread.h>

// The selection is copied from the sound once, here, and the view starts as the whole sound; the
// setters below then move them.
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

// Without loop, loopCount_ is 0, so advance gets no repeats.
SoundPlayer::SoundPlayer(PlayWindow& window, int32_t rangeMode, bool loop, int32_t loopCount)
    : window_(window)
    , reader_(window.sound())
    , loopCount_(loop ? loopCount : 0)
    , rangeMode_(rangeMode)
    , loop_(loop)
{
    channelCount = window.sound().channels();
    sampleRate = window.sound().rate();
}

void SoundPlayer::setRange(int64_t start, int64_t end)
{
    rangeStart_ = start;
    rangeEnd_ = end;
}

// The bounds are recomputed on every call from the window's current values, clamped into [0,
// length], so a selection or view moved during playback takes effect at once.
void SoundPlayer::segmentBounds(int32_t which, int64_t& start, int64_t& end)
{
    const int64_t length = window_.sound().length();
    const int64_t s = std::clamp<int64_t>(window_.selectionStart(), 0, length);
    const int64_t e = std::clamp<int64_t>(window_.selectionEnd(), s, length);
    const int64_t v0 = std::clamp<int64_t>(window_.firstVisible(), 0, length);
    const int64_t v1 = std::clamp<int64_t>(window_.lastVisible(), v0, length);
    start = end = 0;
    switch (rangeMode_) {
    case All:
        start = 0, end = length;
        break;
    case Selection:
        start = s, end = e;
        break;
    case Unselected:
        // Example: length 1000, selection 300 to 500, view 100 to 800 gives segment 0 as [100,
        // 300) and segment 1 as [500, 800); with the view starting at 400 (after the selection
        // start), segment 0 becomes [0, 300).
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
        // The three seconds before the selection end: at rate 44100 with the end at 200000, start
        // is 200000 - 132300 = 67700. Near the start it clamps to 0.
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
        // A negative bound falls back to the selection; any other bound is capped at the sound's
        // length.
        start = rangeStart_ < 0 ? s : std::min(rangeStart_, length);
        end = rangeEnd_ < 0 ? e : std::min(rangeEnd_, length);
        break;
    }
    // A bound pair that crosses collapses to an empty segment rather than a negative length.
    end = std::max(end, start);
}

bool SoundPlayer::isEmpty()
{
    // Sums all segments of the mode, so Unselected is empty only when both sides are.
    int32_t count = rangeMode_ == Unselected ? 2 : rangeMode_ == IntroLoopEnd ? 3 : 1;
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
    const int32_t b = loopCount_ != 0 || !loop_ ? loopCount_ : endlessLoops;
    if (first) {
        if (rangeMode_ == Unselected) {
            // Backwards playback starts from the last segment.
            segmentCount_ = 2, segment_ = backwards ? 1 : 0, loopsLeft_ = b;
        } else if (rangeMode_ == IntroLoopEnd) {
            segmentCount_ = 3, segment_ = backwards ? 2 : 0, loopsLeft_ = 0;
        } else {
            segmentCount_ = 1, segment_ = 0, loopsLeft_ = b;
        }
    } else {
        // In Unselected, one pass over both segments is one loop: the count drops only when
        // leaving segment 1 going forwards, or segment 0 going backwards.
        if (loopsLeft_ != 0 && loopCount_ != 0)
            loopsLeft_ -= rangeMode_ == Unselected ? (backwards != (segment_ != 0) ? 1 : 0) : 1;
        if (loopsLeft_ == 0) {
            segment_ += backwards ? -1 : 1;
            if (segment_ < 0 || segment_ >= segmentCount_)
                return false;
            // In IntroLoopEnd the loops are set only on entering the middle segment, so the intro
            // and the end play once and the selection repeats.
            if (rangeMode_ == IntroLoopEnd && segment_ == 1)
                loopsLeft_ = b;
        } else if (rangeMode_ == Unselected) {
            // With loops left, Unselected switches to the other side instead of stepping on.
            segment_ = 1 - segment_;
        }
    }
    segmentBounds(segment_, segmentStart_, segmentEnd_);
    // An endlessly looping empty single segment would never deliver a frame, so it ends playback.
    if (segmentCount_ == 1 && segmentEnd_ == segmentStart_ && loop_ && loopCount_ == 0)
        return false;
    position_.store(backwards ? segmentEnd_ : segmentStart_, std::memory_order_relaxed);
    return true;
}

// Skips a stretch that delivered nothing and never wrapped. The deque keeps only the latest
// mapEntries stretches, dropping the oldest.
void SoundPlayer::closeStretch(TimeMap& stretch)
{
    if (stretch.endPos == stretch.startPos && stretch.wraps == 0)
        return;
    // The far boundary makes endPos - startPos the loop length that mapTime folds by.
    if (stretch.wraps != 0)
        // A reverse stretch began at the segment's end, so it wrapped at its start.
        stretch.endPos = stretch.reverse ? segmentStart_ : segmentEnd_;
    std::lock_guard guard(mapLock_);
    timeMap_.push_back(stretch);
    while (timeMap_.size() > mapEntries)
        timeMap_.pop_front();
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
    // Once finished, reads return 0 until reset clears the flag.
    if (finished_)
        return 0;
    const bool backwards = reverse.load(std::memory_order_relaxed);
    const int32_t channels = channelCount;
    // No segment has been set up since construction or reset without a seek, so the stream
    // restarts at time 0.
    if (segmentCount_ == 0) {
        total_ = 0;
        if (!advance(true)) {
            finished_ = true;
            return 0;
        }
    }
    segmentBounds(segment_, segmentStart_, segmentEnd_);
    int64_t position = position_.load(std::memory_order_relaxed);
    // A selection moved past the position makes playback jump to the edge it moves away from; an
    // edge moved before it is caught by the done test below.
    position = backwards ? std::min(position, segmentEnd_) : std::max(position, segmentStart_);

    TimeMap stretch { loopsLeft_, segment_, 0, backwards, position, position, double(total_) / sampleRate,
        double(total_) / sampleRate };
    int32_t delivered = 0;
    while (delivered < count) {
        bool done = backwards ? position <= segmentStart_ || position > segmentEnd_ : position < segmentStart_ || position >= segmentEnd_;
        if (done) {
            position_.store(position, std::memory_order_relaxed);
            bool found = false;
            // At most three empty segments in a row are skipped, which stops two endlessly
            // alternating empty Unselected segments from spinning.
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
            // Replaying the whole segment in the same direction counts as a wrap of the current
            // stretch rather than a new entry, so short endless loops do not flush the map.
            if (stretch.startPos == from && stretch.endPos == to) {
                ++stretch.wraps;
            } else {
                closeStretch(stretch);
                stretch = { loopsLeft_, segment_, 0, backwards, position, position, double(total_) / sampleRate,
                    double(total_) / sampleRate };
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
            // Backwards, the block just below position is read forwards, then its frames are
            // reversed in place with their channels kept together; at position 100 with 10 frames,
            // frames 90 to 99 come out as 99 down to 90.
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
        total_ += got;
        stretch.endPos = position;
        stretch.endTime = double(total_) / sampleRate;
    }
    position_.store(position, std::memory_order_relaxed);
    closeStretch(stretch);
    return delivered;
}

double SoundPlayer::position()
{
    return double(position_.load(std::memory_order_relaxed)) / sampleRate;
}

// Entries that end before time are dropped, keeping at least one, so later calls with an earlier
// time go through the oldest remaining entry. Example: startPos 44100, endPos 88200, rate 44100,
// startTime 10, wraps 2 and time 12.5 give d = 2.5, folded by the 1-second loop to 0.5, so the
// result is 1.5 seconds.
double SoundPlayer::mapTime(double time)
{
    std::lock_guard guard(mapLock_);
    if (timeMap_.empty())
        return time;
    while (timeMap_.size() > 1 && time > timeMap_.front().endTime)
        timeMap_.pop_front();
    const TimeMap& entry = timeMap_.front();
    double d = entry.reverse ? entry.startTime - time : time - entry.startTime;
    if (entry.wraps != 0 && entry.endPos != entry.startPos)
        d = std::fmod(d, double(entry.endPos - entry.startPos) / sampleRate);
    return double(entry.startPos) / sampleRate + d;
}

void SoundPlayer::seekTo(double time)
{
    // mapTime has just made the front entry the one holding time, so its loop count and segment
    // let reset resume in the same repetition.
    double mapped = mapTime(time);
    std::lock_guard guard(mapLock_);
    seekPending_ = true;
    seekPosition_ = static_cast<int64_t>(mapped * sampleRate);
    seekRestores_ = !timeMap_.empty();
    if (seekRestores_) {
        seekLoopsLeft_ = timeMap_.front().loopsLeft;
        seekSegment_ = timeMap_.front().segment;
    }
    timeMap_.clear();
}

void SoundPlayer::reset()
{
    // Runs where no read does (the read-ahead stage resets its source under
    // its control lock), so the reading state can change here.
    std::lock_guard guard(mapLock_);
    timeMap_.clear();
    total_ = 0;
    finished_ = false;
    // Without a seek, a zero segment count makes the next read start over from the first segment.
    if (!seekPending_) {
        segmentCount_ = 0;
        return;
    }
    seekPending_ = false;
    // A segment layout is set up first if there is none; the restored loop count and segment then
    // override advance's choice.
    if (segmentCount_ == 0 && !advance(true))
        finished_ = true;
    if (seekRestores_) {
        loopsLeft_ = seekLoopsLeft_;
        segment_ = seekSegment_;
    }
    segmentBounds(segment_, segmentStart_, segmentEnd_);
    position_.store(seekPosition_, std::memory_order_relaxed);
}

size_t SoundPlayer::mapSize()
{
    std::lock_guard guard(mapLock_);
    return timeMap_.size();
}

// offset_ is the train's position when wrapped; mapTime adds it to stream time.
TrainPlayer::TrainPlayer(Train& train)
    : train_(train)
    , offset_(train.position())
{
    channelCount = train.channels();
    sampleRate = train.rate();
}

// train_ already refers to *train when owned_ takes it over, and the move leaves that object in
// place.
TrainPlayer::TrainPlayer(std::unique_ptr<Train> train)
    : TrainPlayer(*train)
{
    owned_ = std::move(train);
}

TrainPlayer::~TrainPlayer()
{
    // Called for both held and owned trains.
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
