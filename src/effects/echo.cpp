/*
 * Makes the echo: each selected channel gets up to mostEchoes repeats from its own delay line.
 * Each repeat is one delay further back and quieter by another factor of volume, and the line is
 * fed back from its farthest repeat times feedback. read may call readOnce twice through
 * readFilledBlock, so that once the source runs dry, zeros run through the lines in the same block
 * for the length of the echoes. The ring is sized at link, its position and tail progress persist
 * until clear, and the settings are taken once per readOnce.
 */
#include "effects/echo.h"

#include "effects/delay_lines.h"
#include "effects/settings_block.h"

#include <algorithm>
#include <cmath>

namespace {

using Settings = EchoEffect::Settings;

// The block is a version word and the record; the earlier block lacks the
// version word and the record's last field, the tail switch.
constexpr SettingsField echoFields[] = {
    versionField(EchoEffect::blockVersion, "1"),
    numberField<&Settings::delay>("delay", EchoEffect::shortestDelay, EchoEffect::longestDelay, "0.5", "s"),
    numberField<&Settings::volume>("volume", EchoEffect::quietestGain, 1, "0.501187233627", "gain"),
    numberField<&Settings::feedback>("feedback", 0, 1, "0.001", "gain"),
    numberField<&Settings::echoes>("echoes", 1, EchoEffect::mostEchoes, "1"),
    switchField<&Settings::stereo>("stereo", "0"),
    switchField<&Settings::makeTail>("makeTail", "0"),
};
constexpr SettingsFields earlierEchoRecord { "Эхо", std::span(echoFields).subspan(1, 5) };

} // namespace

constexpr EffectDescriptor echoDescriptor { "Эхо", Ofx::HasSettings | Ofx::ChangesLength, 1050, echoFields,
    []() -> Ofx::Effect* { return new EchoEffect; } };

EchoEffect::EchoEffect()
    : ChannelEffect(echoDescriptor)
{
}

bool EchoEffect::held(Settings& settings)
{
    return holdSettings(echoDescriptor.settings, &settings);
}

int32_t EchoEffect::delayFramesFor(const Settings& settings) const
{
    // At least one frame: none would read the ring's far end, 20 s back.
    return std::max(1, static_cast<int32_t>(sampleRate * settings.delay));
}

bool EchoEffect::link(Ofx::Transform* from)
{
    if (!ChannelEffect::link(from))
        return false;
    // Ten repeats of two seconds reach 20 s back: one wrap of an index.
    ringLength_ = 20 * std::max(sampleRate, 1) + 2;
    leftRing_.assign(static_cast<size_t>(ringLength_), 0.0f);
    // A mono source leaves the right ring empty.
    rightRing_.assign(channelCount > 1 ? static_cast<size_t>(ringLength_) : 0, 0.0f);
    pos_ = 0;
    tailDone_ = 0;
    return true;
}

void EchoEffect::clear()
{
    std::fill(leftRing_.begin(), leftRing_.end(), 0.0f);
    std::fill(rightRing_.begin(), rightRing_.end(), 0.0f);
    pos_ = 0;
    tailDone_ = 0;
}

void EchoEffect::reset()
{
    ChannelEffect::reset();
    clear();
}

int32_t EchoEffect::read(float* buffer, int32_t count)
{
    return readFilledBlock(buffer, count, channelCount, [this](float* at, int32_t n) { return readOnce(at, n); });
}

int32_t EchoEffect::readOnce(float* buffer, int32_t count)
{
    if (!source || ringLength_ == 0)
        return 0;
    const Settings settings = this->settings();
    int32_t got = source->read(buffer, count);
    if (got < 0)
        return got;
    if (got == 0) {
        if (!settings.makeTail)
            return 0;
        // Example: 0.5 s at 44100 Hz is 22050 frames, so three echoes make a tail of 66150 frames.
        // At 4096 frames a read that takes sixteen full reads and one of 614. tailDone_ is zeroed
        // only by link and clear.
        const int64_t tailFrames = static_cast<int64_t>(delayFramesFor(settings)) * settings.echoes;
        got = static_cast<int32_t>(std::clamp<int64_t>(tailFrames - tailDone_, 0, count));
        if (got == 0)
            return 0;
        std::fill(buffer, buffer + static_cast<int64_t>(got) * channelCount, 0.0f);
        tailDone_ += got;
    }
    process(buffer, got, settings);
    return got;
}

void EchoEffect::process(float* buffer, int32_t count, const Settings& settings)
{
    const int channels = channelCount;
    const int32_t length = ringLength_;
    const int32_t delay = delayFramesFor(settings);
    const int echoes = settings.echoes;
    const auto feedback = static_cast<float>(settings.feedback);
    float gains[mostEchoes];
    double d = 1.0;
    // Repeat i gets volume to the power i+1: a volume of 0.5 with three echoes gives 0.5, 0.25 and
    // 0.125.
    for (int i = 0; i < echoes; ++i)
        gains[i] = static_cast<float>(d *= settings.volume);
    // The i-th repeat is i delays behind the current position.
    int32_t lags[mostEchoes];
    for (int i = 0; i < echoes; ++i)
        lags[i] = (i + 1) * delay;
    // A single wrap is enough only while a lag is no longer than the ring.
    auto at = [length](int32_t p, int32_t lag) {
        int32_t index = p - lag;
        return index < 0 ? index + length : index;
    };

    // Ping-pong is used only when every one of these conditions holds; otherwise each selected
    // channel runs on its own line.
    const bool pingPong = settings.stereo && channels > 1 && mask == -1 && echoes > 1 && processLeft_ && processRight_;
    int32_t p = pos_;
    if (pingPong) {
        float* left = leftRing_.data();
        float* right = rightRing_.data();
        // The line is written from the last odd and the last even repeat.
        const int lastLeft = (echoes - 1) & ~1;
        const int lastRight = echoes % 2 == 0 ? echoes - 1 : echoes - 2;
        for (int32_t f = 0; f < count; ++f) {
            float* frame = buffer + static_cast<int64_t>(f) * channels;
            // Both lines take the same mono mix, so successive repeats of one sound alternate
            // sides.
            const float mono = (frame[0] + frame[1]) * 0.5f;
            float l = frame[0];
            float r = frame[1];
            for (int i = 0; i < echoes; i += 2)
                l += left[at(p, lags[i])] * gains[i];
            for (int i = 1; i < echoes; i += 2)
                r += right[at(p, lags[i])] * gains[i];
            // Written after every read of the frame, so no repeat reads the sample just stored.
            left[p] = left[at(p, lags[lastLeft])] * feedback + mono;
            right[p] = right[at(p, lags[lastRight])] * feedback + mono;
            frame[0] = l;
            frame[1] = r;
            if (++p == length)
                p = 0;
        }
    } else {
        const int last = echoes - 1;
        for (int channel = 0; channel < std::min(channels, 2); ++channel) {
            // Unselected channels, and any past the second, are left as they came.
            if (channel == 0 ? !processLeft_ : !processRight_)
                continue;
            float* line = channel == 0 ? leftRing_.data() : rightRing_.data();
            float* samples = buffer + channel;
            int32_t q = pos_;
            for (int32_t f = 0; f < count; ++f) {
                const float input = samples[static_cast<int64_t>(f) * channels];
                float value = input;
                for (int i = 0; i < echoes; ++i)
                    value += line[at(q, lags[i])] * gains[i];
                // The line holds the dry input plus the farthest repeat times feedback. Once the
                // last echo has passed, the whole pattern therefore starts again, quieter by
                // feedback.
                line[q] = line[at(q, lags[last])] * feedback + input;
                samples[static_cast<int64_t>(f) * channels] = value;
                if (++q == length)
                    q = 0;
            }
        }
        // Each channel walked from pos_, so the shared position moves once, computed in 64 bits
        // before the modulo.
        p = static_cast<int32_t>((pos_ + static_cast<int64_t>(count)) % length);
    }
    pos_ = p;
}

bool EchoEffect::WriteConfig(Obase::ConfigWrite& stream)
{
    const Settings settings = this->settings();
    if (!writeSettingsBlock(echoDescriptor.settings, &settings, stream))
        throw Obase::ConfigException();
    return true;
}

bool EchoEffect::ReadConfig(Obase::ConfigRead& stream)
{
    Settings read;
    switch (readSettingsBlock(echoDescriptor.settings, stream, &read)) {
    case BlockRead::Read:
        break;
    case BlockRead::Refused:
        return false;
    case BlockRead::Short:
        // The earlier block had no tail switch and always made the tail.
        if (readSettingsBlock(earlierEchoRecord, stream, &read) != BlockRead::Read)
            return false;
        read.makeTail = 1;
        break;
    }
    // If held returns false, the read settings are dropped and the effect keeps its own.
    if (!held(read))
        return false;
    setSettings(read);
    return true;
}
