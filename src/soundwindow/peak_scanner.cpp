/*
 * Finds each column's lowest and highest sample, for up to two channels, over a span of frames
 * split into columns. request runs on the interface thread while the scan thread is idle. It sizes
 * the peak arrays, clears the columns to redo and starts the thread; finished and complete read
 * done_ to see which columns are ready. work first takes peaks from stored region summaries where
 * it can and samples frames elsewhere, publishing progress every ten columns. It then builds the
 * missing summaries at a lower priority and replaces the sampled columns with exact peaks.
 */
#include "soundwindow/peak_scanner.h"

#include "base/errors.h"

#include <algorithm>
#include <chrono>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// How much lower than the drawing threads summaries are made.
constexpr int summaryNice = 10;

} // namespace

int64_t columnFirstFrame(int64_t span, int32_t columns, int32_t column)
{
    // No columns: every column starts at frame 0.
    if (columns <= 0)
        return 0;
    // The product is taken in 128 bits so column × span cannot overflow. Span 1000 over 3 columns
    // gives starts 0, 333 and 666; column 3 gives 1000.
    return static_cast<int64_t>(static_cast<__int128>(column) * span / columns);
}

PeakScanner::PeakScanner(SoundDocument& document)
    : DocumentScanThread(document)
{
}

PeakScanner::~PeakScanner()
{
    terminate();
}

bool PeakScanner::finished(int32_t column) const
{
    // Columns outside a partial request keep the values of the scan before.
    return column < request_.firstColumn || column > request_.lastColumn
        || column < done_.load(std::memory_order_acquire);
}

bool PeakScanner::complete() const
{
    // Never true for an empty request with no columns.
    return request_.columns > 0 && done_.load(std::memory_order_acquire) > request_.lastColumn;
}

bool PeakScanner::request(const ScanRequest& scan)
{
    // cancel returns only once the thread is idle, so the arrays can be resized below while the
    // thread is not reading them.
    cancel();
    // The thread is idle from here on: the arrays are the interface thread's.
    if (scan.columns <= 0 || scan.span <= 0) {
        request_ = ScanRequest {};
        done_.store(0, std::memory_order_release);
        return false;
    }
    size_t needed = static_cast<size_t>(scan.columns);
    for (auto& channel : peaks_) {
        if (channel.capacity() < needed)
            channel.reserve(std::max<size_t>(1024, needed + channel.capacity()));
        channel.resize(needed);
    }
    bool sameShape
        = request_.columns == scan.columns && request_.span == scan.span && request_.spanStart == scan.spanStart;
    request_ = scan;
    request_.firstColumn = std::clamp(scan.firstColumn, 0, scan.columns - 1);
    // A negative lastColumn means up to the last column. Both bounds are clamped to 0 to columns −
    // 1, with last not before first.
    request_.lastColumn
        = std::clamp(scan.lastColumn < 0 ? scan.columns - 1 : scan.lastColumn, request_.firstColumn, scan.columns - 1);
    if (!sameShape) {
        // Columns of another shape are all stale: scan every one.
        request_.firstColumn = 0;
        request_.lastColumn = scan.columns - 1;
    }
    for (auto& channel : peaks_)
        std::fill(channel.begin() + request_.firstColumn, channel.begin() + request_.lastColumn + 1, ColumnPeak {});
    channels_ = document_.channels();
    soundLength_ = document_.shownLength();
    // More than one frame per column: each column covers a range of frames rather than a single
    // frame.
    multiPerColumn_ = scan.span / scan.columns > 1;
    // done_ starts at the first column to redo, so finished reports that column and the later ones
    // in range as pending.
    done_.store(request_.firstColumn, std::memory_order_release);
    return begin();
}

void PeakScanner::work()
{
    const ScanRequest scanning = request_;
    const int64_t length = soundLength_;
    MissingSummaries missing;
    std::vector<int32_t> sampled;
    // endFirstPicture runs on the normal path and on the throwing one, so boxes waiting for the
    // first pictures in refine are not held up by a failed scan.
    document_.beginFirstPicture();
    try {
        scan(scanning, length, missing, sampled);
    } catch (...) {
        document_.endFirstPicture();
        throw;
    }
    document_.endFirstPicture();
    if (!missing.empty())
        refine(scanning, length, missing, sampled);
}

void PeakScanner::publish(int32_t column)
{
    int32_t before = done_.load(std::memory_order_relaxed);
    done_.store(column + 1, std::memory_order_release);
    columnsFinished(before, column);
}

void PeakScanner::scan(
    const ScanRequest& scan, int64_t soundLength, MissingSummaries& missing, std::vector<int32_t>& sampled)
{
    VirtualSound::Reader reader(document_);
    int channels = std::clamp(channels_, 1, 2);
    std::vector<float> block(static_cast<size_t>(framesPerBlock) * channels);
    int64_t blockStart = 0;
    int32_t blockFrames = 0;
    // Whole frames per column; 0 or 1 when zoomed in.
    int64_t perColumn = scan.span / scan.columns;
    int32_t lastPublished = scan.firstColumn - 1;

    for (int32_t column = scan.firstColumn; column <= scan.lastColumn; ++column) {
        if (cancelled())
            return;
        int64_t first = scan.spanStart + columnFirstFrame(scan.span, scan.columns, column);
        int64_t next = scan.spanStart + columnFirstFrame(scan.span, scan.columns, column + 1);
        // A column narrower than a frame (zoomed in) shows the frame at its
        // position; only columns past the end of the sound stay zero.
        int64_t available = perColumn > 1 ? std::min(next, soundLength) - first : (first < soundLength ? 1 : 0);
        ColumnPeak peaks[2];
        // Only columns wider than framesPerPeak try the stored summaries. When a region lacks one,
        // the column is sampled now and remembered for refine.
        if (available > framesPerPeak) {
            FramePeaks exact;
            if (reader.peaks(first, first + available, exact, missing)) {
                for (int channel = 0; channel < channels; ++channel)
                    if (exact.low[channel] <= exact.high[channel])
                        peaks[channel] = { exact.low[channel], exact.high[channel] };
                // Exact peaks found, so the sampling below is skipped.
                available = 0;
            } else {
                sampled.push_back(column);
            }
        }
        if (available > 0) {
            // Sampling looks at no more than framesPerPeak frames from the column's start, not the
            // whole column.
            int32_t count = perColumn > 1 ? static_cast<int32_t>(std::min<int64_t>(available, framesPerPeak)) : 1;
            // The block is read again only when the needed frames are not all inside it. Each read
            // starts at this column's first frame and stops at the sound's end.
            if (first < blockStart || first + count > blockStart + blockFrames) {
                blockStart = first;
                blockFrames = reader.read(
                    block.data(), first, static_cast<int32_t>(std::min<int64_t>(framesPerBlock, soundLength - first)));
                // A short read shrinks count; if no frames were read, the column keeps empty
                // peaks.
                count = std::min(count, blockFrames);
            }
            const float* frame = block.data() + (first - blockStart) * channels;
            for (int channel = 0; channel < channels && count > 0; ++channel) {
                float low = frame[channel], high = frame[channel];
                for (int32_t i = 1; i < count; ++i) {
                    float value = frame[i * channels + channel];
                    low = std::min(low, value);
                    high = std::max(high, value);
                }
                peaks[channel] = { low, high };
            }
        }
        for (int channel = 0; channel < 2; ++channel)
            setPeak(channel, column, peaks[channel]);
        // Progress is published every 10 columns, and once more at the end for the rest.
        if (column - lastPublished >= 10) {
            publish(column);
            lastPublished = column;
        }
    }
    if (lastPublished < scan.lastColumn)
        publish(scan.lastColumn);
}

void PeakScanner::refine(const ScanRequest& scan, int64_t soundLength, MissingSummaries& missing,
    const std::vector<int32_t>& sampled)
{
    // One summary per region, however many links show it.
    std::sort(missing.begin(), missing.end(), [](const RegionRef& a, const RegionRef& b) { return a.get() < b.get(); });
    missing.erase(std::unique(missing.begin(), missing.end(),
                      [](const RegionRef& a, const RegionRef& b) { return a.get() == b.get(); }),
        missing.end());
    // Made on a thread of lower priority, so that the first pictures of this
    // and the other boxes come first when the processors are busy.
    using namespace std::chrono_literals;
    // Polls each millisecond until no box is drawing its first picture, giving up on a cancel.
    while (document_.drawingFirstPicture())
        if (cancelled())
            return;
        else
            std::this_thread::sleep_for(1ms);
    bool made = true;
    // The build runs on its own thread, so that setpriority lowers only that thread's priority.
    // The join below waits for it, which keeps the captured references valid.
    std::thread builder([&] {
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), summaryNice);
        for (const RegionRef& region : missing)
            if (!(made = region->buildSummary(cancelFlag())))
                return;
    });
    builder.join();
    if (!made)
        return;
    // Emptied so reader.peaks can list what is still missing; those columns keep their sampled
    // peaks.
    missing.clear();
    VirtualSound::Reader reader(document_);
    const int channels = std::clamp(channels_, 1, 2);
    size_t reported = 0;
    for (size_t i = 0; i < sampled.size(); ++i) {
        if (cancelled())
            return;
        const int32_t column = sampled[i];
        const int64_t first = scan.spanStart + columnFirstFrame(scan.span, scan.columns, column);
        const int64_t next = std::min(soundLength, scan.spanStart + columnFirstFrame(scan.span, scan.columns, column + 1));
        FramePeaks exact;
        if (!reader.peaks(first, next, exact, missing))
            continue; // a region that could not be summarised keeps its sampled column
        for (int channel = 0; channel < channels; ++channel)
            if (exact.low[channel] <= exact.high[channel])
                setPeak(channel, column, { exact.low[channel], exact.high[channel] });
        // Reported in runs of neighbouring columns.
        const bool runEnds = i + 1 == sampled.size() || sampled[i + 1] != column + 1 || i - reported >= 63;
        if (runEnds) {
            columnsFinished(sampled[reported], column);
            reported = i + 1;
        }
    }
}
