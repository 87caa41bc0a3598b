#include "effects/declick.h"

#include "effects/settings_block.h"


#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr int32_t sourceBlock = 8192;
// Where a sample is judged, and the stretch of differences around it.
constexpr int judged = 1024;
constexpr int localFirst = 1016;
constexpr int localLast = 1030;
constexpr int localCount = localLast - localFirst + 1;
// The running roughness: the differences ending at 769 to 1279.
constexpr int roughFirst = 769;
constexpr int roughLast = 1279;
constexpr double outsideCount = 495;
// The high-frequency energy: a 32-sample transform every 8 frames whose
// window ends at 1279; its entry 30 back covers the judged sample.
constexpr int transformEvery = 8;
constexpr int transformFirst = 1248;
constexpr int energyLag = 30;
constexpr int lowestBin = 4;
constexpr int highestBin = 15;
// Frames stored before the judgement starts: the oldest energy entry then
// covers frames from the first on (its window began 63 transforms ago at
// 1248, now at 744). After the last real frame it goes on while the newest
// difference it sums (at 1279) is still the source's.
constexpr int64_t firstJudged = 2047 - 744;
constexpr int64_t lastJudgedAfterEnd = 2047 - 1279 - 1;
// Candidates for a repair reach this far back.
constexpr int searchSpan = 408;

} // namespace

namespace {

using Settings = DeclickEffect::Settings;

constexpr SettingsField declickFields[] = {
    numberField<&Settings::sensitivity>(
        "sensitivity", DeclickEffect::leastSensitivity, DeclickEffect::mostSensitivity, "10"),
};

} // namespace

constexpr EffectDescriptor declickDescriptor { "Фильтр Щелчков", Ofx::HasSettings, 1210, declickFields,
    []() -> Ofx::Effect* { return new DeclickEffect; } };

DeclickEffect::DeclickEffect()
    : ChannelEffect(declickDescriptor)
{
    fourier_.setSize(5);
    fourier_.setWindow(FourierWindow::Hann);
}

bool DeclickEffect::link(Ofx::Transform* from)
{
    if (!ChannelEffect::link(from))
        return false;
    std::lock_guard hold(lock_);
    // Room for a source upstream that reads two channels before it gives one.
    block_.assign(static_cast<size_t>(sourceBlock) * 2, 0.0f);
    clear();
    return true;
}

void DeclickEffect::clear()
{
    for (Channel& channel : channels_)
        channel = Channel {};
    taken_ = read_ = output_ = 0;
    ended_ = false;
    clicks_.store(0, std::memory_order_relaxed);
}

void DeclickEffect::reset()
{
    ChannelEffect::reset();
    std::lock_guard hold(lock_);
    clear();
}

double DeclickEffect::roughnessOf(const float* r)
{
    double sum = 0;
    for (int i = roughFirst; i <= roughLast; ++i)
        sum += std::fabs(r[i] - r[i - 1]);
    return sum;
}

void DeclickEffect::take(Channel& channel, float sample, bool detect, bool judging, double sensitivity)
{
    if (!detect) {
        channel.set(0, sample);
        channel.head = (channel.head + 1) & (window - 1);
        return;
    }
    const float* r = channel.samples();
    channel.roughness -= std::fabs(r[roughFirst - 1] - r[roughFirst]);
    channel.set(0, sample);
    channel.head = (channel.head + 1) & (window - 1);
    r = channel.samples();
    channel.roughness += std::fabs(r[roughLast] - r[roughLast - 1]);

    if (taken_ % transformEvery == 0) {
        const float* magnitudes = fourier_.magnitudes(r + transformFirst, 1, 0);
        double energy = 0;
        for (int bin = lowestBin; bin <= highestBin; ++bin)
            energy += magnitudes[bin];
        channel.highTotal += energy - channel.highs[channel.highAt];
        channel.highs[channel.highAt] = energy;
        channel.highAt = (channel.highAt + 1) & (energies - 1);
    }

    double local = 0;
    for (int i = localFirst; i <= localLast; ++i)
        local += std::fabs(r[i] - r[i - 1]);
    const double rough = local / localCount;
    const double around = (channel.roughness - local) / outsideCount;
    const double high = channel.highs[(channel.highAt - 1 - energyLag) & (energies - 1)];
    const bool click = judging && high * rough > channel.highTotal / energies * around * sensitivity;
    if (click) {
        if (channel.inClick) {
            ++channel.clickLength;
        } else {
            channel.inClick = true;
            channel.clickLength = 0;
            clicks_.fetch_add(1, std::memory_order_relaxed);
        }
    } else if (channel.inClick) {
        channel.inClick = false;
        repair(channel, channel.clickLength);
        channel.roughness = roughnessOf(channel.samples());
    }
}

// The click's samples now lie just before the judged one. A stretch of c
// samples around them, with guards on both sides, is compared with every
// earlier stretch that ends before the click; the closest one, over the
// guards only, is faded in over the click.
void DeclickEffect::repair(Channel& channel, int length)
{
    const int spread = length + 24;
    if (spread > 128)
        return;
    const int c = spread > 64 ? 256 : 128;
    const int guard = (c - spread) / 2;
    const int clickStart = judged - length - 1;
    const int referenceStart = clickStart - 12 - guard;
    const int base = referenceStart - guard - spread;
    const float* r = channel.samples();
    const float* reference = r + referenceStart;
    double bestDistance = 3.0 * c;
    int best = -1;
    for (int back = 0; back <= searchSpan; ++back) {
        const float* candidate = r + base - back;
        double distance = 0;
        for (int j = 0; j < guard; ++j)
            distance += std::fabs(candidate[j] - reference[j]);
        for (int j = guard + spread; j < c; ++j)
            distance += std::fabs(candidate[j] - reference[j]);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = base - back;
        }
    }
    if (best < 0)
        return;
    std::array<float, 256> segment;
    std::copy_n(r + best, c, segment.begin());
    const int rise = c / 2 - length / 2 - 12;
    for (int j = 0; j < c; ++j) {
        double weight = 1.0;
        if (j < rise)
            weight = 0.5 - 0.5 * std::cos(std::numbers::pi * j / rise);
        else if (j >= c - rise)
            weight = 0.5 - 0.5 * std::cos(std::numbers::pi * (c - 1 - j) / rise);
        const int at = referenceStart + j;
        channel.set(at, static_cast<float>((1.0 - weight) * r[at] + weight * segment[j]));
    }
}

int32_t DeclickEffect::read(float* buffer, int32_t count)
{
    if (!source || block_.empty())
        return 0;
    std::lock_guard hold(lock_);
    const int channels = channelCount;
    const bool left = processLeft_;
    const bool right = processRight_ && channels > 1;
    const double sensitivity = this->sensitivity();
    int32_t done = 0;
    while (done < count) {
        int32_t frames = 0;
        if (!ended_) {
            frames = source->read(block_.data(), std::min(count - done, sourceBlock));
            if (frames < 0)
                return done > 0 ? done : frames;
            if (frames == 0)
                ended_ = true;
            read_ += frames;
        }
        if (ended_) {
            // Silence pushes the last frames read through the delay.
            frames = static_cast<int32_t>(std::min<int64_t>(count - done, read_ - output_));
            if (frames <= 0)
                break;
            std::fill(block_.begin(), block_.begin() + static_cast<int64_t>(frames) * channels, 0.0f);
        }
        for (int32_t f = 0; f < frames; ++f) {
            const float* in = block_.data() + static_cast<int64_t>(f) * channels;
            // Judged only where every sample the judgement uses is the
            // source's: the silence before its start and after its end would
            // make its first and last sounds stand out as clicks.
            const bool judging = taken_ >= firstJudged && taken_ <= read_ + lastJudgedAfterEnd;
            take(channels_[0], in[0], left, judging, sensitivity);
            if (channels > 1)
                take(channels_[1], in[1], right, judging, sensitivity);
            ++taken_;
            if (taken_ > delay && output_ < read_) {
                float* out = buffer + static_cast<int64_t>(done) * channels;
                out[0] = channels_[0].samples()[0];
                if (channels > 1)
                    out[1] = channels_[1].samples()[0];
                ++done;
                ++output_;
            }
        }
    }
    return done;
}

bool DeclickEffect::WriteConfig(Obase::ConfigWrite& stream)
{
    writeSettings(declickDescriptor, settings(), stream);
    return true;
}

bool DeclickEffect::ReadConfig(Obase::ConfigRead& stream)
{
    // A stored block is outside input: a value that is no number is refused,
    // one the page could not have set is brought into the page's range.
    Settings read;
    if (!readHeldSettings(declickDescriptor, stream, read, ShortBlock::Raised))
        return false;
    setSettings(read);
    return true;
}
