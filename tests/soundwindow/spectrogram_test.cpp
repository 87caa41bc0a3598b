// The spectral view's levels: a tone burst is found at its time and
// frequency at its level, silence elsewhere, in the channel it is in.
#include "audiofile/save_format.h"
#include "document/sound_document.h"
#include "soundwindow/spectrogram_scanner.h"
#include "support/temporary_store_folder.h"
#include "support/test_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// Sample rate of every burst document; the checks on time, bin width and frequency band all use
// it.
constexpr int rate = 44100;

// Five seconds of silence with a sine burst of amplitude 0.5 from 2.0 to
// 2.5 s in the given channel.
std::unique_ptr<SoundDocument> burstDocument(DocumentContext& documents, int channels, int channel, double frequency)
{
    // The document starts empty with a Wave save format for the given channel count; its sound is
    // then replaced by a storage region written in one piece.
    auto document = std::make_unique<SoundDocument>(
        documents, 0.0, rate, channels, TempFileKind, formatFor("Wave", channels, rate, nullptr));
    // 5 × 44100 = 220500 frames, which fits the int32_t count passed to write.
    const int64_t frames = 5 * rate;
    RegionRef store = document->createStorage(frames);
    // Interleaved and zero-filled: frame i of channel c sits at i * channels + c, so every frame
    // outside the burst stays silent in every channel.
    std::vector<float> samples(static_cast<size_t>(frames * channels));
    // Frames 88200 up to, but not including, 110250 form the burst, that is 2.0 to 2.5 s; the
    // phase comes from the absolute frame index.
    for (int64_t i = 2 * rate; i < 2 * rate + rate / 2; ++i)
        samples[static_cast<size_t>(i * channels + channel)]
            = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * frequency * i / rate));
    store->write(samples.data(), 0, static_cast<int32_t>(frames));
    // The document is cleared before the region is inserted at 0, so it holds only the written
    // five seconds.
    document->clear();
    document->insertRegion(store.get(), 0);
    return document;
}

// A column and row of -1 mean that no cell was louder than the -1000 starting level.
struct Loudest {
    int32_t column = -1;
    int32_t row = -1;
    float level = -1000;
};

// Walks every cell of the current request for one channel; because the test is a strict
// greater-than, the first loudest cell found (lowest column, then lowest row) wins ties.
Loudest loudestCell(const SpectrogramScanner& scanner, int channel)
{
    Loudest found;
    const SpectrogramRequest& scan = scanner.currentRequest();
    for (int32_t column = 0; column < scan.columns; ++column)
        for (int32_t row = 0; row < scan.rows; ++row)
            if (float level = scanner.level(channel, column, row); level > found.level)
                found = { column, row, level };
    return found;
}

struct BurstCase {
    const char* name;
    int channels;
    int channel; // the one the burst is in
    double frequency;
    // The window is 1 << log2Window frames, for example 2048 for 11, which gives a bin width of
    // 44100 / 2048 ≈ 21.5 Hz.
    int log2Window;
    bool logarithmic;
    int32_t columns; // over the five seconds
};

// In the last case, 100000 columns over 220500 frames leave about 2.2 frames per column, against a
// 2048-frame window.
const BurstCase burstCases[] = {
    { "mono, linear scale", 1, 0, 1000, 11, false, 500 },
    { "mono, logarithmic scale", 1, 0, 1000, 11, true, 500 },
    { "right channel, short window", 2, 1, 1000, 8, true, 500 },
    { "left channel, long window", 2, 0, 3000, 13, false, 500 },
    { "zoomed in: columns narrower than a window", 1, 0, 1000, 11, true, 100000 },
};

TEST(Spectrogram, AToneBurstIsFoundAtItsTimeFrequencyAndLevel)
{
    TestDocuments documents;
    TemporaryStoreFolder folder { documents.storage() };
    for (const BurstCase& test : burstCases) {
        SCOPED_TRACE(test.name);
        auto document = burstDocument(documents, test.channels, test.channel, test.frequency);
        SpectrogramScanner scanner(*document);
        // The request covers the whole document at 200 rows, with default settings apart from the
        // two set below.
        SpectrogramRequest request { 0, document->length(), test.columns, 200, {} };
        request.settings.log2Window = test.log2Window;
        request.settings.logarithmic = test.logarithmic;
        ASSERT_TRUE(scanner.request(request));
        scanner.waitIdle();
        ASSERT_TRUE(scanner.complete());

        Loudest loudest = loudestCell(scanner, test.channel);
        // The centre of the column is converted to seconds; for example, column 224 of 500 gives
        // 224.5 × 5 / 500 = 2.245 s.
        const double seconds = (loudest.column + 0.5) * 5.0 / test.columns;
        EXPECT_GE(seconds, 2.0);
        EXPECT_LE(seconds, 2.5);
        // The row's band must overlap the tone widened by one bin on each side.
        const RowBand band = rowBand(loudest.row, request.rows, rate, test.logarithmic);
        const double binWidth = static_cast<double>(rate) / (1 << test.log2Window);
        EXPECT_LE(band.low, test.frequency + binWidth) << band.low << " to " << band.high << " Hz";
        EXPECT_GE(band.high, test.frequency - binWidth) << band.low << " to " << band.high << " Hz";
        // A sine of amplitude 0.5 should read 20·log10(0.5) ≈ -6.02 dB, give or take 1.5 dB.
        EXPECT_NEAR(loudest.level, 20 * std::log10(0.5), 1.5);

        // A second in, nothing sounds in any row.
        const int32_t quiet = test.columns / 5;
        for (int32_t row = 0; row < request.rows; ++row)
            ASSERT_LT(scanner.level(test.channel, quiet, row), -100.0f) << "row " << row;
        if (test.channels == 2) {
            // With two channels, 1 - channel picks the one without the burst.
            EXPECT_LT(loudestCell(scanner, 1 - test.channel).level, -100.0f) << "the other channel is silent";
        }
    }
}

// At 48000 Hz, row 0 must end at Nyquist, 24000 Hz, and the last row must start at 20 Hz on the
// logarithmic scale or 0 Hz on the linear one, with each row's high edge meeting the low edge of
// the row above it.
TEST(Spectrogram, RowsCoverTheScaleWithoutGapsHighestFirst)
{
    for (bool logarithmic : { false, true }) {
        SCOPED_TRACE(logarithmic ? "logarithmic" : "linear");
        const int32_t rows = 300;
        EXPECT_NEAR(rowBand(0, rows, 48000, logarithmic).high, 24000.0, 1e-6);
        EXPECT_NEAR(rowBand(rows - 1, rows, 48000, logarithmic).low, logarithmic ? 20.0 : 0.0, 1e-6);
        for (int32_t row = 1; row < rows; ++row)
            EXPECT_NEAR(rowBand(row, rows, 48000, logarithmic).high, rowBand(row - 1, rows, 48000, logarithmic).low,
                1e-6);
    }
}

} // namespace
