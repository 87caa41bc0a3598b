#include "effects/echo.h"

#include "effects/builtin_effects.h"
#include "effects/delay_lines.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The record as stored after the version word: three doubles, an int32 and
// two bytes, packed (30 bytes); the earlier layout lacks the version word
// and the last byte (29 bytes).
constexpr int currentRecordSize = 8 * 3 + 4 + 1 + 1;
constexpr int firstRecordSize = currentRecordSize - 1;

EchoEffect::EchoEffect()
    : ChannelEffect(BuiltinEffect::echo.name, BuiltinEffect::echo.flags)
{
}

void EchoEffect::setSettings(const Settings& settings)
{
    std::lock_guard hold(settingsLock_);
    settings_ = settings;
}

bool EchoEffect::held(Settings& settings)
{
    if (!std::isfinite(settings.delay) || !std::isfinite(settings.volume) || !std::isfinite(settings.feedback))
        return false;
    settings.delay = std::clamp(settings.delay, shortestDelay, longestDelay);
    settings.volume = std::clamp(settings.volume, quietestGain, 1.0);
    settings.feedback = std::clamp(settings.feedback, 0.0, 1.0);
    settings.echoes = std::clamp(settings.echoes, 1, mostEchoes);
    settings.stereo = settings.stereo != 0;
    settings.makeTail = settings.makeTail != 0;
    return true;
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
    for (int i = 0; i < echoes; ++i)
        gains[i] = static_cast<float>(d *= settings.volume);
    // The i-th repeat is i delays behind the current position.
    int32_t lags[mostEchoes];
    for (int i = 0; i < echoes; ++i)
        lags[i] = (i + 1) * delay;
    auto at = [length](int32_t p, int32_t lag) {
        int32_t index = p - lag;
        return index < 0 ? index + length : index;
    };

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
            const float mono = (frame[0] + frame[1]) * 0.5f;
            float l = frame[0];
            float r = frame[1];
            for (int i = 0; i < echoes; i += 2)
                l += left[at(p, lags[i])] * gains[i];
            for (int i = 1; i < echoes; i += 2)
                r += right[at(p, lags[i])] * gains[i];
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
                line[q] = line[at(q, lags[last])] * feedback + input;
                samples[static_cast<int64_t>(f) * channels] = value;
                if (++q == length)
                    q = 0;
            }
        }
        p = static_cast<int32_t>((pos_ + static_cast<int64_t>(count)) % length);
    }
    pos_ = p;
}

bool EchoEffect::WriteConfig(Obase::ConfigWrite& stream)
{
    const Settings s = settings();
    const int32_t version = blockVersion;
    if (!stream.writeData(&version, 4) || !stream.writeData(&s.delay, 8) || !stream.writeData(&s.volume, 8)
        || !stream.writeData(&s.feedback, 8) || !stream.writeData(&s.echoes, 4) || !stream.writeData(&s.stereo, 1)
        || !stream.writeData(&s.makeTail, 1))
        throw Obase::ConfigException();
    return true;
}

bool EchoEffect::ReadConfig(Obase::ConfigRead& stream)
{
    // The whole block first: the current layout, else the earlier one,
    // which had no tail switch and always made the tail.
    unsigned char block[4 + currentRecordSize];
    int32_t version = 0;
    const unsigned char* record = block + 4;
    if (stream.readData(block, sizeof block)) {
        std::memcpy(&version, block, 4);
        if (version > blockVersion)
            return false;
    } else if (stream.readData(block, firstRecordSize)) {
        record = block;
        block[firstRecordSize] = 1;
    } else {
        return false;
    }
    Settings read;
    std::memcpy(&read.delay, record, 8);
    std::memcpy(&read.volume, record + 8, 8);
    std::memcpy(&read.feedback, record + 16, 8);
    std::memcpy(&read.echoes, record + 24, 4);
    read.stereo = record[28];
    read.makeTail = record[29];
    if (!held(read))
        return false;
    setSettings(read);
    return true;
}
