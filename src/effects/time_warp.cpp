#include "effects/time_warp.h"

#include "effects/builtin_effects.h"
#include "effects/time_transforms.h"
#include "pipeline/rate_conversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Stored: int32, three doubles, two int32 and two bytes, packed (38 bytes);
// earlier blocks lack the last byte and always meant a speed.
constexpr int recordSize = 4 + 8 * 3 + 4 + 4 + 1 + 1;
constexpr int firstRecordSize = recordSize - 1;

TimeWarpEffect::TimeWarpEffect()
    : InnerTransformEffect(BuiltinEffect::timeWarp.name, BuiltinEffect::timeWarp.flags)
{
}

TimeWarpEffect::Settings TimeWarpEffect::settings() const
{
    std::lock_guard hold(settingsLock_);
    return settings_;
}

void TimeWarpEffect::setSettings(const Settings& settings)
{
    {
        std::lock_guard hold(settingsLock_);
        settings_ = settings;
    }
    rebuild();
}

bool TimeWarpEffect::held(Settings& s)
{
    if (!std::isfinite(s.value) || !std::isfinite(s.windowSize) || !std::isfinite(s.searchRange))
        return false;
    s.algorithm = std::clamp<int32_t>(s.algorithm, Rate, Vocoder);
    s.bySpeed = s.bySpeed != 0;
    s.value = s.bySpeed ? std::clamp(s.value, slowest, fastest) : std::clamp(s.value, shortestLength, longestLength);
    s.windowSize = std::clamp(s.windowSize, smallestWindow, largestWindow);
    s.searchRange = std::clamp(s.searchRange, smallestSearch, largestSearch);
    s.fftBits = std::clamp(s.fftBits, fewestBits, mostBits);
    s.overlapPercent = std::clamp(s.overlapPercent, leastOverlap, mostOverlap);
    s.synthesis = s.synthesis != 0;
    return true;
}

double TimeWarpEffect::selectionLength()
{
    return source ? std::max(0.0, source->endTime() - source->startTime()) : 0.0;
}

double TimeWarpEffect::speedOf(const Settings& s, double selectionLength)
{
    if (s.bySpeed)
        return std::clamp(s.value, slowest, fastest);
    if (!(selectionLength > 0) || !(s.value > 0))
        return 1.0;
    // A target shorter than a quarter of the selection plays four times as
    // fast; one longer than four times it plays at a quarter of the speed.
    if (s.value < selectionLength * slowest)
        return fastest;
    if (s.value > selectionLength * fastest)
        return slowest;
    return selectionLength / s.value;
}

std::unique_ptr<Ofx::Transform> TimeWarpEffect::makeInner()
{
    const Settings s = settings();
    const double speed = speedOf(s, selectionLength());
    switch (s.algorithm) {
    case Similarity:
        return std::make_unique<TransformSimilarity>(speed, s.searchRange, s.windowSize, sampleRate);
    case Vocoder:
        return std::make_unique<TransformVocoder>(speed, s.fftBits, s.overlapPercent, s.synthesis ? 1.0 : 0.0);
    default:
        return std::make_unique<TransformResamplePrecision>(sampleRate, speed);
    }
}

bool TimeWarpEffect::WriteConfig(Obase::ConfigWrite& stream)
{
    const Settings s = settings();
    if (!stream.writeData(&s.algorithm, 4) || !stream.writeData(&s.value, 8) || !stream.writeData(&s.windowSize, 8)
        || !stream.writeData(&s.searchRange, 8) || !stream.writeData(&s.fftBits, 4)
        || !stream.writeData(&s.overlapPercent, 4) || !stream.writeData(&s.synthesis, 1)
        || !stream.writeData(&s.bySpeed, 1))
        throw Obase::ConfigException();
    return true;
}

bool TimeWarpEffect::ReadConfig(Obase::ConfigRead& stream)
{
    unsigned char block[recordSize];
    if (!stream.readData(block, firstRecordSize))
        return false;
    if (!stream.readData(block + firstRecordSize, 1))
        block[firstRecordSize] = 1;
    Settings read;
    std::memcpy(&read.algorithm, block, 4);
    std::memcpy(&read.value, block + 4, 8);
    std::memcpy(&read.windowSize, block + 12, 8);
    std::memcpy(&read.searchRange, block + 20, 8);
    std::memcpy(&read.fftBits, block + 28, 4);
    std::memcpy(&read.overlapPercent, block + 32, 4);
    read.synthesis = block[36];
    read.bySpeed = block[37];
    if (!read.bySpeed) {
        // A target length is only good for a selection it is 0.25 to 4
        // times as long as.
        const double length = selectionLength();
        if (!(read.value > 0) || (length > 0 && (read.value < length * slowest || read.value > length * fastest)))
            return false;
    }
    if (!held(read))
        return false;
    setSettings(read);
    return true;
}
