#pragma once

#include "document/sound_document.h"
#include "soundwindow/document_scan_thread.h"
#include "storage/peak_summary.h"

#include <atomic>
#include <cstdint>
#include <vector>

// The min and max of one pixel column of one channel; read and written as
// one 8-byte word, since a refined column is rewritten while drawn.
struct alignas(8) ColumnPeak {
    float min = 0;
    float max = 0;
};

// Which frames a scan covers: frames [start, end) of the sound, spread over
// `columns` columns covering `span` frames from spanStart; only the columns
// firstColumn..lastColumn are computed.
struct ScanRequest {
    int64_t spanStart = 0;
    int64_t span = 0;
    int32_t columns = 0;
    int32_t firstColumn = 0;
    int32_t lastColumn = -1;
};

// The first frame of a column when span frames are spread over columns:
// q = span / columns each, the remainder r handed out Bresenham-style to
// every column at which the running error reaches zero, which is exactly
// floor(column × span / columns).
int64_t columnFirstFrame(int64_t span, int32_t columns, int32_t column);

// Computes the column peaks of one display box on a thread of its own.
// The thread only reads the document (registered as one of its readers, so
// every edit stops a scan first) and writes the column arrays; the
// interface thread reads the columns already published and is told of new
// ones through columnsFinished, which must not block.
//
// Columns of up to framesPerPeak frames are read whole. Wider ones come from
// the peak summaries of the regions the document links, exact at any zoom;
// where a summary is not made yet, the column first shows its first
// framesPerPeak frames, the summary is made on this thread, and the column is
// then refined in place and reported again.
class PeakScanner : public DocumentScanThread {
public:
    static constexpr int32_t framesPerBlock = 1024;
    static constexpr int32_t framesPerPeak = 1020; // a zoomed-out column samples no more

    explicit PeakScanner(SoundDocument& document);
    virtual ~PeakScanner();
    PeakScanner(const PeakScanner&) = delete;
    PeakScanner& operator=(const PeakScanner&) = delete;

    // Cancels a running scan, zeroes the requested columns and starts
    // scanning them. A request of the same span and columns as the last may
    // name a part of them (a growing recording); any other scans them all. False when the document refused another
    // reader; the columns then stay zero.
    bool request(const ScanRequest& scan);

    // Read by the interface thread.
    int32_t columns() const { return request_.columns; }
    bool multiPerColumn() const { return multiPerColumn_; }
    // Whether column c of the current request has its final value.
    bool finished(int32_t column) const;
    bool complete() const;
    const ScanRequest& currentRequest() const { return request_; }
    // Peaks of channel 0 (left, top) or 1 (right, bottom).
    ColumnPeak peak(int channel, int32_t column) const
    {
        return std::atomic_ref(const_cast<ColumnPeak&>(peaks_[channel][column])).load(std::memory_order_relaxed);
    }

    // The peaks may be changed while idle (drawing samples by hand).
    void setPeak(int channel, int32_t column, ColumnPeak value)
    {
        std::atomic_ref(peaks_[channel][column]).store(value, std::memory_order_relaxed);
    }

protected:
    // Called on the scan thread with an inclusive range of finished columns.
    virtual void columnsFinished(int32_t first, int32_t last) { }

private:
    void work() override;
    // Scans the request's columns, the wide ones from summaries where they
    // are ready; the columns that had to be sampled are listed in `sampled`.
    void scan(const ScanRequest& scan, int64_t soundLength, MissingSummaries& missing, std::vector<int32_t>& sampled);
    // Makes the missing summaries and scans the sampled columns again.
    void refine(const ScanRequest& scan, int64_t soundLength, MissingSummaries& missing,
        const std::vector<int32_t>& sampled);
    void publish(int32_t column);

    std::vector<ColumnPeak> peaks_[2];
    ScanRequest request_;
    int64_t soundLength_ = 0;
    int channels_ = 2;
    bool multiPerColumn_ = false;
    std::atomic<int32_t> done_ { 0 }; // columns of the request published so far
};
