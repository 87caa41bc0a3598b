/*
 * Normalizes peaks: scan reads the whole selection once to find each channel's peak, when it is
 * first reached, and its mean, and stores them under scanLock_. gain divides the target by the
 * peak of the selected channels, and updateGain hands that one gain for both channels to the inner
 * TransformVolume, which does the reading. Setting the target or finishing a scan updates the gain
 * at once, so a new target needs no rescan.
 */
#include "effects/maximize.h"

#include "effects/settings_block.h"


#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using Settings = MaximizeEffect::Settings;

constexpr SettingsField maximizeFields[] = {
    numberField<&Settings::target>("target", MaximizeEffect::quietestTarget, 1, "1", "gain"),
};

} // namespace

constexpr EffectDescriptor maximizeDescriptor { "Нормализация", Ofx::HasSettings | Ofx::NeedsScan, 1130,
    maximizeFields, []() -> Ofx::Effect* { return new MaximizeEffect; } };

MaximizeEffect::MaximizeEffect()
    : EditorEffect(maximizeDescriptor)
{
}

bool MaximizeEffect::link(Ofx::Transform* from)
{
    // The inner volume transform reads the same source, and its channel mask becomes this
    // effect's.
    if (!EditorEffect::link(from) || !inner_.link(from))
        return false;
    mask = inner_.channelMask();
    updateGain();
    return true;
}

double MaximizeEffect::gain() const
{
    std::lock_guard hold(scanLock_);
    const double left = scanned_[0].peak;
    const double right = channelCount > 1 ? scanned_[1].peak : 0.0;
    // Mask 1 or mono uses the left peak, mask 2 the right, any other the larger of both.
    const double peak = mask == 1 || channelCount < 2 ? left : mask == 2 ? right : std::max(left, right);
    // A target of 1.0 over a peak of 0.25 gives a gain of 4; a peak under 1e-7 keeps gain 1 so
    // near-silence is not blown up.
    return peak < silentPeak ? 1.0 : target() / peak;
}

void MaximizeEffect::updateGain()
{
    const auto g = static_cast<float>(gain());
    inner_.setGains(g, g);
}

void MaximizeEffect::setTarget(double target)
{
    target_.store(target, std::memory_order_relaxed);
    updateGain();
}

bool MaximizeEffect::scan(Ofx::Progress& progress)
{
    struct Release {
        void operator()(Ofx::Progress* p) const { p->release(); }
    };
    std::unique_ptr<Ofx::Progress, Release> owned(&progress);
    if (!source)
        return false;
    const int channels = std::clamp(channelCount, 1, 2);
    // A rate of at least 1 keeps peak times finite when the rate is 0.
    const double rate = std::max(sampleRate, 1);
    source->reset();
    progress.setup("Peak scan", source->startTime(), source->endTime());
    progress.begin();
    constexpr int32_t block = 8192;
    std::vector<float> buffer(static_cast<size_t>(block) * channels);
    std::array<ChannelScan, 2> found {};
    std::array<double, 2> sums {};
    int64_t frames = 0;
    bool complete = true;
    for (;;) {
        const int32_t got = source->read(buffer.data(), block);
        if (got <= 0) {
            complete = got == 0;
            break;
        }
        for (int c = 0; c < channels; ++c) {
            // The block's peak first; only a new peak is looked for.
            float peak = 0;
            double sum = 0;
            for (int32_t i = 0; i < got; ++i) {
                const float x = buffer[static_cast<size_t>(i) * channels + c];
                peak = std::max(peak, std::fabs(x));
                sum += x;
            }
            sums[c] += sum;
            // The strict comparison keeps the time of the first frame at the peak; the block holds
            // a sample of this magnitude, so the search below ends within it.
            if (peak > found[c].peak) {
                int32_t i = 0;
                while (std::fabs(buffer[static_cast<size_t>(i) * channels + c]) < peak)
                    ++i;
                found[c].peak = peak;
                // At 44100 Hz, with 88200 frames already read and the peak at i = 10, peakTime is
                // 88210 / 44100 ≈ 2.0002 s.
                found[c].peakTime = static_cast<double>(frames + i) / rate;
            }
        }
        frames += got;
        if (!progress.update(source->position())) {
            complete = false;
            break;
        }
    }
    progress.end();
    source->reset();
    // A cancelled or failed scan leaves the previous figures and gain as they were.
    if (!complete)
        return false;
    for (int c = 0; c < channels; ++c)
        found[c].average = frames > 0 ? sums[c] / static_cast<double>(frames) : 0.0;
    {
        std::lock_guard hold(scanLock_);
        scanned_ = found;
    }
    updateGain();
    return true;
}

bool MaximizeEffect::WriteConfig(Obase::ConfigWrite& stream)
{
    writeSettings(maximizeDescriptor, settings(), stream);
    return true;
}

bool MaximizeEffect::ReadConfig(Obase::ConfigRead& stream)
{
    // A stored block is outside input: a value that is no number is refused,
    // one the page could not have set is brought into the page's range.
    Settings read;
    if (!readHeldSettings(maximizeDescriptor, stream, read, ShortBlock::Raised))
        return false;
    setSettings(read);
    return true;
}
