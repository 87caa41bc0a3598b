/*
 * Multiplies each selected channel of the sound, frame by frame, by a modulator: a generated sine,
 * triangle or square wave, or a sound taken from the clipboard. The modulator pointer, the wave
 * and the clipboard are shared between the page's thread and the reading thread under
 * modulatorLock_. setWaveform and setAuxiliary repoint modulator_ to the wave or the clipboard,
 * and link creates the wave once the format is known. read fills a buffer of modulation, looping
 * the modulator from its start when it ends, before it multiplies.
 */
#include "effects/mechanize.h"

#include "effects/settings_block.h"
#include "pipeline/transform_buffer.h"

#include <algorithm>
#include <cmath>

namespace {

using Settings = MechanizeEffect::Settings;

// Sine, triangle, square or the clipboard sound; any other is refused.
constexpr SettingsField mechanizeFields[] = {
    choiceField<&Settings::waveform>("waveform", MechanizeEffect::Sine, MechanizeEffect::Clipboard, "0"),
    numberField<&Settings::frequency>(
        "frequency", MechanizeEffect::lowestFrequency, MechanizeEffect::highestFrequency, "100", "Hz"),
};
// Index of the waveform in mechanizeFields, as ReadConfig's callback receives it.
constexpr int waveformField = 0;

} // namespace

constexpr EffectDescriptor mechanizeDescriptor { "Механизм", Ofx::HasSettings | Ofx::UsesClipboard, 1140,
    mechanizeFields, []() -> Ofx::Effect* { return new MechanizeEffect; } };

MechanizeEffect::MechanizeEffect()
    : ChannelEffect(mechanizeDescriptor)
    , modulation_(new float[TransformBuffer::size])
{
}

MechanizeEffect::~MechanizeEffect() = default;

bool MechanizeEffect::link(Ofx::Transform* from)
{
    if (!ChannelEffect::link(from) || channelCount < 1 || channelCount > 2)
        return false;
    std::lock_guard hold(modulatorLock_);
    // The wave is made once, on the first link, with that link's rate, mask and channels; later
    // links keep it.
    if (!wave_) {
        wave_ = std::make_unique<TransformWave>(frequency(), TransformWave::Sine);
        wave_->setFormat(sampleRate, mask, channelCount);
        const int32_t shape = waveform();
        wave_->setFunction(shape == Triangle ? TransformWave::Triangle
                : shape == Square            ? TransformWave::Square
                                             : TransformWave::Sine);
        // With the clipboard chosen but none given yet, modulator_ is null and read passes the
        // sound through.
        modulator_ = shape == Clipboard ? clipboard_.get() : wave_.get();
    }
    return true;
}

void MechanizeEffect::reset()
{
    {
        std::lock_guard hold(modulatorLock_);
        // Both modulators rewind with the effect, so the modulation starts again with the sound.
        if (clipboard_)
            clipboard_->reset();
        if (wave_)
            wave_->reset();
    }
    ChannelEffect::reset();
}

bool MechanizeEffect::setAuxiliary(Ofx::Transform* source, int flag)
{
    std::lock_guard hold(modulatorLock_);
    if (flag == 0) {
        // The modulator is repointed before the old clipboard goes, so read never holds a pointer
        // to it afterwards.
        if (modulator_ == clipboard_.get())
            modulator_ = source;
        // Flag 0 gives a new clipboard sound, which the effect then owns; a transform with any
        // other flag is destroyed, so each given source is taken over.
        clipboard_.reset(source);
    } else if (source) {
        source->destroy();
    }
    return true;
}

bool MechanizeEffect::clipboardMatches() const
{
    std::lock_guard hold(modulatorLock_);
    // The clipboard suits only with the same rate and channel count, since its samples multiply
    // the sound's sample for sample.
    return clipboard_ && clipboard_->rate() == sampleRate && clipboard_->channels() == channelCount;
}

void MechanizeEffect::setWaveform(int32_t waveform)
{
    waveform_.store(waveform, std::memory_order_relaxed);
    std::lock_guard hold(modulatorLock_);
    // With the clipboard chosen, the modulator may be null until one is given.
    if (waveform == Clipboard) {
        modulator_ = clipboard_.get();
        return;
    }
    // Before link there is no wave; the stored waveform is applied when link creates it.
    if (wave_) {
        wave_->setFunction(waveform == Triangle ? TransformWave::Triangle
                : waveform == Square            ? TransformWave::Square
                                                : TransformWave::Sine);
        modulator_ = wave_.get();
    }
}

void MechanizeEffect::setFrequency(double frequency)
{
    frequency_.store(frequency, std::memory_order_relaxed);
    std::lock_guard hold(modulatorLock_);
    if (wave_)
        wave_->setFrequency(frequency);
}

int32_t MechanizeEffect::read(float* buffer, int32_t count)
{
    int32_t got = source->read(buffer, count);
    if (got <= 0)
        return got;
    // The lock is held through the block, so the modulator cannot be swapped or destroyed while it
    // is read.
    std::lock_guard hold(modulatorLock_);
    Ofx::Transform* modulator = modulator_;
    if (!modulator)
        return got;
    // Fill the modulation for every frame: a modulator that ends starts
    // again, so the clipboard sound loops. One that gives nothing even from
    // its start cannot modulate: the sound passes unchanged.
    const int channels = channelCount;
    float* modulation = modulation_.get();
    int32_t filled = 0;
    bool rewound = false;
    while (filled < got) {
        int32_t more = modulator->read(modulation + static_cast<int64_t>(filled) * channels, got - filled);
        if (more < 0)
            return more;
        if (more > 0) {
            // With a 300-frame clipboard and got = 1000, the fill reads 300, meets the end,
            // rewinds, and repeats until 300 + 300 + 300 + 100 frames.
            filled += more;
            rewound = false;
            continue;
        }
        if (rewound)
            return got;
        modulator->reset();
        rewound = true;
    }
    for (int c = 0; c < channels; ++c) {
        // A channel that is not to be processed keeps its samples.
        if (!(c == 0 ? processLeft_ : processRight_))
            continue;
        for (int32_t i = 0; i < got; ++i) {
            const int64_t at = static_cast<int64_t>(i) * channels + c;
            // Each sample is scaled by the modulation at the same interleaved index, so a stereo
            // modulator drives each channel with its own channel.
            buffer[at] *= modulation[at];
        }
    }
    return got;
}

bool MechanizeEffect::WriteConfig(Obase::ConfigWrite& stream)
{
    writeSettings(mechanizeDescriptor, settings(), stream);
    return true;
}

// The waveform number is taken as soon as it is read; the clipboard is
// refused without a reader that suits the effect.
bool MechanizeEffect::ReadConfig(Obase::ConfigRead& stream)
{
    // The waveform is taken before the frequency is read; the clipboard's
    // only with a page, which offers it, or with a clipboard that suits.
    Settings read = settings();
    // Runs after each field is read; for any field after the waveform, the frequency here, it
    // applies both values, so the modulator changes once with the final ones.
    auto taken = [&](int field) {
        if (field != waveformField) {
            setWaveform(read.waveform);
            setFrequency(read.frequency);
            return true;
        }
        if (read.waveform == Clipboard && !page() && !clipboardMatches())
            return false;
        // Only stored here; setWaveform, which repoints the modulator, waits for the next field.
        waveform_.store(read.waveform, std::memory_order_relaxed);
        return true;
    };
    return readOrRaise(readSettingsByField(mechanizeDescriptor.settings, stream, &read, taken));
}
