/*
 * Removes what the two channels share by replacing both with their difference, scaled by the
 * cancellation gain. It can also add back each channel through a band-stop filter at a separate
 * gain. apply turns the band settings into a design under the lock, and both link and setSettings
 * call it. read works on stereo input only, in runs of 1024 frames.
 */
#include "effects/remove_vocals.h"

#include "effects/settings_block.h"

#include <algorithm>
#include <cmath>

namespace {

using Settings = RemoveVocalsEffect::Settings;
using Vocals = RemoveVocalsEffect;

// Gains of the level boxes, 0 meaning off; the band in Hz.
constexpr SettingsField removeVocalsFields[] = {
    numberField<&Settings::cancellation>("cancellation", 0, Vocals::loudestGain, "1", "gain"),
    numberField<&Settings::bandstopLevel>("bandstopLevel", 0, Vocals::loudestGain, "1e-10", "gain"),
    numberField<&Settings::fromFrequency>("fromFrequency", Vocals::lowestHz, Vocals::highestHz, "20", "Hz"),
    numberField<&Settings::toFrequency>("toFrequency", Vocals::lowestHz, Vocals::highestHz, "20", "Hz"),
};

} // namespace

constexpr EffectDescriptor removeVocalsDescriptor { "Удаление Голоса", Ofx::HasSettings | Ofx::StereoOnly, 1220,
    removeVocalsFields, []() -> Ofx::Effect* { return new RemoveVocalsEffect; } };

RemoveVocalsEffect::RemoveVocalsEffect()
    : EditorEffect(removeVocalsDescriptor)
{
}

bool RemoveVocalsEffect::link(Ofx::Transform* from)
{
    if (!EditorEffect::link(from))
        return false;
    std::lock_guard hold(lock_);
    apply();
    return true;
}

void RemoveVocalsEffect::reset()
{
    {
        std::lock_guard hold(lock_);
        filter_.clear();
    }
    EditorEffect::reset();
}

void RemoveVocalsEffect::apply()
{
    filter_.clear();
    const int nyquist = sampleRate / 2;
    double to = std::min(settings_.toFrequency, static_cast<double>(nyquist));
    double from = settings_.fromFrequency;
    // The band is widened to at least 20 Hz below its top: with 2990 to 3000 Hz, the bottom
    // becomes 2980.
    if (from + 20 > to)
        from = to - 20;
    // An empty band (or one pushed down to 0 Hz) has no band-stop design:
    // its coefficients would be 0/0.
    bandStop_ = nyquist > 0 && from > 0 && from < to && settings_.fromFrequency < settings_.toFrequency;
    if (bandStop_)
        filter_.design(Butterworth::bandDesign(order, from / nyquist, to / nyquist, false));
    else
        filter_.design({});
}

RemoveVocalsEffect::Settings RemoveVocalsEffect::settings() const
{
    std::lock_guard hold(lock_);
    return settings_;
}

void RemoveVocalsEffect::setSettings(const Settings& settings)
{
    std::lock_guard hold(lock_);
    settings_ = settings;
    apply();
}

bool RemoveVocalsEffect::bandStopOn() const
{
    std::lock_guard hold(lock_);
    return bandStop_;
}

int32_t RemoveVocalsEffect::read(float* buffer, int32_t count)
{
    int32_t got = source->read(buffer, count);
    // Anything other than two channels passes through untouched.
    if (got <= 0 || channelCount != 2)
        return got;
    std::lock_guard hold(lock_);
    const double cancellation = settings_.cancellation;
    const double level = settings_.bandstopLevel;
    // The run length matches the stack arrays that carry the filtered copies.
    constexpr int32_t run = 1024;
    double left[run], right[run];
    for (int32_t done = 0; done < got; done += run) {
        const int32_t frames = std::min(run, got - done);
        float* frame = buffer + static_cast<int64_t>(done) * 2;
        // A level that is zero or not a number, or a band with no design, gives the plain
        // difference on both channels: L = 0.5 and R = 0.3 with a cancellation of 1 give 0.2 on
        // each.
        if (!(level > 0) || !bandStop_) {
            for (int32_t i = 0; i < frames; ++i) {
                const auto c
                    = static_cast<float>((static_cast<double>(frame[2 * i]) - frame[2 * i + 1]) * cancellation);
                frame[2 * i] = c;
                frame[2 * i + 1] = c;
            }
            continue;
        }
        for (int32_t i = 0; i < frames; ++i) {
            left[i] = frame[2 * i];
            right[i] = frame[2 * i + 1];
        }
        // The filter runs on copies, so the difference below is taken from the unfiltered samples.
        filter_.runBoth(left, right, frames);
        for (int32_t i = 0; i < frames; ++i) {
            const double c = (static_cast<double>(frame[2 * i]) - frame[2 * i + 1]) * cancellation;
            frame[2 * i] = static_cast<float>(c + left[i] * level);
            frame[2 * i + 1] = static_cast<float>(c + right[i] * level);
        }
    }
    return got;
}

bool RemoveVocalsEffect::WriteConfig(Obase::ConfigWrite& stream)
{
    writeSettings(removeVocalsDescriptor, settings(), stream);
    return true;
}

// Each field is taken as it is read, held to the page's range; one that is
// no number refuses the rest of the block.
bool RemoveVocalsEffect::ReadConfig(Obase::ConfigRead& stream)
{
    // Starting from the current settings keeps any field that is never reached at its present
    // value.
    Settings read = settings();
    return readOrRaise(readSettingsByField(removeVocalsDescriptor.settings, stream, &read, [&](int) {
        // Applied after each field, so a block that stops partway still leaves the fields read up
        // to that point in effect.
        setSettings(read);
        return true;
    }));
}
