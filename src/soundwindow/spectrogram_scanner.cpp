/*
 * Turns a span of the sound into a grid of decibel levels, one per column and row for each
 * channel, on the scan thread. request() runs on the interface thread while the worker is idle: it
 * sizes levels_, sets up the transform and maps each row to a run of transform bins. work() then
 * fills the grid in up to two passes through scan(), which builds each column from addWindow().
 * Finished columns are published through done_, and each batch is reported to columnsFinished. The
 * interface thread reads the cells concurrently through atomic_ref loads.
 */
#include "soundwindow/spectrogram_scanner.h"

#include "base/errors.h"
#include "soundwindow/peak_scanner.h"

#include <algorithm>
#include <cmath>

namespace {

// The bottom of the logarithmic scale; rowOfFrequency gives -1 for anything below it.
constexpr double lowestShownFrequency = 20.0;
// Caps the windows the second pass averages in one column, however many would fit.
constexpr int mostWindowsPerColumn = 8;
// The level of a cell with zero power, and of every cell before the scan reaches it.
constexpr float silentDecibels = -200.0f;

} // namespace

// Example: rate 44100 gives a Nyquist frequency of 22050. With 100 linear rows, row 99 covers 0 to
// 220.5 Hz. With 100 logarithmic rows the ratio is 1102.5^(1/100), about 1.0726, so row 99 covers
// 20 to about 21.45 Hz.
RowBand rowBand(int32_t row, int32_t rows, int rate, bool logarithmic)
{
    const double nyquist = rate / 2.0;
    // Row 0 is the top of the picture: the highest band.
    const double fromBottom = static_cast<double>(rows - 1 - row);
    if (!logarithmic)
        return { fromBottom * nyquist / rows, (fromBottom + 1) * nyquist / rows };
    const double ratio = std::pow(nyquist / lowestShownFrequency, 1.0 / rows);
    const double low = lowestShownFrequency * std::pow(ratio, fromBottom);
    return { low, low * ratio };
}

int32_t rowOfFrequency(double frequency, int32_t rows, int rate, bool logarithmic)
{
    const double nyquist = rate / 2.0;
    if (rows <= 0 || frequency >= nyquist || frequency < (logarithmic ? lowestShownFrequency : 0.0))
        return -1;
    const double fromBottom = logarithmic
        ? std::log(frequency / lowestShownFrequency) / std::log(nyquist / lowestShownFrequency) * rows
        : frequency / nyquist * rows;
    return std::clamp(rows - 1 - static_cast<int32_t>(std::floor(fromBottom)), 0, rows - 1);
}

SpectrogramScanner::SpectrogramScanner(SoundDocument& document)
    : DocumentScanThread(document)
{
}

SpectrogramScanner::~SpectrogramScanner()
{
    // Runs in the derived destructor, because by the time the base destructor runs, levels_,
    // rowBins_ and fourier_ would already be gone.
    terminate();
}

bool SpectrogramScanner::request(const SpectrogramRequest& scan)
{
    // Cancels first, so that nothing below races the worker over request_, levels_ or fourier_.
    cancel();
    // The thread is idle from here on: the arrays are the interface thread's.
    done_.store(0, std::memory_order_release);
    refined_.store(false, std::memory_order_release);
    request_ = scan;
    // Keeps the window between 2^8 and 2^13 frames, whatever the settings hold.
    request_.settings.log2Window
        = std::clamp(scan.settings.log2Window, smallestSpectrogramWindow, largestSpectrogramWindow);
    // An empty request leaves a default request_ with zero columns, so readers see nothing to
    // draw, and no thread is started.
    if (scan.columns <= 0 || scan.rows <= 0 || scan.span <= 0) {
        request_ = SpectrogramRequest {};
        return false;
    }
    // levels_ has two arrays, so at most two channels are analysed. A rate of at least 1 keeps the
    // bin width and the Nyquist frequency finite.
    channels_ = std::clamp(document_.channels(), 1, 2);
    rate_ = std::max(1, document_.rate());
    soundLength_ = document_.shownLength();
    // Multiplied as size_t so that a large width times height cannot overflow int.
    const size_t cells = static_cast<size_t>(scan.columns) * static_cast<size_t>(scan.rows);
    // Both arrays are reset even for mono, so each cell reads as silent until its column is
    // finished.
    for (auto& channel : levels_)
        channel.assign(cells, silentDecibels);

    fourier_.setSize(request_.settings.log2Window);
    fourier_.setWindow(request_.settings.window);
    const int points = fourier_.points();
    // Example: rate 44100 with a 2048-point window gives bins about 21.53 Hz apart.
    const double binWidth = static_cast<double>(rate_) / fourier_.size();
    rowBins_.resize(static_cast<size_t>(scan.rows));
    for (int32_t row = 0; row < scan.rows; ++row) {
        RowBand band = rowBand(row, scan.rows, rate_, request_.settings.logarithmic);
        // A row narrower than a bin shows the bin its middle falls in.
        int32_t first = static_cast<int32_t>(std::ceil(band.low / binWidth));
        // Example: a band of 20 to 21.45 Hz with 21.53 Hz bins gives first = 1 and last = 0. The
        // band's middle, 20.72 Hz, then rounds to bin 1.
        int32_t last = static_cast<int32_t>(std::ceil(band.high / binWidth)) - 1;
        if (last < first)
            first = last = static_cast<int32_t>(std::lround((band.low + band.high) / 2 / binWidth));
        // Clamped so the scan never indexes past the transform's last bin.
        rowBins_[static_cast<size_t>(row)]
            = { std::clamp(first, 0, points - 1), std::clamp(last, 0, points - 1) };
    }
    return begin();
}

void SpectrogramScanner::work()
{
    // The quick pass: one window at each column's middle.
    scan(1);
    const int64_t perColumn = request_.span / request_.columns;
    // Example: 44,100,000 frames over 500 columns is 88,200 frames a column, which holds 43
    // windows of 2048, capped at 8. For 441,000 frames the count is 0, so no second pass runs.
    const int windows
        = static_cast<int>(std::min<int64_t>(mostWindowsPerColumn, perColumn / std::max(1, fourier_.size())));
    if (windows > 1 && !cancelled())
        scan(windows);
    // Only an uncancelled run marks both passes as done.
    if (!cancelled())
        refined_.store(true, std::memory_order_release);
}

void SpectrogramScanner::addWindow(int64_t centre, std::vector<float>& frames, std::vector<float> (&power)[2])
{
    const int size = fourier_.size();
    const int64_t start = centre - size / 2;
    // Cleared first, because frames outside the sound and any part a short read leaves unfilled
    // must count as silence.
    std::fill(frames.begin(), frames.end(), 0.0f);
    // Frames outside the sound are silence.
    const int64_t from = std::max<int64_t>(start, 0);
    const int64_t to = std::min<int64_t>(start + size, soundLength_);
    if (to > from) {
        VirtualSound::Reader reader(document_);
        // Frames are interleaved, so the read starts at the first in-sound frame's offset times
        // the channel count.
        float* into = frames.data() + (from - start) * channels_;
        for (int64_t at = from; at < to;) {
            // The reader may deliver fewer frames than asked, so the loop keeps reading until the
            // range is filled. A count of zero or less stops it, leaving the rest at zero.
            int32_t got = reader.read(into + (at - from) * channels_, at, static_cast<int32_t>(to - at));
            if (got <= 0)
                break;
            at += got;
        }
    }
    const int points = fourier_.points();
    for (int channel = 0; channel < channels_; ++channel) {
        // Each channel is analysed from the interleaved buffer with a stride of channels_. The
        // results come in real and imaginary pairs, and their squared magnitudes add into power.
        const float* bins = fourier_.analyse(frames.data() + channel, channels_, true);
        float* sum = power[channel].data();
        for (int k = 0; k < points; ++k)
            sum[k] += bins[2 * k] * bins[2 * k] + bins[2 * k + 1] * bins[2 * k + 1];
    }
}

void SpectrogramScanner::scan(int windows)
{
    const int size = fourier_.size();
    const int points = fourier_.points();
    // Holds one window of interleaved frames, reused by every addWindow call in this pass.
    std::vector<float> frames(static_cast<size_t>(size) * channels_);
    std::vector<float> power[2] = { std::vector<float>(static_cast<size_t>(points)),
        std::vector<float>(static_cast<size_t>(points)) };
    // A sine of amplitude A peaks at A/2 times the window's sum over its
    // length in a bin: this brings a full-scale sine to 0 dB.
    const double toAmplitude = 2.0 * size * fourier_.windowGain();
    int32_t lastPublished = -1;
    for (int32_t column = 0; column < request_.columns; ++column) {
        if (cancelled())
            return;
        // Column edges come from columnFirstFrame, so the columns tile the span without gaps.
        const int64_t first = request_.spanStart + columnFirstFrame(request_.span, request_.columns, column);
        const int64_t next = request_.spanStart + columnFirstFrame(request_.span, request_.columns, column + 1);
        for (auto& channel : power)
            std::fill(channel.begin(), channel.end(), 0.0f);
        // At least one frame wide, so the window centres stay inside or on a column even when
        // columns outnumber frames.
        const int64_t width = std::max<int64_t>(next - first, 1);
        for (int w = 0; w < windows; ++w)
            addWindow(first + width * (2 * w + 1) / (2 * windows), frames, power);
        for (int channel = 0; channel < channels_; ++channel) {
            for (int32_t row = 0; row < request_.rows; ++row) {
                auto [low, high] = rowBins_[static_cast<size_t>(row)];
                // A row takes its loudest bin, so a narrow peak still shows in a wide logarithmic
                // row.
                float loudest = 0.0f;
                for (int32_t bin = low; bin <= high; ++bin)
                    loudest = std::max(loudest, power[channel][static_cast<size_t>(bin)]);
                // The mean power of the windows, turned back into an amplitude.
                const double amplitude = std::sqrt(loudest / windows) * toAmplitude;
                const float decibels
                    = amplitude > 0 ? static_cast<float>(20.0 * std::log10(amplitude)) : silentDecibels;
                // Stored through atomic_ref, because the interface thread may read this cell
                // through level() at the same time.
                std::atomic_ref(levels_[channel][index(column, row)]).store(decibels, std::memory_order_relaxed);
            }
        }
        // Only the first pass advances done_. The second overwrites cells that finished() already
        // reports.
        if (windows == 1)
            done_.store(column + 1, std::memory_order_release);
        // Columns are reported 16 at a time, counted from -1: columns 0–15 first, then 16–31. The
        // last column flushes whatever remains.
        if (column - lastPublished >= 16 || column == request_.columns - 1) {
            columnsFinished(lastPublished + 1, column);
            lastPublished = column;
        }
    }
}
