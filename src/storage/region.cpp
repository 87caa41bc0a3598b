#include "storage/region.h"

#include <algorithm>
#include <chrono>
#include <thread>

std::pair<RegionRef, RegionRef> Region::split(int64_t position)
{
    return { part(0, position), part(position, length() - position) };
}

int32_t Region::clampToLength(int64_t position, int32_t count) const noexcept
{
    int64_t available = length() - position;
    if (position < 0 || available <= 0 || count <= 0)
        return 0;
    return static_cast<int32_t>(std::min<int64_t>(count, available));
}

void Region::readPeaks(int64_t start, int64_t count, FramePeaks& peaks)
{
    constexpr int32_t pieceFrames = 512;
    float buffer[pieceFrames * 2];
    const int frameChannels = channels() >= 2 ? 2 : 1;
    while (count > 0) {
        const int32_t got = read(buffer, start, static_cast<int32_t>(std::min<int64_t>(count, pieceFrames)));
        if (got <= 0)
            return;
        peaks.takeFrames(buffer, got, frameChannels);
        start += got;
        count -= got;
    }
}

bool Region::peaks(int64_t start, int64_t count, FramePeaks& peaks, MissingSummaries& missing)
{
    count = std::min(count, length() - start);
    if (count <= 0 || start < 0)
        return true;
    // Two blocks or fewer: reading is as quick as looking up.
    if (count <= 2 * PeakSummary::fineFrames) {
        readPeaks(start, count, peaks);
        return true;
    }
    std::shared_ptr<const PeakSummary> made = summary();
    if (!made) {
        missing.push_back(shared());
        return false;
    }
    // A store still growing has frames past its summary: those are read.
    const int64_t end = start + count;
    const int64_t summarised = std::min(end, made->frames());
    int64_t headEnd = start, tailStart = start;
    if (start < summarised)
        made->takeBlocks(start, summarised, peaks, headEnd, tailStart);
    readPeaks(start, headEnd - start, peaks);
    readPeaks(tailStart, end - tailStart, peaks);
    return true;
}

std::shared_ptr<const PeakSummary> Region::summary() const
{
    std::lock_guard hold(summaryLock_);
    return summary_;
}

bool Region::buildSummary(const std::atomic<bool>& cancel)
{
    // Polled rather than waited on with a timeout, so that a cancel is seen
    // at once (and a timed lock is not one the thread checker follows).
    using namespace std::chrono_literals;
    while (!building_.try_lock()) {
        if (cancel.load(std::memory_order_relaxed))
            return false;
        std::this_thread::sleep_for(1ms);
    }
    std::lock_guard building(building_, std::adopt_lock);
    if (summary())
        return true;
    std::shared_ptr<const PeakSummary> made = PeakSummary::build(*this, cancel);
    if (!made)
        return false;
    std::lock_guard hold(summaryLock_);
    summary_ = std::move(made);
    return true;
}
