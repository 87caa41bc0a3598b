#include "effects/pitch.h"

#include "effects/builtin_effects.h"
#include "effects/time_transforms.h"
#include "pipeline/rate_conversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Stored: a double, two int32 and two bytes, packed (18 bytes).
constexpr int recordSize = 8 + 4 + 4 + 1 + 1;

PitchEffect::PitchEffect()
    : InnerTransformEffect(BuiltinEffect::pitch.name, BuiltinEffect::pitch.flags)
{
}

PitchEffect::Settings PitchEffect::settings() const
{
    std::lock_guard hold(settingsLock_);
    return settings_;
}

void PitchEffect::setSettings(const Settings& settings)
{
    {
        std::lock_guard hold(settingsLock_);
        settings_ = settings;
    }
    rebuild();
}

bool PitchEffect::held(Settings& settings)
{
    if (!std::isfinite(settings.factor))
        return false;
    settings.factor = std::clamp(settings.factor, lowestFactor, highestFactor);
    settings.fftBits = std::clamp(settings.fftBits, fewestBits, mostBits);
    settings.overlapPercent = std::clamp(settings.overlapPercent, leastOverlap, mostOverlap);
    settings.preserveLength = settings.preserveLength != 0;
    settings.bySemitone = settings.bySemitone != 0;
    return true;
}

double PitchEffect::factorOf(int semitones, int cents)
{
    return std::exp2((semitones + cents / 100.0) / 12.0);
}

void PitchEffect::semitonesOf(double factor, int& semitones, int& cents)
{
    // Nudged away from zero, so that a factor a rounding below a whole
    // semitone still shows it.
    double s = 12.0 * std::log2(factor);
    s += s < 0 ? -0.0001 : 0.0001;
    semitones = static_cast<int>(std::trunc(s));
    cents = static_cast<int>(std::trunc((s - semitones) * 100.0));
}

std::unique_ptr<Ofx::Transform> PitchEffect::makeInner()
{
    const Settings s = settings();
    if (s.preserveLength)
        return std::make_unique<TransformVocoder>(1.0, s.fftBits, s.overlapPercent, s.factor);
    // Taken at the source's rate, frames made for rate / factor sound
    // factor times higher and last 1 / factor as long.
    const int32_t rate = sampleRate;
    return std::make_unique<TransformResample>(rate, static_cast<int32_t>(rate / s.factor));
}

bool PitchEffect::WriteConfig(Obase::ConfigWrite& stream)
{
    const Settings s = settings();
    if (!stream.writeData(&s.factor, 8) || !stream.writeData(&s.fftBits, 4) || !stream.writeData(&s.overlapPercent, 4)
        || !stream.writeData(&s.preserveLength, 1) || !stream.writeData(&s.bySemitone, 1))
        throw Obase::ConfigException();
    return true;
}

bool PitchEffect::ReadConfig(Obase::ConfigRead& stream)
{
    unsigned char block[recordSize];
    if (!stream.readData(block, recordSize))
        return false;
    Settings read;
    std::memcpy(&read.factor, block, 8);
    std::memcpy(&read.fftBits, block + 8, 4);
    std::memcpy(&read.overlapPercent, block + 12, 4);
    read.preserveLength = block[16];
    read.bySemitone = block[17];
    if (!held(read))
        return false;
    setSettings(read);
    return true;
}
