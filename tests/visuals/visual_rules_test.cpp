/*
 * Checks the rules behind the visuals without opening a window: pixel fade and dim, decibel scale
 * ticks, meter windows, peaks, the clip lamp and bar motion, the packed settings blocks, spectrum
 * bins, bands and palette, source choice, countdown, frame rates and name splitting. Most tests
 * are tables of rows passed through one function each. Two tests compare against a Python
 * reference run through popen, and they are skipped when that interpreter is not present. Frames
 * are interleaved stereo floats, left then right. Spectra hold one left and one right decibel
 * value per bin.
 */
#include "config/settings_stream.h"
#include "support/required_tools.h"
#include "visuals/decibel_scale.h"
#include "visuals/meter_rules.h"
#include "visuals/pixel_rules.h"
#include "visuals/refresh_rules.h"
#include "visuals/spectrum_rules.h"
#include "visuals/visual_settings.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Runs the command through the shell and returns everything it wrote to standard output. If popen
// fails the result is empty, and the callers' size or text checks then report a mismatch.
std::string runOutput(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[65536];
    size_t got;
    // Reads until fread gives 0, so output longer than the 64 KiB buffer is appended in pieces.
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, got);
    pclose(pipe);
    return out;
}

// Writes each byte as two lowercase hex digits, the same text Python's bytes.hex() prints, so
// writer output can be compared with struct.pack.
std::string hex(const unsigned char* bytes, int count)
{
    std::string text;
    char two[3];
    for (int i = 0; i < count; ++i) {
        std::snprintf(two, sizeof two, "%02x", bytes[i]);
        text += two;
    }
    return text;
}

// 2048 stereo frames, the newest last.
std::vector<float> silentFrames()
{
    // Index 2*i is frame i's left sample and 2*i+1 its right. Tests overwrite single slots near
    // the end of this silence.
    return std::vector<float>(2 * visualFrames, 0.0f);
}

} // namespace

TEST(PixelRules, FadeAndDimOfEveryPixelEqualAComponentModel)
{
    SKIP_WITHOUT(requireTool(referencePythonPath));
    // The model prints 65536 faded pixels and then 65536 dimmed ones as raw 16-bit values. The
    // memcpy takes them in the machine's byte order: fade results land in expected[0..65535] and
    // dim results from expected[65536] on.
    const std::string model = runOutput(std::string(referencePythonPath) + " '" PIXEL_MODEL "'");
    // 2 bytes x 65536 pixels x 2 routines = 262144 bytes. Empty or short model output stops the
    // test here.
    ASSERT_EQ(model.size(), 2u * 65536 * 2);
    std::vector<uint16_t> expected(2 * 65536);
    std::memcpy(expected.data(), model.data(), model.size());

    std::vector<uint16_t> faded(65536), dimmed(65536);
    // Pixel p starts as the value p, so every 16-bit value passes through each routine exactly
    // once.
    for (int p = 0; p < 65536; ++p)
        faded[p] = dimmed[p] = static_cast<uint16_t>(p);
    // As a 256 x 256 picture, through the rectangle routines.
    fade(faded.data(), 256, { 0, 0, 256, 256 });
    dim(dimmed.data(), 256, { 0, 0, 256, 256 });
    // Mismatches are counted rather than asserted one by one, so a wrong rule reports one count
    // instead of thousands of failures.
    int wrongFade = 0, wrongDim = 0;
    for (int p = 0; p < 65536; ++p) {
        wrongFade += faded[p] != expected[p];
        wrongDim += dimmed[p] != expected[65536 + p];
    }
    EXPECT_EQ(wrongFade, 0);
    EXPECT_EQ(wrongDim, 0);
}

TEST(PixelRules, RoutinesStayInsideTheirRectangle)
{
    // An 8 x 4 all-white picture. The rectangle {2, 1, 3, 2} covers columns 2 to 4 of rows 1 and
    // 2, and the second argument is the row length in pixels.
    std::vector<uint16_t> picture(8 * 4, 0xFFFF);
    dim(picture.data(), 8, { 2, 1, 3, 2 });
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
            EXPECT_EQ(picture[y * 8 + x], inside ? dimPixel(0xFFFF) : 0xFFFF) << x << "," << y;
        }
}

TEST(DecibelScale, TicksFollowTheWidth)
{
    struct Row {
        int width, height, placement;
        std::vector<int> decibels;
    } rows[] = {
        { 91, 20, 1, {} }, // 71 usable pixels
        { 92, 20, 1, { -1, -3, -6, -12 } },
        { 92, 6, 1, {} },
        { 92, 13, 0, {} }, // labels in the middle need 14
        { 92, 14, 0, { -1, -3, -6, -12 } },
        { 187, 20, -1, { -1, -3, -6, -12 } },
        { 188, 20, -1, { -1, -2, -3, -6, -9, -12, -18 } },
        { 332, 20, -1, { -1, -2, -3, -4, -5, -6, -7, -8, -9, -12, -15, -18, -24 } },
    };
    // Every row passes 5 as the first argument and a placement of 1, 0 or -1. The tick list grows
    // in steps as the width reaches 92, 188 and 332. A height of 6, or of 13 with placement 0,
    // leaves no room for labels.
    for (const Row& row : rows) {
        const auto ticks = decibelTicks(5, row.width, row.height, row.placement);
        std::vector<int> got;
        for (const auto& tick : ticks)
            got.push_back(tick.decibels);
        EXPECT_EQ(got, row.decibels) << row.width << "x" << row.height;
    }
    // -6 dB on a 200-pixel scale from 15: 15 + round(200 x 0.501187).
    const auto ticks = decibelTicks(5, 220, 20, 1);
    const auto six = std::find_if(ticks.begin(), ticks.end(), [](auto t) { return t.decibels == -6; });
    ASSERT_NE(six, ticks.end());
    EXPECT_EQ(six->x, 15 + 100);
}

TEST(MeterRules, WindowIsAbout46Milliseconds)
{
    struct Row {
        int rate, frames;
    } rows[] = { { 8000, 371 }, { 22050, 1024 }, { 44100, 2048 }, { 48000, 2048 }, { 0, 0 }, { -5, 0 } };
    for (const Row& row : rows)
        EXPECT_EQ(meterWindow(row.rate), row.frames) << row.rate;
}

TEST(MeterRules, PeaksOfTheNewestFramesOnly)
{
    auto frames = silentFrames();
    // A 371-frame window covers frames visualFrames - 371 to visualFrames - 1, so this slot is the
    // first frame left out, and its 0.9 must not show.
    frames[2 * (visualFrames - 371 - 1)] = 0.9f; // just outside an 8 kHz window
    frames[2 * (visualFrames - 371)] = -0.5f;
    frames[2 * (visualFrames - 1) + 1] = 0.25f;
    const ChannelPeaks peaks = measurePeaks(frames.data(), meterWindow(8000));
    // The left peak is the magnitude of -0.5, so peaks are taken from absolute values.
    EXPECT_FLOAT_EQ(peaks.left, 0.5f);
    EXPECT_FLOAT_EQ(peaks.right, 0.25f);
}

TEST(MeterRules, ClipLampNeedsSixSamplesAboveTheLimit)
{
    struct Row {
        const char* name;
        std::vector<float> left; // the newest samples of the left channel
        bool lit;
    } rows[] = {
        { "six in a row", { 0.9995f, 0.9995f, 0.9995f, 0.9995f, 0.9995f, 0.9995f }, true },
        { "five in a row", { 0.9995f, 0.9995f, 0.9995f, 0.9995f, 0.9995f }, false },
        { "one over full scale", { 1.01f }, true },
        { "negative samples do not count", { -1.5f, -0.9995f, -0.9995f, -0.9995f, -0.9995f, -0.9995f, -0.9995f },
            false },
        { "a low sample takes one back", { 0.9995f, 0.9995f, 0.9995f, 0.1f, 0.9995f, 0.9995f, 0.9995f }, false },
        { "exactly 0.999 is not above", { 0.999f, 0.999f, 0.999f, 0.999f, 0.999f, 0.999f, 0.999f }, false },
    };
    for (const Row& row : rows) {
        auto frames = silentFrames();
        // The row's samples become the newest left samples, ending at the last frame; every other
        // sample stays silent.
        const int start = visualFrames - static_cast<int>(row.left.size());
        for (size_t i = 0; i < row.left.size(); ++i)
            frames[2 * (start + i)] = row.left[i];
        // Channel 0 is left. The right channel is silent in every row, so channel 1 must never
        // light. The rows give the rule: six consecutive samples above 0.999 light the lamp, one
        // sample above 1.0 lights it alone, negative samples never count, and a lower sample
        // starts the run again.
        EXPECT_EQ(detectClip(frames.data(), 2048, 0), row.lit) << row.name;
        EXPECT_FALSE(detectClip(frames.data(), 2048, 1)) << row.name;
    }
}

TEST(MeterRules, FullBarEmptiesIn50RefreshesAt60Fps)
{
    LedMotion led;
    // A decay time of 0.83 s at 60 refreshes a second takes 1 / (0.83 x 60) = 0.0201 of full scale
    // per refresh. After 49 refreshes about 0.984 is gone, so the 50th empties the bar.
    led.setTiming(0.83f, 0.5f, 60);
    led.update(1.0f);
    int refreshes = 0;
    // The limit of 1000 only stops a bar that never empties from looping forever.
    while (led.level() > 0 && refreshes < 1000) {
        led.update(0.0f);
        ++refreshes;
    }
    EXPECT_EQ(refreshes, 50);
}

TEST(MeterRules, PeakHoldsThenFallsAtHalfTheDecay)
{
    LedMotion led;
    led.setTiming(1.0f, 0.1f, 100); // decay 0.01 per refresh, hold 10 refreshes
    // The hold is 0.1 s x 100 refreshes = 10 refreshes.
    EXPECT_EQ(led.holdFrames(), 10);
    led.update(0.8f);
    for (int i = 0; i < 10; ++i)
        led.update(0.0f);
    // Through the ten held refreshes the peak stays at 0.8. The next refresh lowers it by half of
    // the 0.01 decay, to 0.795.
    EXPECT_FLOAT_EQ(led.peak(), 0.8f);
    led.update(0.0f);
    EXPECT_NEAR(led.peak(), 0.795f, 1e-6);
    // Without hold the mark follows the level.
    led.setTiming(1.0f, 0.0f, 100);
    EXPECT_EQ(led.holdFrames(), 0);
    led.update(0.3f);
    EXPECT_FLOAT_EQ(led.peak(), led.level());
    // A tiny hold still holds one refresh.
    led.setTiming(1.0f, 0.001f, 100);
    // 0.001 s x 100 is a tenth of a refresh, which still gives one held refresh rather than none.
    EXPECT_EQ(led.holdFrames(), 1);
}

TEST(MeterRules, NeedleSmoothsAndHoldsForThreeSeconds)
{
    NeedleMotion needle;
    needle.update(2.0f, 20);
    // An input of 2.0 at 20 refreshes a second moves the level only to 0.6 in one refresh, so the
    // needle does not jump to its input.
    EXPECT_FLOAT_EQ(needle.level(), 0.6f);
    // Held for 3 s at 20 refreshes a second, then 5 % less each refresh.
    for (int i = 0; i < 60; ++i)
        needle.update(0.0f, 20);
    // 3 s x 20 = 60 refreshes of hold. The peak is still 0.6 after them, and only the 61st lowers
    // it by 5 %.
    EXPECT_FLOAT_EQ(needle.peakLevel(), 0.6f);
    needle.update(0.0f, 20);
    EXPECT_FLOAT_EQ(needle.peakLevel(), 0.6f * 0.95f);
    // The level never passes 1.03.
    for (int i = 0; i < 30; ++i)
        needle.update(5.0f, 20);
    EXPECT_FLOAT_EQ(needle.level(), 1.03f);
}

TEST(VisualSettings, LevelBlockIsPackedLittleEndian)
{
    SKIP_WITHOUT(requireTool(referencePythonPath));
    struct Row {
        LevelSettings settings;
        const char* python; // the struct.pack arguments
    } rows[] = {
        { {}, "2, 1, 0.83, 0.5" },
        { { false, 2.5f, 0.0f }, "2, 0, 2.5, 0.0" },
    };
    for (const Row& row : rows) {
        SettingsWriter writer;
        writeLevelSettings(writer, row.settings);
        // Python prints the packed bytes as hex, the same form hex() gives for the writer's bytes.
        const std::string reference = runOutput(std::string(referencePythonPath)
            + " -c \"import struct,sys; sys.stdout.write(struct.pack('<iBff', " + row.python + ").hex())\"");
        EXPECT_EQ(hex(writer.data(), writer.size()), reference) << row.python;
    }
}

TEST(VisualSettings, LevelBlocksAreReadAsUntrusted)
{
    // Builds a 13-byte block in the packed layout with memcpy. The cut argument drops that many
    // bytes from the end to make short blocks.
    auto block = [](int32_t version, uint8_t scale, float decay, float hold, int cut = 0) {
        std::vector<unsigned char> bytes(13);
        std::memcpy(&bytes[0], &version, 4);
        bytes[4] = scale;
        std::memcpy(&bytes[5], &decay, 4);
        std::memcpy(&bytes[9], &hold, 4);
        bytes.resize(bytes.size() - cut);
        return bytes;
    };
    struct Row {
        const char* name;
        std::vector<unsigned char> bytes;
        bool read;
        LevelSettings expected;
    } rows[] = {
        { "plain", block(2, 0, 1.5f, 3.0f), true, { false, 1.5f, 3.0f } },
        { "times clamped", block(2, 1, 1000.0f, -4.0f), true, { true, 10.0f, 0.0f } },
        { "zero decay", block(2, 1, 0.0f, 70.0f), true, { true, 0.01f, 60.0f } },
        { "not a number", block(2, 1, NAN, INFINITY), true, { true, 0.83f, 0.5f } },
        { "version 1 holds the scale only", block(1, 0, 0, 0, 8), true, { false, 2.0f, 2.0f } },
        { "version 3", block(3, 0, 1.0f, 1.0f), false, { true, 2.0f, 2.0f } },
        { "short", block(2, 0, 1.0f, 1.0f, 1), false, { true, 2.0f, 2.0f } },
        { "empty", {}, false, { true, 2.0f, 2.0f } },
    };
    for (const Row& row : rows) {
        // Every row starts from {true, 2.0, 2.0}, so a refused block is seen to leave all three
        // fields as they were. Decay is clamped into 0.01..10 and peak time into 0..60. NaN and
        // infinity become the defaults 0.83 and 0.5. A 5-byte version 1 block sets only the scale.
        // Version 3, short and empty blocks are refused.
        LevelSettings settings { true, 2.0f, 2.0f };
        SettingsReader reader(row.bytes.data(), static_cast<int>(row.bytes.size()));
        EXPECT_EQ(readLevelSettings(reader, settings), row.read) << row.name;
        EXPECT_EQ(settings.showScale, row.expected.showScale) << row.name;
        EXPECT_FLOAT_EQ(settings.decayTime, row.expected.decayTime) << row.name;
        EXPECT_FLOAT_EQ(settings.peakTime, row.expected.peakTime) << row.name;
    }
}

TEST(VisualSettings, WaveBlocks)
{
    struct Row {
        const char* name;
        std::vector<unsigned char> bytes;
        bool read;
        WaveSettings expected;
    } rows[] = {
        { "version 2", { 2, 0, 0, 0, 0, 1, 1, 0 }, true, { WaveStyle::Line, true, true, false } },
        { "style other than 0 or 1", { 2, 0, 0, 0, 7, 0, 0, 1 }, true,
            { WaveStyle::ColouredDots, false, false, true } },
        { "version 1: the style", { 1, 0, 0, 0, 0 }, true, { WaveStyle::Line, true, true, true } },
        { "version 0", { 0, 0, 0, 0, 0, 1, 1, 1 }, false, { WaveStyle::ColouredDots, true, true, true } },
        { "short", { 2, 0, 0, 0, 0, 1 }, false, { WaveStyle::ColouredDots, true, true, true } },
    };
    for (const Row& row : rows) {
        // Layout: int32 version, a style byte (0 reads as Line, 7 as ColouredDots), then the swap,
        // slowFade and grid bytes. Version 1 blocks carry only the style and keep the other three
        // fields. Version 0 and short blocks are refused and change nothing.
        WaveSettings settings { WaveStyle::ColouredDots, true, true, true };
        SettingsReader reader(row.bytes.data(), static_cast<int>(row.bytes.size()));
        EXPECT_EQ(readWaveSettings(reader, settings), row.read) << row.name;
        EXPECT_EQ(settings.style, row.expected.style) << row.name;
        EXPECT_EQ(settings.swap, row.expected.swap) << row.name;
        EXPECT_EQ(settings.slowFade, row.expected.slowFade) << row.name;
        EXPECT_EQ(settings.grid, row.expected.grid) << row.name;
    }
    SettingsWriter writer;
    writeWaveSettings(writer, { WaveStyle::Line, true, false, true });
    // Version 2 as four little-endian bytes, style 0 for Line, then swap 1, slowFade 0 and grid 1.
    EXPECT_EQ(hex(writer.data(), writer.size()), "0200000000010001");
}

TEST(VisualSettings, RangeBlocksOutsideWhatThePageAllowsReadAsAutomatic)
{
    // 14 bytes: version 2, the fixed byte, showAxis set to 1, then the from and to frequencies as
    // int32.
    auto block = [](uint8_t fixed, int32_t from, int32_t to) {
        std::vector<unsigned char> bytes(14);
        const int32_t version = 2;
        std::memcpy(&bytes[0], &version, 4);
        bytes[4] = fixed;
        bytes[5] = 1;
        std::memcpy(&bytes[6], &from, 4);
        std::memcpy(&bytes[10], &to, 4);
        return bytes;
    };
    struct Row {
        const char* name;
        std::vector<unsigned char> bytes;
        bool fixed;
        int32_t from, to;
    } rows[] = {
        { "valid", block(1, 1000, 5000), true, 1000, 5000 },
        { "negative start", block(1, -100000, 5000), false, 0, 24000 },
        { "to below from", block(1, 5000, 1000), false, 0, 24000 },
        { "narrower than 100 Hz", block(1, 1000, 1050), false, 0, 24000 },
        { "above 50 kHz", block(1, 1000, 2000000000), false, 0, 24000 },
        { "overflowing difference", block(1, -2147483647, 2147483647), false, 0, 24000 },
    };
    for (const Row& row : rows) {
        FrequencyRange range;
        SettingsReader reader(row.bytes.data(), static_cast<int>(row.bytes.size()));
        // Out-of-range values do not refuse the block. It still reads, the range turns automatic
        // at 0 to 24000 Hz, and showAxis is kept.
        ASSERT_TRUE(readRangeSettings(reader, range)) << row.name;
        EXPECT_EQ(range.fixed, row.fixed) << row.name;
        EXPECT_TRUE(range.showAxis) << row.name;
        EXPECT_EQ(range.fromHz, row.from) << row.name;
        EXPECT_EQ(range.toHz, row.to) << row.name;
        // Whatever was read, the bins computed from it at 44.1 kHz must start at 0 or later and
        // number 0 or more.
        const BinRange bins = binRange(range, 44100);
        EXPECT_GE(bins.first, 0) << row.name;
        EXPECT_GE(bins.count, 0) << row.name;
    }
    std::vector<unsigned char> other = block(1, 0, 1000);
    // The same block with version 3, which must be refused.
    other[0] = 3;
    FrequencyRange range;
    SettingsReader reader(other.data(), static_cast<int>(other.size()));
    EXPECT_FALSE(readRangeSettings(reader, range));
}

TEST(VisualSettings, SchemesOutsideTheSevenAreRefused)
{
    // Only 0 to 6 are accepted: 6 is the last valid scheme and 7 the first refused. A refused read
    // leaves the value at its starting 3, and a bulge block with the same scheme follows the same
    // rule.
    for (int32_t scheme : { -1, 0, 6, 7, 1000 }) {
        SettingsWriter writer;
        writeColourScheme(writer, scheme);
        int32_t read = 3;
        SettingsReader reader(writer.data(), writer.size());
        EXPECT_EQ(readColourScheme(reader, read), scheme >= 0 && scheme < 7) << scheme;
        EXPECT_EQ(read, scheme >= 0 && scheme < 7 ? scheme : 3) << scheme;

        SettingsWriter bulgeWriter;
        writeBulgeSettings(bulgeWriter, { scheme, false });
        BulgeSettings bulge;
        SettingsReader bulgeReader(bulgeWriter.data(), bulgeWriter.size());
        EXPECT_EQ(readBulgeSettings(bulgeReader, bulge), scheme >= 0 && scheme < 7) << scheme;
    }
}

TEST(SpectrumRules, FixedRanges)
{
    struct Row {
        int32_t from, to;
        int rate;
        bool refused;
        int first, count;
    } rows[] = {
        { 1000, 1050, 44100, true, 0, 0 },
        { 1000, 1100, 44100, false, 46, 5 }, // round(46.44), round(51.08)
        { 0, 22050, 44100, false, 0, 1024 },
        { 0, 50000, 8000, false, 0, 12800 }, // bins past 1023 read as the floor
        { 30000, 40000, 44100, false, 0, 0 }, // starts past the last bin
        { -1, 1000, 44100, true, 0, 0 },
        { 5000, 1000, 44100, true, 0, 0 },
    };
    // At 44.1 kHz, 1024 bins cover 0 to 22050 Hz at 21.53 Hz each. 1000 Hz is bin 46.44 and 1100
    // Hz bin 51.08, which round to 46 and 51: 5 bins. At 8 kHz each bin is 3.906 Hz, so 50000 Hz
    // gives 12800 bins. A range from 30000 Hz starts past bin 1023 and has no bins.
    for (const Row& row : rows) {
        // rangeError returns text for a refused range and empty text otherwise. A refused range
        // still gets a bin count, 0 in every row here.
        EXPECT_EQ(!rangeError(row.from, row.to).empty(), row.refused) << row.from << ".." << row.to;
        const BinRange bins = binRange({ true, false, row.from, row.to }, row.rate);
        EXPECT_EQ(bins.count, row.count) << row.from << ".." << row.to;
        if (row.count) {
            EXPECT_EQ(bins.first, row.first) << row.from << ".." << row.to;
        }
    }
    EXPECT_EQ(
        rangeError(1000, 1050), "Range must be greater than 100Hz and 'From' cannot be greater than or equal to 'To'.");
    // A default range is automatic and takes all 1024 bins.
    const BinRange automatic = binRange({}, 44100);
    EXPECT_EQ(automatic.first, 0);
    EXPECT_EQ(automatic.count, 1024);
}

TEST(SpectrumRules, BandLabels)
{
    struct Row {
        int rate;
        std::vector<std::string> labels;
    } rows[] = {
        { 44100, { "32", "63", "126", "252", "504", "1k", "2k", "4k", "8k", "16k" } },
        { 8000, { "5", "9", "18", "36", "72", "144", "288", "576", "1k", "2k" } },
    };
    for (const Row& row : rows) {
        std::vector<std::string> got;
        // Labels depend on the rate, and from 1000 Hz up they are written as whole k.
        for (int band = 0; band < bandCount; ++band)
            got.push_back(bandLabel(band, row.rate));
        EXPECT_EQ(got, row.labels) << row.rate;
    }
}

TEST(SpectrumRules, BandsTakeTheLoudestBinOfTheirOctaveAndFallSlowly)
{
    std::vector<float> spectrum(2 * spectrumBins, floorDecibels);
    spectrum[2 * 1] = -10; // band 0 is bin 1 alone
    spectrum[2 * 0] = 0; // bin 0 is in no band
    spectrum[2 * 3] = -20; // band 1: bins 2 and 3
    spectrum[2 * 4 + 1] = -30; // band 2, right channel only
    spectrum[2 * 1023] = -5; // band 9: bins 512..1023
    // Channel argument 1 reads the left slots, 2 the right slots and 3 the mean of both. Band 2
    // has -30 on the right and the -100 floor on the left, so (-30 + -100) / 2 = -65.
    const Bands left = bandLevels(spectrum.data(), 1);
    EXPECT_FLOAT_EQ(left[0], -10);
    EXPECT_FLOAT_EQ(left[1], -20);
    EXPECT_FLOAT_EQ(left[2], -100);
    EXPECT_FLOAT_EQ(left[9], -5);
    EXPECT_FLOAT_EQ(bandLevels(spectrum.data(), 2)[2], -30);
    EXPECT_FLOAT_EQ(bandLevels(spectrum.data(), 3)[2], -65);

    Bands shown = left;
    Bands quiet;
    quiet.fill(floorDecibels);
    // 150 dB a second over 60 refreshes is 2.5 dB a refresh, taking band 0 from -10 to -12.5.
    fallBands(shown, quiet, 1.5f, 60);
    EXPECT_FLOAT_EQ(shown[0], -12.5f); // 150 dB a second at 60 refreshes
    // 100 more refreshes fall much further than the 87.5 dB left, and the band stops at the floor
    // instead of passing it.
    for (int i = 0; i < 100; ++i)
        fallBands(shown, quiet, 1.5f, 60);
    EXPECT_FLOAT_EQ(shown[0], floorDecibels);
    // A louder target is taken at once rather than approached, so band 9 goes straight back to -5.
    fallBands(shown, left, 1.5f, 60);
    EXPECT_FLOAT_EQ(shown[9], -5);
}

TEST(SpectrumRules, PaletteSteps)
{
    struct Row {
        float decibels;
        int step;
    } rows[] = { { -100, 0 }, { -200, 0 }, { NAN, 0 }, { -75, 25 }, { -40, 60 }, { -50.5f, 49 }, { -1, 99 }, { 0, 99 },
        { 20, 99 } };
    // The step is the level's height above -100 dB, cut to a whole number and held to 0..99. -50.5
    // gives 49.5 and so 49. 0 and 20 dB both give 99. NaN, or anything at or below the floor,
    // gives 0.
    for (const Row& row : rows)
        EXPECT_EQ(paletteStep(row.decibels), row.step) << row.decibels;
}

TEST(RefreshRules, SourceAndTransport)
{
    struct Row {
        const char* name;
        DeviceStates devices;
        VisualSource source;
        int transport;
    } rows[] = {
        { "nothing runs", {}, VisualSource::Output, 0 },
        { "playing", { false, false, true, false, false }, VisualSource::Output, 2 },
        { "playback paused", { false, false, true, true, false }, VisualSource::Output, 1 },
        { "recording", { true, false, false, false, false }, VisualSource::Capture, 2 },
        { "recording while playing", { true, false, true, false, false }, VisualSource::Capture, 2 },
        { "recording paused", { true, false, false, false, true }, VisualSource::Capture, 1 },
        { "monitoring, nothing plays", { true, true, false, false, false }, VisualSource::Capture, 2 },
        { "monitoring while playing", { true, true, true, false, false }, VisualSource::Output, 2 },
    };
    // As the row names use them, the five DeviceStates flags are recording, monitoring, playing,
    // playback paused and recording paused. Recording picks the capture device, except that
    // monitoring while playing goes back to the output. Transport is 0 when nothing runs, 1 when
    // the chosen side is paused and 2 when it runs.
    for (const Row& row : rows) {
        EXPECT_EQ(chooseSource(row.devices), row.source) << row.name;
        EXPECT_EQ(visualTransport(row.devices), row.transport) << row.name;
    }
}

TEST(RefreshRules, ATimedRecordingCountsDownInWholeSecondsWithinFourDigitsOfHours)
{
    const std::time_t now = 1'000'000;
    struct Row {
        const char* name;
        std::optional<std::time_t> start;
        std::optional<double> seconds;
    } rows[] = {
        { "nothing waits", std::nullopt, std::nullopt },
        { "42 s ahead", now + 42, 42.0 },
        { "starting now", now, 0.0 },
        { "already past", now - 5, 0.0 },
        { "a week ahead", now + 7 * 86400, 359999.0 },
    };
    // Starts at or before now give 0. A week ahead, 604800 s, is held to 359999 s, which is 99 h
    // 59 min 59 s.
    for (const Row& row : rows)
        EXPECT_EQ(countdownSeconds(now, row.start), row.seconds) << row.name;
}

TEST(RefreshRules, FrameRatesAndPeriods)
{
    struct Row {
        int rate, clamped, period;
    } rows[] = { { 60, 60, 17 }, { 200, 200, 5 }, { 20, 20, 50 }, { 5, 20, 50 }, { 1000, 200, 5 }, { 75, 75, 13 } };
    for (const Row& row : rows) {
        EXPECT_EQ(clampFrameRate(row.rate), row.clamped);
        EXPECT_EQ(framePeriodMilliseconds(row.rate), row.period);
    }
}

TEST(RefreshRules, FullNamesSplitAtTheLastAngleBracket)
{
    struct Row {
        const char* full;
        const char* name;
        const char* module;
    } rows[] = {
        { "VU Meter <Ostrevan*>", "VU Meter", "Ostrevan*" },
        { "A <b> <Mine>", "A <b>", "Mine" },
        { "Plain", "Plain", "" },
        { "<M>", "", "M" },
        { "Odd<", "Odd", "" },
    };
    // The module is the text after the last '<', without its closing '>', and the name is what
    // comes before it, without the separating space. No '<', or a '<' at the very end, gives an
    // empty module.
    for (const Row& row : rows) {
        const VisualName split = splitVisualName(row.full);
        EXPECT_EQ(split.name, row.name) << row.full;
        EXPECT_EQ(split.module, row.module) << row.full;
    }
    EXPECT_EQ(fullVisualName("Bars", "Ostrevan*"), "Bars <Ostrevan*>");
}

TEST(RefreshRules, ToneOf1kHzPeaksAtBin46)
{
    auto frames = silentFrames();
    for (int i = 0; i < visualFrames; ++i) {
        // 1000 Hz at 44.1 kHz falls at 1000 / 21.53 = 46.44 bins, so the loudest bin is 46 in both
        // channels.
        const float v = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 1000.0 * i / 44100));
        frames[2 * i] = v;
        frames[2 * i + 1] = 0.25f * v;
    }
    SpectrumFrame frame;
    const float* spectrum = frame.compute(frames.data(), 2);
    int loudestLeft = 0, loudestRight = 0;
    for (int k = 1; k < spectrumBins; ++k) {
        if (spectrum[2 * k] > spectrum[2 * loudestLeft])
            loudestLeft = k;
        if (spectrum[2 * k + 1] > spectrum[2 * loudestRight + 1])
            loudestRight = k;
    }
    EXPECT_EQ(loudestLeft, 46);
    EXPECT_EQ(loudestRight, 46);
    // A quarter of the amplitude is 12 dB lower.
    EXPECT_NEAR(spectrum[2 * 46] - spectrum[2 * 46 + 1], 12.04f, 0.05f);
    // No value may drop below floorDecibels, even in bins where the tone leaves almost nothing.
    for (int k = 0; k < 2 * spectrumBins; ++k)
        ASSERT_GE(spectrum[k], floorDecibels) << k;
}

TEST(RefreshRules, MonoSourceGivesEqualSpectra)
{
    auto frames = silentFrames();
    for (int i = 0; i < visualFrames; ++i) {
        frames[2 * i] = 0.3f * static_cast<float>(std::sin(0.05 * i) + std::sin(0.71 * i));
        frames[2 * i + 1] = 0.9f; // not the sound's: a mono sound's right slot is ignored
    }
    SpectrumFrame frame;
    // With one channel, the left samples feed both halves of the result, so every bin's left and
    // right values match exactly.
    const float* spectrum = frame.compute(frames.data(), 1);
    for (int k = 0; k < spectrumBins; ++k)
        ASSERT_EQ(spectrum[2 * k], spectrum[2 * k + 1]) << k;
    // And a stereo source with equal channels agrees with it.
    for (int i = 0; i < visualFrames; ++i)
        frames[2 * i + 1] = frames[2 * i];
    // The mono result is copied out before the same frame computes again, and the stereo result
    // must then match it value for value.
    std::vector<float> mono(spectrum, spectrum + 2 * spectrumBins);
    const float* stereo = frame.compute(frames.data(), 2);
    for (int k = 0; k < 2 * spectrumBins; ++k)
        ASSERT_EQ(stereo[k], mono[k]) << k;
}
