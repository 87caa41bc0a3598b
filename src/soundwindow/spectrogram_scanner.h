#pragma once

#include "document/sound_document.h"
#include "dsp/fourier.h"
#include "soundwindow/document_scan_thread.h"

#include <atomic>
#include <cstdint>
#include <vector>

// How the spectral view analyses and shows the sound.
struct SpectrogramSettings {
    int log2Window = 11; // 256 (8) to 8192 (13) frames
    FourierWindow window = FourierWindow::Hann;
    bool logarithmic = true; // the frequency scale
    float rangeDecibels = 90; // levels from 0 dBFS down to this far below
    int scheme = 0; // one of the visuals' colour schemes

    bool operator==(const SpectrogramSettings&) const = default;
};

constexpr int smallestSpectrogramWindow = 8;
constexpr int largestSpectrogramWindow = 13;

// What a scan covers: `span` frames from spanStart spread over `columns`
// columns, each channel's spectrum in `rows` rows, row 0 the highest.
struct SpectrogramRequest {
    int64_t spanStart = 0;
    int64_t span = 0;
    int32_t columns = 0;
    int32_t rows = 0;
    SpectrogramSettings settings;

    bool operator==(const SpectrogramRequest&) const = default;
};

// The frequencies row r of rows covers at the rate, lowest first: even
// steps up to half the rate, or even ratios from 20 Hz on a logarithmic scale.
struct RowBand {
    double low;
    double high;
};
RowBand rowBand(int32_t row, int32_t rows, int rate, bool logarithmic);
// The row whose band holds frequency; -1 when none does.
int32_t rowOfFrequency(double frequency, int32_t rows, int rate, bool logarithmic);

// Computes the spectral view of one box on a thread of its own, as the
// peak scanner computes the waveform: registered as a reader of the
// document, it fills a level (dBFS) per column and row and tells of
// finished columns through columnsFinished, which must not block. A first
// pass analyses one window at each column's middle, so the whole picture
// comes at once however long the sound; where a column spans several
// windows a second pass averages the power of up to eight spread over it
// and reports the columns again.
class SpectrogramScanner : public DocumentScanThread {
public:
    explicit SpectrogramScanner(SoundDocument& document);
    virtual ~SpectrogramScanner();
    SpectrogramScanner(const SpectrogramScanner&) = delete;
    SpectrogramScanner& operator=(const SpectrogramScanner&) = delete;

    // Cancels a running scan and starts this one; false when the document
    // refused another reader.
    bool request(const SpectrogramRequest& scan);

    // Read by the interface thread.
    const SpectrogramRequest& currentRequest() const { return request_; }
    bool finished(int32_t column) const { return column < done_.load(std::memory_order_acquire); }
    // Both passes are over.
    bool complete() const { return refined_.load(std::memory_order_acquire); }
    float level(int channel, int32_t column, int32_t row) const
    {
        return std::atomic_ref(const_cast<float&>(levels_[channel][index(column, row)]))
            .load(std::memory_order_relaxed);
    }
    int channels() const { return channels_; }

protected:
    virtual void columnsFinished(int32_t first, int32_t last) { }

private:
    size_t index(int32_t column, int32_t row) const
    {
        return static_cast<size_t>(column) * static_cast<size_t>(request_.rows) + static_cast<size_t>(row);
    }
    void work() override;
    // One pass over every column, `windows` analyses each at most.
    void scan(int windows);
    // The power of each bin of one channel, added to power.
    void addWindow(int64_t centre, std::vector<float>& frames, std::vector<float> (&power)[2]);

    SpectrogramRequest request_;
    int64_t soundLength_ = 0;
    int rate_ = 44100;
    int channels_ = 1;
    std::vector<float> levels_[2];
    std::vector<std::pair<int32_t, int32_t>> rowBins_; // first and last bin of each row
    Fourier fourier_;
    std::atomic<int32_t> done_ { 0 };
    std::atomic<bool> refined_ { false };
};
