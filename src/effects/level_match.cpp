/*
 * MatchEffect scans the selection's RMS per channel. It then sets one gain, target divided by the
 * level of the chosen channels, and applies it through inner_. MaxMatchEffect scans peaks and RMS
 * together and gives each channel its own gain. Both scan passes run to the end of the source and
 * end with reset. In each scan, the given progress object is released on every return path by the
 * unique_ptr's deleter.
 */
#include "effects/level_match.h"

#include "effects/level_scanners.h"
#include "effects/settings_block.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Below this a level is taken as silence and never divides.
constexpr double silence = 1e-7;

struct ReleaseProgress {
    void operator()(Ofx::Progress* progress) const { progress->release(); }
};

using MatchSettings = MatchEffect::Settings;

constexpr SettingsField matchFields[] = {
    numberField<&MatchSettings::target>(
        "target", MatchEffect::quietestTarget, MatchEffect::loudestTarget, "0.12589254117941673", "gain"),
};

} // namespace

constexpr EffectDescriptor matchDescriptor { "Уровень", Ofx::HasSettings | Ofx::NeedsScan, 1310, matchFields,
    []() -> Ofx::Effect* { return new MatchEffect; } };
constexpr EffectDescriptor maxMatchDescriptor { "Максимальный уровень", Ofx::NeedsScan | Ofx::StereoOnly, 1340, {},
    []() -> Ofx::Effect* { return new MaxMatchEffect; } };

MatchEffect::MatchEffect()
    : EditorEffect(matchDescriptor)
{
}

bool MatchEffect::link(Ofx::Transform* from)
{
    if (!EditorEffect::link(from) || !inner_.link(from))
        return false;
    mask = inner_.channelMask();
    return true;
}

bool MatchEffect::scan(Ofx::Progress& given)
{
    std::unique_ptr<Ofx::Progress, ReleaseProgress> progress(&given);
    if (!source)
        return false;
    TransformScanAverage average;
    if (!average.link(source))
        return false;
    progress->setup("Average Scan", source->startTime(), source->endTime());
    bool scanned = scanToEnd(average, progress.get());
    if (scanned) {
        rms_[0] = average.leftRms();
        rms_[1] = average.rightRms();
    }
    reset();
    // The stored target is applied again, so the gain follows the RMS just measured.
    setTarget(target());
    return scanned;
}

void MatchEffect::setTarget(double target)
{
    target_.store(target, std::memory_order_relaxed);
    // Mask 1 takes the left level and mask 2 the right. Any other mask takes the louder of the
    // two, so the louder channel lands on the target.
    const double level = mask == 2 ? rms_[1] : mask == 1 ? rms_[0] : std::max(rms_[0], rms_[1]);
    // Example: target 0.1259 and level 0.05 give a gain of about 2.52. A level below silence
    // leaves the gain at 1.
    const double gain = level < silence ? 1.0 : target / level;
    gain_.store(gain, std::memory_order_relaxed);
    inner_.setGains(static_cast<float>(gain), static_cast<float>(gain));
}

bool MatchEffect::WriteConfig(Obase::ConfigWrite& stream)
{
    writeSettings(matchDescriptor, settings(), stream);
    return true;
}

bool MatchEffect::ReadConfig(Obase::ConfigRead& stream)
{
    // A stored block is outside input: a value that is no number is refused,
    // one the page could not have set is brought into the page's range.
    Settings read;
    if (!readHeldSettings(matchDescriptor, stream, read, ShortBlock::Raised))
        return false;
    setSettings(read);
    return true;
}

MaxMatchEffect::MaxMatchEffect()
    : EditorEffect(maxMatchDescriptor)
{
}

bool MaxMatchEffect::link(Ofx::Transform* from)
{
    if (!EditorEffect::link(from) || !inner_.link(from))
        return false;
    mask = -1;
    inner_.mask = -1;
    return true;
}

void MaxMatchEffect::gainsFor(
    double peakLeft, double peakRight, double rmsLeft, double rmsRight, double& left, double& right)
{
    left = right = 1.0;
    if (peakLeft < silence || peakRight < silence || rmsLeft < silence || rmsRight < silence)
        return;
    const double crestLeft = peakLeft / rmsLeft;
    const double crestRight = peakRight / rmsRight;
    // The channel with the higher peak-to-RMS ratio is scaled to peak at 1, and the other gets the
    // same RMS. Example: left peak 0.5 and RMS 0.1, right peak 0.4 and RMS 0.2 give left 2 and
    // right 1, so both RMS values become 0.2.
    if (crestLeft > crestRight) {
        left = 1 / peakLeft;
        right = rmsLeft * left / rmsRight;
    } else {
        right = 1 / peakRight;
        left = rmsRight * right / rmsLeft;
    }
}

bool MaxMatchEffect::scan(Ofx::Progress& given)
{
    std::unique_ptr<Ofx::Progress, ReleaseProgress> progress(&given);
    if (!source)
        return false;
    TransformScanAverage average;
    TransformScanLevels levels;
    if (!average.link(source) || !levels.link(&average))
        return false;
    progress->setup("Average Scan", source->startTime(), source->endTime());
    bool scanned = scanToEnd(levels, progress.get());
    // A scan that fails or is cancelled leaves both gains at 1.
    double left = 1.0, right = 1.0;
    if (scanned)
        gainsFor(levels.left().peak, levels.right().peak, average.leftRms(), average.rightRms(), left, right);
    gains_[0] = static_cast<float>(left);
    gains_[1] = static_cast<float>(right);
    inner_.setGains(gains_[0], gains_[1]);
    reset();
    return scanned;
}
