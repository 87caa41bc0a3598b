#include "config/settings_stream.h"
#include "dsp/fourier.h"
#include "effects/noise_reduction.h"
#include "effects/pitch.h"
#include "effects/time_transforms.h"
#include "effects/time_warp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <numbers>
#include <thread>
#include <vector>

namespace {

// Interleaved samples of a selection from `start` seconds, in blocks of at
// most `block` frames, that can be positioned as a document reader can.
class SeekableSource final : public Ofx::Transform {
public:
    SeekableSource(std::vector<float> samples, int channels, int rate, int32_t channelMask = -1, double start = 0,
        int block = 8192)
        : samples_(std::move(samples))
        , block_(block)
        , start_(start)
    {
        channelCount = channels;
        sampleRate = rate;
        mask = channelMask;
    }
    int64_t frames() const { return static_cast<int64_t>(samples_.size()) / channelCount; }
    int32_t read(float* buffer, int32_t count) override
    {
        const auto got = static_cast<int32_t>(std::min<int64_t>({ count, block_, frames() - at_ }));
        std::memcpy(buffer, samples_.data() + at_ * channelCount, sizeof(float) * got * channelCount);
        at_ += got;
        return got;
    }
    void reset() override { at_ = 0; }
    double position() override { return start_ + static_cast<double>(at_) / sampleRate; }
    double startTime() override { return start_; }
    double endTime() override { return start_ + static_cast<double>(frames()) / sampleRate; }
    bool seek(double seconds) override
    {
        const auto frame = static_cast<int64_t>(std::llround((seconds - start_) * sampleRate));
        if (frame < 0 || frame > frames())
            return false;
        at_ = frame;
        return true;
    }

private:
    std::vector<float> samples_;
    int block_;
    double start_;
    int64_t at_ = 0;
};

std::vector<float> readAll(Ofx::Transform& transform, int channels, int32_t ask = 8192)
{
    std::vector<float> out;
    std::vector<float> buffer(static_cast<size_t>(ask) * channels);
    for (int32_t got; (got = transform.read(buffer.data(), ask)) > 0;)
        out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<int64_t>(got) * channels);
    return out;
}

// Frames of a sine on the left (amplitude a) and noise-free silence or
// another sine on the right.
std::vector<float> stereoSines(int64_t frames, int rate, double leftHz, double rightHz, double rightAmplitude)
{
    std::vector<float> samples(static_cast<size_t>(frames) * 2);
    for (int64_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        samples[2 * i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * leftHz * t));
        samples[2 * i + 1] = static_cast<float>(rightAmplitude * std::sin(2 * std::numbers::pi * rightHz * t));
    }
    return samples;
}

int loudestBin(const std::vector<float>& print)
{
    return static_cast<int>(std::max_element(print.begin(), print.end()) - print.begin());
}

} // namespace

// A target length beyond four times the selection is played at a quarter of
// the speed, one below a quarter of it four times as fast.
TEST(TimeWarp, ATargetLengthIsHeldToAQuarterToFourTimesTheSpeed)
{
    struct Row {
        double value;
        bool bySpeed;
        double selection;
        double speed;
    };
    for (Row row : { Row { 50, false, 10, 0.25 }, Row { 40, false, 10, 0.25 }, Row { 20, false, 10, 0.5 },
             Row { 5, false, 10, 2 }, Row { 2.5, false, 10, 4 }, Row { 2, false, 10, 4 }, Row { 0.01, false, 10, 4 },
             Row { 3, false, 0, 1 }, Row { 0.8, true, 10, 0.8 }, Row { 9, true, 10, 4 }, Row { 0.1, true, 0, 0.25 } }) {
        TimeWarpEffect::Settings settings;
        settings.value = row.value;
        settings.bySpeed = row.bySpeed;
        EXPECT_DOUBLE_EQ(TimeWarpEffect::speedOf(settings, row.selection), row.speed)
            << row.value << (row.bySpeed ? " as a speed" : " s") << " of " << row.selection << " s";
    }
}

TEST(TimeWarp, SimilarityWindowsAndStepsFollowTheRate)
{
    struct Row {
        int rate;
        double speed;
        int window, hopIn, step;
    };
    for (Row row : { Row { 44100, 1.0, 1323, 1323, 4 }, Row { 48000, 0.8, 1440, 1152, 4 },
             Row { 8000, 2.0, 240, 480, 1 }, Row { 96000, 0.25, 2880, 720, 8 } }) {
        TransformSimilarity similarity(row.speed, 0.005, 0.03, row.rate);
        EXPECT_EQ(similarity.window(), row.window) << row.rate;
        EXPECT_EQ(similarity.hopIn(), row.hopIn) << row.rate;
        EXPECT_EQ(similarity.step(), row.step) << row.rate;
    }
}

// After the first, each window is the natural continuation or the best of
// the candidates from the nominal position forward: never taken from before
// it, nor further on than the search range.
TEST(TimeWarp, SimilaritySearchesFromTheNominalPositionForward)
{
    const int rate = 8000;
    std::vector<float> noise(static_cast<size_t>(3 * rate));
    uint32_t seed = 12345;
    for (float& sample : noise) {
        seed = seed * 1664525u + 1013904223u;
        sample = static_cast<float>(static_cast<int32_t>(seed >> 8) - (1 << 23)) / (1 << 23) * 0.5f;
    }
    std::vector<float> tones(static_cast<size_t>(3 * rate));
    for (size_t i = 0; i < tones.size(); ++i)
        tones[i] = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 220 * i / rate)
            + 0.2 * std::sin(2 * std::numbers::pi * 1375 * i / rate));
    struct Row {
        const char* signal;
        const std::vector<float>* samples;
        double speed;
        double searchRange;
    } rows[] = {
        { "noise", &noise, 0.5, 0.005 },
        { "noise", &noise, 0.8, 0.01 },
        { "noise", &noise, 1.25, 0.005 },
        { "noise", &noise, 2.0, 0.02 },
        { "tones", &tones, 0.6, 0.005 },
        { "tones", &tones, 1.7, 0.01 },
    };
    for (const Row& row : rows) {
        SeekableSource source(*row.samples, 1, rate);
        TransformSimilarity similarity(row.speed, row.searchRange, 0.03, rate);
        ASSERT_TRUE(similarity.link(&source));
        const int searchFrames = static_cast<int>(rate * row.searchRange * 2);
        std::vector<float> block(static_cast<size_t>(similarity.window()));
        int64_t furthest = 0;
        int blocks = 0;
        while (similarity.read(block.data(), similarity.window()) == similarity.window()) {
            // The first window continues the sound's faded-in start.
            if (++blocks == 1)
                continue;
            ASSERT_GE(similarity.lastOffset(), 0) << row.signal << " at " << row.speed << ", block " << blocks;
            ASSERT_LE(similarity.lastOffset(), searchFrames)
                << row.signal << " at " << row.speed << ", block " << blocks;
            furthest = std::max(furthest, similarity.lastOffset());
        }
        EXPECT_GT(blocks, 20) << row.signal << " at " << row.speed;
        EXPECT_GT(furthest, searchFrames / 2) << row.signal << " at " << row.speed << ": the search looks forward";
    }
}

TEST(TimeWarp, TheVocoderDoublesTooFewOverlappingFrames)
{
    struct Row {
        double speed;
        int overlapPercent;
        int hopIn, hopOut;
    };
    // 2048 frames: 75 % is 4 frames a length, doubled when 4 × speed < 2.
    for (Row row : { Row { 0.4, 75, 256, 640 }, Row { 0.5, 75, 512, 1024 }, Row { 1.0, 88, 256, 256 },
             Row { 0.2, 88, 128, 640 }, Row { 4.0, 95, 102, 26 } }) {
        TransformVocoder vocoder(row.speed, 11, row.overlapPercent, 0);
        EXPECT_EQ(vocoder.hopIn(), row.hopIn) << row.speed << " at " << row.overlapPercent << " %";
        EXPECT_EQ(vocoder.hopOut(), row.hopOut) << row.speed << " at " << row.overlapPercent << " %";
    }
}

// The print of a stereo sound is each channel's own, also for frames of 2^14
// whose two channels fill twice a processing block.
TEST(NoiseReduction, APrintOfTheSoundKeepsEachChannelsSpectrum)
{
    const int rate = 48000;
    for (int bits : { 8, 11, 14 }) {
        const int m = 1 << bits;
        SeekableSource source(stereoSines(3 * m, rate, 3000, 9000, 0.25), 2, rate);
        NoiseReductionEffect effect;
        ASSERT_TRUE(effect.link(&source));
        NoiseReductionEffect::Settings settings;
        settings.fftBits = bits;
        settings.overlap = 4;
        ASSERT_TRUE(effect.apply(settings, 0.0)) << bits;
        const std::vector<float> left = effect.noisePrint(0), right = effect.noisePrint(1);
        ASSERT_EQ(left.size(), static_cast<size_t>(m / 2));
        EXPECT_NEAR(loudestBin(left), 3000.0 * m / rate, 1) << bits;
        EXPECT_NEAR(loudestBin(right), 9000.0 * m / rate, 1) << bits;
        EXPECT_NEAR(left[loudestBin(left)] / right[loudestBin(right)], 2.0, 0.4) << bits;
        EXPECT_DOUBLE_EQ(source.position(), 0.0) << "the scan puts the source back";
    }
}

// A mono clipboard print is used for both channels; a stereo one for a mono
// sound is the louder of its two channels.
TEST(NoiseReduction, AClipboardPrintIsSharedOrFoldedToTheSoundsChannels)
{
    const int rate = 22050;
    struct Row {
        int soundChannels, clipboardChannels;
    };
    for (Row row : { Row { 2, 1 }, Row { 1, 2 }, Row { 2, 2 } }) {
        SeekableSource sound(
            std::vector<float>(static_cast<size_t>(rate) * row.soundChannels), row.soundChannels, rate);
        std::vector<float> clip = stereoSines(rate, rate, 1000, 5000, 0.5);
        if (row.clipboardChannels == 1)
            for (size_t i = 0; i < clip.size() / 2; ++i)
                clip[i] = clip[2 * i];
        clip.resize(clip.size() / 2 * row.clipboardChannels);
        NoiseReductionEffect effect;
        ASSERT_TRUE(effect.link(&sound));
        effect.setAuxiliary(new SeekableSource(clip, row.clipboardChannels, rate), 0);
        NoiseReductionEffect::Settings settings;
        settings.printSource = NoiseReductionEffect::Clipboard;
        ASSERT_TRUE(effect.apply(settings, 0.0));
        const int bin1000 = static_cast<int>(std::lround(1000.0 * 2048 / rate));
        const int bin5000 = static_cast<int>(std::lround(5000.0 * 2048 / rate));
        const std::vector<float> left = effect.noisePrint(0);
        const float floor = left[loudestBin(left)] * 1e-3f;
        EXPECT_GT(left[bin1000], floor) << row.soundChannels << " from " << row.clipboardChannels;
        EXPECT_EQ(left[bin5000] > floor, row.clipboardChannels == 2 && row.soundChannels == 1)
            << row.soundChannels << " from " << row.clipboardChannels;
        if (row.soundChannels == 2) {
            const std::vector<float> right = effect.noisePrint(1);
            EXPECT_EQ(right[bin5000] > floor, row.clipboardChannels == 2);
            if (row.clipboardChannels == 1) {
                EXPECT_EQ(left, right);
            }
        }
    }
}

// An envelope level is on the scale of the page's spectrum (a full-scale
// sine shows at -12 dB); the print moves it to the vocoder's bins with the
// analysis window's gain. A flat -100 dB envelope thus takes
// 1e-5 x scale x gain off every bin: at scale 1 about what a -88 dBFS sine
// puts in its peak bin, which is not nothing next to quiet bins.
TEST(NoiseReduction, AFlatEnvelopeTakesItsLevelTimesScaleAndWindowGainOffEveryBin)
{
    const int rate = 48000;
    for (int bits : { 8, 11, 14 }) {
        for (double scale : { 0.1, 1.0, 2.0 }) {
            SeekableSource source(std::vector<float>(4096), 1, rate);
            NoiseReductionEffect effect;
            ASSERT_TRUE(effect.link(&source));
            NoiseReductionEffect::Settings settings;
            settings.printSource = NoiseReductionEffect::Envelope;
            settings.fftBits = bits;
            settings.scale = scale;
            ASSERT_TRUE(effect.apply(settings, 0.0));
            Fourier kaiser;
            kaiser.setWindow(FourierWindow::Kaiser);
            kaiser.setSize(bits);
            const std::vector<float> print = effect.noisePrint(0);
            ASSERT_EQ(print.size(), static_cast<size_t>(1 << (bits - 1)));
            for (float value : print)
                ASSERT_FLOAT_EQ(value, static_cast<float>(1e-5 * scale) * kaiser.windowGain()) << bits << " bits";
        }
    }
}

TEST(NoiseReduction, WithoutAClipboardTheClipboardPrintFails)
{
    SeekableSource sound(std::vector<float>(4096), 1, 8000);
    NoiseReductionEffect effect;
    ASSERT_TRUE(effect.link(&sound));
    NoiseReductionEffect::Settings settings;
    settings.printSource = NoiseReductionEffect::Clipboard;
    EXPECT_FALSE(effect.apply(settings, 0.0));
    settings.printSource = NoiseReductionEffect::Envelope;
    EXPECT_TRUE(effect.apply(settings, 0.0));
}

// The channel not selected keeps its samples and its place in time; the
// other is as long as before, in step with it.
TEST(NoiseReduction, OneChannelOfAStereoSelectionLeavesTheOther)
{
    const int rate = 44100;
    for (int32_t selected : { 1, 2 }) {
        const int64_t frames = 20000;
        std::vector<float> input = stereoSines(frames, rate, 440, 2500, 0.4);
        SeekableSource source(input, 2, rate, selected, 0.0, 3000);
        NoiseReductionEffect effect;
        ASSERT_TRUE(effect.link(&source));
        NoiseReductionEffect::Settings settings;
        settings.printSource = NoiseReductionEffect::Envelope;
        ASSERT_TRUE(effect.apply(settings, 0.0));
        effect.reset();
        std::vector<float> output = readAll(effect, 2, 1000);
        ASSERT_EQ(output.size(), input.size()) << selected;
        const int kept = selected == 1 ? 1 : 0;
        double worst = 0;
        for (int64_t i = 0; i < frames; ++i) {
            EXPECT_EQ(output[2 * i + kept], input[2 * i + kept]) << "frame " << i;
            worst = std::max(worst, std::abs(static_cast<double>(output[2 * i + 1 - kept]) - input[2 * i + 1 - kept]));
        }
        // The sines start at full level: the print, taken off every bin of
        // that click, changes its first frames by a little.
        EXPECT_LT(worst, 0.05) << "an envelope at -100 dB changes next to nothing";
    }
}

namespace {

// The frequency of a steady tone from its rising zero crossings, each placed
// between its two samples.
double crossingHz(const std::vector<float>& samples, int channels, int channel, int rate)
{
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = 1; i < samples.size() / channels; ++i) {
        const double a = samples[(i - 1) * channels + channel], b = samples[i * channels + channel];
        if (a < 0 && b >= 0) {
            const double at = static_cast<double>(i - 1) + a / (a - b);
            if (first < 0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}

double rmsOf(const std::vector<float>& samples, int channels, int channel)
{
    double sum = 0;
    const size_t frames = samples.size() / channels;
    for (size_t i = 0; i < frames; ++i)
        sum += static_cast<double>(samples[i * channels + channel]) * samples[i * channels + channel];
    return std::sqrt(sum / static_cast<double>(frames));
}

} // namespace

// Keeping the length, a tone moves to exactly its new frequency at its own
// level, on both channels.
TEST(Pitch, KeepingTheLengthMovesASteadyToneAtItsLevel)
{
    const int rate = 44100;
    const int64_t frames = 3 * rate;
    const std::vector<float> input = stereoSines(frames, rate, 440, 440, 0.5);
    for (double semitones : { 3.0, -3.0, 7.0, -12.0, 12.0 }) {
        SeekableSource source(input, 2, rate);
        PitchEffect pitch;
        ASSERT_TRUE(pitch.link(&source));
        PitchEffect::Settings settings;
        settings.factor = std::pow(2.0, semitones / 12);
        settings.preserveLength = 1;
        pitch.setSettings(settings);
        const std::vector<float> out = readAll(pitch, 2);
        ASSERT_EQ(out.size(), input.size()) << semitones;
        // The middle, past the frames that fill the transform.
        const std::vector<float> settled(out.begin() + 2 * frames / 4, out.end() - 2 * frames / 8);
        const std::vector<float> reference(input.begin() + 2 * frames / 4, input.end() - 2 * frames / 8);
        for (int channel : { 0, 1 }) {
            EXPECT_NEAR(crossingHz(settled, 2, channel, rate), 440 * settings.factor, 0.1)
                << semitones << " semitones, channel " << channel;
            EXPECT_NEAR(20 * std::log10(rmsOf(settled, 2, channel) / rmsOf(reference, 2, channel)), 0.0, 0.1)
                << semitones << " semitones, channel " << channel;
        }
    }
}

// The page pushes new settings while a preview reads the effect on another
// thread: the reader never meets a transform that is being replaced.
TEST(PitchAndTimeWarp, SettingsChangeWhileAnotherThreadReads)
{
    const int rate = 8000;
    std::vector<float> samples = stereoSines(rate / 2, rate, 300, 700, 0.3);
    SeekableSource pitchSource(samples, 2, rate), warpSource(samples, 2, rate);
    PitchEffect pitch;
    TimeWarpEffect warp;
    ASSERT_TRUE(pitch.link(&pitchSource));
    ASSERT_TRUE(warp.link(&warpSource));
    std::atomic<bool> done { false };
    std::thread reader([&] {
        std::vector<float> buffer(2 * 1024);
        while (!done) {
            if (pitch.read(buffer.data(), 1024) <= 0)
                pitch.reset();
            if (warp.read(buffer.data(), 1024) <= 0)
                warp.reset();
        }
    });
    for (int i = 0; i < 60; ++i) {
        PitchEffect::Settings p;
        p.factor = 0.5 + (i % 7) * 0.25;
        p.preserveLength = i % 2;
        p.fftBits = 8 + i % 4;
        pitch.setSettings(p);
        TimeWarpEffect::Settings w;
        w.algorithm = i % 3;
        w.value = 0.25 + (i % 5) * 0.5;
        w.fftBits = 8 + i % 3;
        warp.setSettings(w);
    }
    done = true;
    reader.join();
    EXPECT_EQ(pitch.settings().fftBits, 8 + 59 % 4);
}
