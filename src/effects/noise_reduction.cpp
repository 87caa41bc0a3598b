/*
 * Removes steady noise by spectral subtraction. `link`, `apply` and `ReadConfig` go through
 * `prepare`, which sizes every buffer from the settings (M = 2^fftBits frames, hop = M / overlap)
 * and builds the noise print, one magnitude per bin and channel, into `noise_`. The print comes
 * from the envelope, from a peak scan of the source or of the clipboard sound. `read` then pulls
 * one hop at a time through `gather`, runs each processed channel through its vocoder with the
 * print taken off every bin, and hands out the resynthesised hop. Channels that are not processed
 * come from the input history instead. All public entry points take `lock_`, so a preview's reads
 * never interleave with a rebuild or a seek made by the page.
 */
#include "effects/noise_reduction.h"

#include "effects/settings_block.h"


#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// 8192 frames of two channels fill exactly the 16384 floats of `block_`, so no read in `gather`
// can overrun it.
constexpr int32_t mostFramesARead = 8192;
constexpr int32_t sourceBlockFloats = 16384;

// Deleter for `clipboard_`, which holds a transform that is given up with `destroy()`.
void destroyTransform(Ofx::Transform* transform)
{
    if (transform)
        transform->destroy();
}

using Noise = NoiseReductionEffect;
using Settings = NoiseReductionEffect::Settings;

// The envelope's x runs over 20 to 20000 Hz; its y, in dB, is stored
// normalised over its range. The shape is the effect's own (EffectShape's,
// written by ShapeRecord); the fields after it are the Settings record.
constexpr SettingsField noiseReductionFields[] = {
    shapeField("envelope", Noise::quietestDb, 0, "0:-100,1:-100", true),
    numberField<&Settings::printSource>("printSource", Noise::Envelope, Noise::Clipboard, "1"),
    numberField<&Settings::fftBits>("fftBits", Noise::fewestBits, Noise::mostBits, "11", "bits"),
    numberField<&Settings::overlap>("overlap", Noise::leastOverlap, Noise::mostOverlap, "8", "frames"),
    numberField<&Settings::scale>("scale", Noise::smallestScale, Noise::largestScale, "1", "factor"),
};
// Every field but the first: the envelope is written and read on its own through `ShapeRecord`, so
// the settings block covers only the `Settings` record.
constexpr SettingsFields settingsAfterEnvelope { "Подавление Шума", std::span(noiseReductionFields).subspan(1) };

} // namespace

constexpr EffectDescriptor noiseReductionDescriptor { "Подавление Шума",
    Ofx::HasSettings | Ofx::WantsScan | Ofx::NotInChains | Ofx::UsesClipboard | Ofx::FollowsShape
        | Ofx::ShiftsTime,
    1150, noiseReductionFields, []() -> Ofx::Effect* { return new NoiseReductionEffect; } };

NoiseReductionEffect::NoiseReductionEffect()
    : EffectShape(noiseReductionDescriptor, ShapeRecord::flat(lowestHz, highestHz, quietestDb, quietestDb, 0.0))
    , clipboard_(nullptr, destroyTransform)
{
    // Sized once; `gather` reads interleaved frames into it, never more than `mostFramesARead` of
    // them.
    block_.assign(sourceBlockFloats, 0.0f);
}

NoiseReductionEffect::~NoiseReductionEffect()
{
    // The progress object kept by `scan` is released here, not by its giver.
    if (progress_)
        progress_->release();
}

bool NoiseReductionEffect::scan(Ofx::Progress& progress)
{
    std::lock_guard hold(lock_);
    // A second `scan` replaces the kept object, so the earlier one is released first.
    if (progress_)
        progress_->release();
    progress_ = &progress;
    return true;
}

bool NoiseReductionEffect::setAuxiliary(Ofx::Transform* source, int)
{
    std::lock_guard hold(lock_);
    // Takes over the new transform and destroys any earlier one. Clearing the cached print and its
    // size makes the next `prepare` with the Clipboard source scan again.
    clipboard_.reset(source);
    clipboardPrint_.clear();
    clipboardSize_ = 0;
    return true;
}

NoiseReductionEffect::Settings NoiseReductionEffect::settings() const
{
    std::lock_guard hold(lock_);
    return settings_;
}

std::vector<float> NoiseReductionEffect::noisePrint(int channel) const
{
    std::lock_guard hold(lock_);
    // Any channel outside 0..1 is clamped to the nearest one; the print is returned as a copy.
    return noise_[std::clamp(channel, 0, 1)];
}

bool NoiseReductionEffect::spectrum(double seconds, std::vector<float>& left, std::vector<float>& right)
{
    std::lock_guard hold(lock_);
    if (!source || size_ == 0)
        return false;
    const int channels = channelCount;
    const int m = size_;
    std::vector<float> frames(static_cast<size_t>(m) * channels);
    // The source's position is saved so that a running preview continues where it was. When
    // seeking back fails, the source is reset instead.
    const double was = source->position();
    if (!source->seek(seconds))
        return false;
    int32_t done = 0;
    while (done < m) {
        // A short read leaves the rest of `frames` at zero, so the spectrum is still taken over a
        // full M frames.
        const int32_t got = source->read(
            frames.data() + static_cast<int64_t>(done) * channels, std::min<int32_t>(m - done, mostFramesARead));
        if (got <= 0)
            break;
        done += got;
    }
    if (!source->seek(was))
        source->reset();
    // Resized on every call so that the page's spectrum follows the current fftBits.
    shown_.setSize(settings_.fftBits);
    auto take = [&](int channel, std::vector<float>& out) {
        const float* bins = shown_.magnitudes(frames.data() + channel, channels, 100);
        out.assign(bins, bins + m / 2);
    };
    take(0, left);
    if (channels > 1)
        take(1, right);
    else
        right.clear();
    return true;
}

bool NoiseReductionEffect::held(Settings& settings)
{
    return holdSettings(settingsAfterEnvelope, &settings);
}

bool NoiseReductionEffect::link(Ofx::Transform* from)
{
    // The envelope's x is a frequency, not a time of the selection: it is
    // not spread over the source's times.
    if (!ChannelEffect::link(from) || !from)
        return false;
    // Every per-channel array here holds two entries, so the channel count is held to 1 or 2.
    channelCount = std::clamp(channelCount, 1, 2);
    std::lock_guard hold(lock_);
    time_ = from->startTime();
    // The first print is taken at the selection's start.
    prepare(time_);
    startTime_ = from->position();
    return true;
}

void NoiseReductionEffect::clearProcessing()
{
    framesIn_ = framesOut_ = 0;
    outputAt_ = outputEnd_ = 0;
    sourceEnded_ = false;
    // The vocoder's first output starts where its frames first reach past
    // M: with a hop that does not divide M, that is some frames into the
    // sound.
    leadLeft_ = size_ % std::max(hop_, 1) == 0 ? 0 : hop_ - size_ % hop_;
}

void NoiseReductionEffect::reset()
{
    std::lock_guard hold(lock_);
    ChannelEffect::reset();
    if (source)
        startTime_ = source->startTime();
    clearProcessing();
    // With processing off, a later `apply` may seek the source again.
    processing_ = false;
    for (int c = 0; c < channelCount; ++c)
        if (size_ > 0)
            vocoders_[c].reset();
}

double NoiseReductionEffect::position()
{
    std::lock_guard hold(lock_);
    // Output stays in step with input. For example, 44100 frames given out at 44100 Hz from a
    // start of 2.0 s is 3.0 s.
    return static_cast<double>(framesOut_) / std::max(sampleRate, 1) + startTime_;
}

bool NoiseReductionEffect::apply(const Settings& settings, double time)
{
    std::lock_guard hold(lock_);
    settings_ = settings;
    const bool made = prepare(time);
    // A running preview is not moved. Otherwise the source is placed at the print's time, so the
    // preview starts there.
    if (source && !processing_ && source->seek(time))
        startTime_ = time;
    return made;
}

bool NoiseReductionEffect::envelopePrint(std::vector<float>& print) const
{
    const ShapeRecord& envelope = shape_;
    const int m = size_;
    for (int i = 0; i < m / 2; ++i) {
        // Bin i lies at rate·i/M Hz. For example, at 44100 Hz with M = 2048, bin 1 is about 21.5
        // Hz.
        const double f = static_cast<double>(sampleRate) * i / m;
        double level = quietestDb;
        if (envelope.count > 0) {
            const int last = envelope.count - 1;
            if (f < lowestHz) {
                level = envelope.points[0].y;
            } else if (f >= highestHz) {
                level = envelope.points[last].y;
            } else {
                int k = 0;
                // Advances `k` to the last point whose x is at or below f.
                while (k < last && envelope.points[k + 1].x <= f)
                    ++k;
                const auto& a = envelope.points[k];
                // Before the first point, or past the last one, the level is held flat at that
                // point's y.
                if (k == last || f <= a.x) {
                    level = a.y;
                } else {
                    const auto& b = envelope.points[k + 1];
                    // Linear in dB between the two points around f.
                    level = a.y + (b.y - a.y) * (f - a.x) / (b.x - a.x);
                }
            }
        }
        // The level is capped at 0 dB and turned into an amplitude. For example, -20 dB gives 0.1,
        // and -100 dB gives 0.00001.
        print[i] = static_cast<float>(std::pow(10.0, std::min(level, 0.0) / 20.0));
    }
    return true;
}

bool NoiseReductionEffect::peakScan(
    Ofx::Transform& from, double start, double length, std::vector<float>& print, int& channels)
{
    const int m = size_;
    const int n = m / 2;
    // Written back through `channels`, so that `prepare` knows how the print is laid out: channel
    // c's bins start at c·n.
    channels = std::clamp(from.channels(), 1, 2);
    const int rate = std::max(from.rate(), 1);
    print.assign(static_cast<size_t>(n) * channels, 0.0f);
    // Two channels of M frames: the scan reads whole frames, so a block of
    // the processing's size would not hold a stereo frame of 2^14.
    scanBlock_.assign(static_cast<size_t>(m) * channels, 0.0f);
    scanner_.setSize(settings_.fftBits);
    // The hop in seconds. For example, with M = 2048 at 44100 Hz and overlap 8, it is about 5.8
    // ms.
    const double hop = static_cast<double>(m) / rate / settings_.overlap;
    const double end = start + length;
    if (progress_) {
        progress_->setup("Reduction Envelope", start, end);
        progress_->begin();
    }
    bool cancelled = false;
    bool any = false;
    for (int k = 0;; ++k) {
        const double at = start + k * hop;
        // The first frame is always taken. The tolerance keeps rounding from adding a frame at the
        // end. For a length of one frame and overlap 8, frames k = 0 to 6 are taken, seven in all.
        if (k > 0 && at >= end - hop * (1 + 1e-9))
            break;
        // A failed first seek still reads from the current position; a later failure ends the
        // scan.
        if (!from.seek(at) && k > 0)
            break;
        int32_t got = 0;
        while (got < m) {
            const int32_t read = from.read(
                scanBlock_.data() + static_cast<int64_t>(got) * channels, std::min(m - got, mostFramesARead));
            if (read <= 0)
                break;
            got += read;
        }
        if (got == 0)
            break;
        // A short read is padded with silence up to M frames.
        std::fill(scanBlock_.begin() + static_cast<int64_t>(got) * channels, scanBlock_.end(), 0.0f);
        for (int c = 0; c < channels; ++c) {
            const float* magnitudes = scanner_.magnitudes(scanBlock_.data() + c, channels, 0);
            float* peak = print.data() + static_cast<size_t>(c) * n;
            for (int i = 0; i < n; ++i)
                peak[i] = std::max(peak[i], magnitudes[i]);
        }
        any = true;
        if (progress_ && !progress_->update(at)) {
            cancelled = true;
            break;
        }
    }
    if (progress_)
        progress_->end();
    // False when nothing could be read or the user cancelled.
    return any && !cancelled;
}

bool NoiseReductionEffect::prepare(double time)
{
    time_ = time;
    // For example, fftBits 11 gives M = 2048. With overlap 8 the hop is 256 frames, and there are
    // 1024 bins.
    const int m = 1 << settings_.fftBits;
    size_ = m;
    hop_ = m / settings_.overlap;
    const int n = m / 2;
    // A preview going on starts its counts again from where it is.
    startTime_ += static_cast<double>(framesOut_) / std::max(sampleRate, 1);
    clearProcessing();
    for (int c = 0; c < 2; ++c) {
        staged_[c].assign(hop_, 0.0f);
        synthesised_[c].assign(hop_, 0.0f);
        // Two frames' worth, a power of two, so that `gather` and `read` can wrap indices in it
        // with a mask.
        history_[c].assign(2 * static_cast<size_t>(m), 0.0f);
        noise_[c].assign(n, 0.0f);
    }
    magnitudes_.assign(n, 0.0f);
    for (int c = 0; c < channelCount; ++c) {
        vocoders_[c].setWindow(FourierWindow::Kaiser);
        vocoders_[c].setup(settings_.fftBits, settings_.overlap, 1.0, 1);
    }

    std::vector<float> print(n);
    int printChannels = 1;
    bool made = false;
    switch (settings_.printSource) {
    case Envelope:
        made = envelopePrint(print);
        break;
    case CurrentSpectrum:
    case Average:
        if (source) {
            const double saved = source->position();
            const int rate = std::max(sampleRate, 1);
            // At least one window of M frames. For example, with M = 2048 at 44100 Hz that is
            // about 46 ms; the floor of two samples applies only when M / rate is smaller.
            const double length = std::max(static_cast<double>(m) / rate, 2.0 / rate);
            made = peakScan(*source, time, length, print, printChannels);
            if (!source->seek(saved))
                source->reset();
        }
        break;
    case Clipboard:
        if (clipboard_) {
            // The clipboard print is kept between calls and scanned again only when M has changed
            // or the clipboard was replaced. A failed scan leaves the size at 0, so no print is
            // made.
            if (clipboardSize_ != m) {
                const double start = clipboard_->startTime();
                clipboardSize_
                    = peakScan(*clipboard_, start, clipboard_->endTime() - start, clipboardPrint_, clipboardChannels_)
                    ? m
                    : 0;
            }
            made = clipboardSize_ == m;
            print = clipboardPrint_;
            printChannels = clipboardChannels_;
        }
        break;
    }
    if (!made)
        return false;
    for (int c = 0; c < channelCount; ++c) {
        // The print is brought into the vocoder's bin scale by the window's gain and scaled by the
        // user's factor.
        const float gain = static_cast<float>(settings_.scale) * vocoders_[c].windowGain();
        for (int i = 0; i < n; ++i) {
            float p;
            // A mono print serves every channel, and a print of matching channel count maps
            // channel to channel.
            if (printChannels == channelCount || printChannels == 1)
                p = print[static_cast<size_t>(std::min(c, printChannels - 1)) * n + i];
            else // a stereo print for one channel: the louder of the two
                p = std::max(print[i], print[static_cast<size_t>(n) + i]);
            noise_[c][i] = p * gain;
        }
    }
    return true;
}

void NoiseReductionEffect::gather()
{
    const int channels = channelCount;
    const int64_t mask = static_cast<int64_t>(history_[0].size()) - 1;
    // Silence ahead of the sound, so that the first hop the vocoder gives
    // out is the sound's first.
    int done = std::min(leadLeft_, hop_);
    leadLeft_ -= done;
    for (int c = 0; c < channels; ++c)
        std::fill_n(staged_[c].data(), done, 0.0f);
    while (done < hop_ && !sourceEnded_) {
        const int32_t got = source->read(block_.data(), std::min(hop_ - done, mostFramesARead));
        if (got <= 0) {
            sourceEnded_ = true;
            break;
        }
        for (int c = 0; c < channels; ++c) {
            float* staged = staged_[c].data() + done;
            float* history = history_[c].data();
            const float* from = block_.data() + c;
            for (int32_t i = 0; i < got; ++i) {
                const float sample = from[static_cast<int64_t>(i) * channels];
                staged[i] = sample;
                // The history holds the raw input at its input frame index. A channel that is
                // passed through reads it at `framesOut_`.
                history[(framesIn_ + i) & mask] = sample;
            }
        }
        done += got;
        framesIn_ += got;
    }
    // Once the source has ended, the rest of the hop is silence, which flushes the vocoder's
    // remaining output.
    for (int c = 0; c < channels; ++c)
        std::fill(staged_[c].begin() + done, staged_[c].end(), 0.0f);
}

int32_t NoiseReductionEffect::read(float* buffer, int32_t count)
{
    std::lock_guard hold(lock_);
    if (!source || size_ == 0)
        return 0;
    processing_ = true;
    const int channels = channelCount;
    const bool process[2] = { processLeft_, processRight_ };
    const int64_t mask = static_cast<int64_t>(history_[0].size()) - 1;
    const int n = size_ / 2;
    int32_t done = 0;
    while (done < count) {
        // Frames of the last synthesised hop still to hand out are delivered before any new hop is
        // gathered.
        if (outputAt_ < outputEnd_) {
            const int32_t frames = std::min(outputEnd_ - outputAt_, count - done);
            for (int c = 0; c < channels; ++c) {
                float* to = buffer + static_cast<int64_t>(done) * channels + c;
                if (process[c]) {
                    const float* from = synthesised_[c].data() + outputAt_;
                    for (int32_t i = 0; i < frames; ++i)
                        to[static_cast<int64_t>(i) * channels] = from[i];
                } else {
                    // The channel passed through keeps its place in time.
                    const float* history = history_[c].data();
                    for (int32_t i = 0; i < frames; ++i)
                        to[static_cast<int64_t>(i) * channels] = history[(framesOut_ + i) & mask];
                }
            }
            outputAt_ += frames;
            framesOut_ += frames;
            done += frames;
            continue;
        }
        // The output ends only when every input frame has been given out, so the output is exactly
        // as long as the input.
        if (sourceEnded_ && framesOut_ >= framesIn_)
            break;
        gather();
        bool valid = true;
        for (int c = 0; c < channels; ++c) {
            if (!process[c])
                continue;
            // At equal hops the vocoder gives back the phases it analysed:
            // taking the print off a bin's magnitude is scaling the bin.
            Vocoder& vocoder = vocoders_[c];
            vocoder.analyseSpectrum(staged_[c].data());
            float* bins = vocoder.data();
            float* magnitudes = magnitudes_.data();
            for (int i = 0; i < n; ++i)
                magnitudes[i] = std::sqrt(bins[2 * i] * bins[2 * i] + bins[2 * i + 1] * bins[2 * i + 1]);
            float* noise = noise_[c].data();
            if (settings_.printSource == Average) {
                // The print follows the sound: 5 % of each hop's spectrum.
                const float share = static_cast<float>(settings_.scale * 0.05);
                for (int i = 0; i < n; ++i)
                    noise[i] = noise[i] * 0.95f + magnitudes[i] * share;
            }
            for (int i = 0; i < n; ++i) {
                const float m = magnitudes[i];
                // For example, a magnitude of 0.5 with a print of 0.2 gives a gain of 0.6, leaving
                // 0.3. A magnitude at or below the print, including zero, gives silence.
                const float gain = m > noise[i] ? (m - noise[i]) / m : 0.0f;
                bins[2 * i] *= gain;
                bins[2 * i + 1] *= gain;
            }
            valid = vocoder.synthesiseSpectrum(synthesised_[c].data());
        }
        if (!process[0] && !process[1])
            std::fill(synthesised_[0].begin(), synthesised_[0].end(), 0.0f);
        // When synthesis gives no output, no frames are set out for this hop and the loop gathers
        // another.
        if (!valid)
            continue;
        outputAt_ = 0;
        // The last hop is cut to the input frames still owed. For example, after 768 of 1000 input
        // frames have gone out, only 232 are delivered.
        outputEnd_ = static_cast<int32_t>(std::min<int64_t>(hop_, framesIn_ - framesOut_));
    }
    return done;
}

bool NoiseReductionEffect::WriteConfig(Obase::ConfigWrite& stream)
{
    const ShapeRecord envelope = shape();
    const Settings settings = this->settings();
    if (!envelope.write(stream, true) || !writeSettingsBlock(settingsAfterEnvelope, &settings, stream))
        throw Obase::ConfigException();
    return true;
}

bool NoiseReductionEffect::ReadConfig(Obase::ConfigRead& stream)
{
    ShapeRecord envelope = shape();
    if (!envelope.read(stream, true))
        return false;
    Settings read;
    if (!readOrRaise(readSettingsBlock(settingsAfterEnvelope, stream, &read)))
        return false;
    // Nothing is changed until both parts have been read and brought into range.
    if (!held(read))
        return false;
    setShape(envelope);
    if (!source) {
        // Linking makes the print.
        std::lock_guard hold(lock_);
        settings_ = read;
        return true;
    }
    // A print from a stored block is taken at the start of the selection.
    return apply(read, source->startTime());
}
