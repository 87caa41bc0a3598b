/*
 * Builds a two-level low/high summary of a region's samples, so views can draw long spans without
 * reading them. build reads the region in chunks of four fine blocks, stores one entry per fine
 * block and channel, then folds runs of fine entries into coarse entries. takeBlocks answers a
 * frame range from the summary, with whole coarse blocks in the middle and whole fine blocks
 * either side, and reports through headEnd and tailStart the ragged edges the caller must still
 * read from samples. Both levels are laid out with the channels of a block side by side, at index
 * block × channels + channel.
 */
#include "storage/peak_summary.h"

#include "storage/region.h"

#include <algorithm>

void FramePeaks::takeFrames(const float* frames, int32_t count, int channels)
{
    // Folds count interleaved frames into each channel's running low and high, so repeated calls
    // extend earlier ones.
    for (int channel = 0; channel < channels; ++channel) {
        float lowest = low[channel], highest = high[channel];
        for (int32_t i = 0; i < count; ++i) {
            const float value = frames[static_cast<int64_t>(i) * channels + channel];
            lowest = value < lowest ? value : lowest;
            highest = value > highest ? value : highest;
        }
        low[channel] = lowest;
        high[channel] = highest;
    }
}

std::shared_ptr<const PeakSummary> PeakSummary::build(Region& region, const std::atomic<bool>& cancel)
{
    auto summary = std::make_shared<PeakSummary>();
    const int channels = std::clamp(region.channels(), 1, 2);
    const int64_t frames = region.length();
    summary->channels_ = channels;
    summary->frames_ = frames;
    // Rounded up, so a short last block still gets its entries.
    int64_t fineBlocks = (frames + fineFrames - 1) / fineFrames;
    summary->fine_.resize(static_cast<size_t>(fineBlocks * channels));
    // Reads of a few whole fine blocks: a store read holds the store's lock,
    // and the first pictures of other views read the same store meanwhile.
    constexpr int32_t readFrames = 4 * fineFrames;
    std::vector<float> buffer(static_cast<size_t>(readFrames) * channels);
    for (int64_t at = 0; at < frames; at += readFrames) {
        if (cancel.load(std::memory_order_relaxed))
            return nullptr;
        // The last chunk may be shorter than readFrames.
        const int32_t wanted = static_cast<int32_t>(std::min<int64_t>(readFrames, frames - at));
        int32_t got = 0;
        // A read may return fewer frames than asked, so it is repeated until the chunk is full; a
        // zero or negative answer ends the chunk.
        while (got < wanted) {
            const int32_t more = region.read(buffer.data() + static_cast<int64_t>(got) * channels, at + got, wanted - got);
            if (more <= 0)
                break;
            got += more;
        }
        // The last fine block of a short chunk may be partial and is summarised over the frames it
        // has.
        for (int32_t block = 0; block * fineFrames < got; ++block) {
            const int32_t count = static_cast<int32_t>(std::min<int64_t>(fineFrames, got - block * fineFrames));
            FramePeaks peaks;
            peaks.takeFrames(buffer.data() + block * fineFrames * channels, count, channels);
            // at is always a multiple of readFrames, so at / fineFrames is the chunk's first fine
            // block.
            const int64_t index = (at / fineFrames + block) * channels;
            for (int channel = 0; channel < channels; ++channel)
                summary->fine_[static_cast<size_t>(index + channel)] = { peaks.low[channel], peaks.high[channel] };
        }
        if (got < wanted) {
            // The region gave fewer frames than its length: the summary
            // covers those it gave, and the rest is read when asked for.
            summary->frames_ = at + got;
            fineBlocks = (summary->frames_ + fineFrames - 1) / fineFrames;
            summary->fine_.resize(static_cast<size_t>(fineBlocks * channels));
            break;
        }
    }
    constexpr int64_t finePerCoarse = coarseFrames / fineFrames;
    // The last coarse block takes only the fine blocks that exist, through the min below.
    const int64_t coarseBlocks = (fineBlocks + finePerCoarse - 1) / finePerCoarse;
    summary->coarse_.resize(static_cast<size_t>(coarseBlocks * channels));
    for (int64_t block = 0; block < coarseBlocks; ++block) {
        FramePeaks peaks;
        summary->takeLevel(
            summary->fine_, block * finePerCoarse, std::min(fineBlocks, (block + 1) * finePerCoarse), peaks);
        for (int channel = 0; channel < channels; ++channel)
            summary->coarse_[static_cast<size_t>(block * channels + channel)] = { peaks.low[channel], peaks.high[channel] };
    }
    return summary;
}

// Merges the entries of blocks first to last − 1 of one level into peaks, keeping what peaks
// already held.
void PeakSummary::takeLevel(const std::vector<Entry>& level, int64_t first, int64_t last, FramePeaks& peaks) const
{
    for (int channel = 0; channel < channels_; ++channel) {
        float lowest = peaks.low[channel], highest = peaks.high[channel];
        for (int64_t block = first; block < last; ++block) {
            const Entry& entry = level[static_cast<size_t>(block * channels_ + channel)];
            lowest = entry.low < lowest ? entry.low : lowest;
            highest = entry.high > highest ? entry.high : highest;
        }
        peaks.low[channel] = lowest;
        peaks.high[channel] = highest;
    }
}

void PeakSummary::takeBlocks(int64_t start, int64_t end, FramePeaks& peaks, int64_t& headEnd, int64_t& tailStart) const
{
    // The last block may be short: it ends with the frames.
    auto fineEnd = [this](int64_t block) { return std::min(frames_, (block + 1) * fineFrames); };
    // If fineFrames were 1024 with 5000 frames, 1000 to 5000 gives firstFine 1 and lastFine 4;
    // block 4 ends at 5000, so lastFine becomes 5, blocks 1 to 4 are taken, headEnd is 1024 and
    // tailStart 5000.
    int64_t firstFine = (start + fineFrames - 1) / fineFrames;
    int64_t lastFine = end / fineFrames; // blocks before it end at or before `end`
    if (lastFine * fineFrames < end && fineEnd(lastFine) <= end)
        ++lastFine; // the short last block lies wholly inside
    // With no whole block inside, the head spans the whole range and the tail is empty.
    if (firstFine >= lastFine) {
        headEnd = tailStart = end;
        return;
    }
    headEnd = firstFine * fineFrames;
    tailStart = fineEnd(lastFine - 1);
    constexpr int64_t finePerCoarse = coarseFrames / fineFrames;
    const int64_t firstCoarse = (firstFine + finePerCoarse - 1) / finePerCoarse;
    const int64_t lastCoarse = lastFine / finePerCoarse;
    // Coarse entries are used only for whole coarse blocks between the fine edges; fine entries
    // fill in on both sides.
    if (firstCoarse >= lastCoarse) {
        takeLevel(fine_, firstFine, lastFine, peaks);
        return;
    }
    takeLevel(fine_, firstFine, firstCoarse * finePerCoarse, peaks);
    takeLevel(coarse_, firstCoarse, lastCoarse, peaks);
    takeLevel(fine_, lastCoarse * finePerCoarse, lastFine, peaks);
}
