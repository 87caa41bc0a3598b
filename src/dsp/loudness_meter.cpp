#include "dsp/loudness_meter.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

constexpr int32_t highestRate = 768000;

// The loudness range of the short-term loudness taken ten times a second:
// blocks above -70 LUFS and above 20 LU under their mean power, from the
// 10th to the 95th percentile. (libebur128 takes its short-term blocks only
// once a second, which misses swells shorter than a few seconds.)
double loudnessRange(std::vector<double> shortTerm)
{
    std::erase_if(shortTerm, [](double loudness) { return !(loudness > -70); });
    if (shortTerm.empty())
        return 0;
    double power = 0;
    for (double loudness : shortTerm)
        power += std::pow(10.0, loudness / 10);
    const double relativeGate = 10 * std::log10(power / static_cast<double>(shortTerm.size())) - 20;
    std::erase_if(shortTerm, [&](double loudness) { return !(loudness > relativeGate); });
    if (shortTerm.empty())
        return 0;
    std::sort(shortTerm.begin(), shortTerm.end());
    auto percentile = [&](double fraction) {
        return shortTerm[static_cast<size_t>(std::lround(static_cast<double>(shortTerm.size() - 1) * fraction))];
    };
    return percentile(0.95) - percentile(0.10);
}

double decibels(double amplitude)
{
    return amplitude > 0 ? 20 * std::log10(amplitude) : -std::numeric_limits<double>::infinity();
}

} // namespace

struct LoudnessMeter::State {
    ebur128_state* meter = nullptr;
    int channels = 0;
    int64_t stepFrames = 0; // 100 ms: how often the windows' loudness is read
    int64_t untilStep = 0;
    int64_t steps = 0;
    std::vector<double> shortTerm; // each step's, once its 3 s window is full
    double momentaryMax = -std::numeric_limits<double>::infinity();
    double shortTermMax = -std::numeric_limits<double>::infinity();

    ~State()
    {
        if (meter)
            ebur128_destroy(&meter);
    }

    // Windows are read once they are full (400 ms and 3 s); a sound shorter
    // than a window has it read once, at its end.
    void readWindows(bool atEnd)
    {
        double loudness = 0;
        if ((steps >= 4 || (atEnd && steps < 4)) && ebur128_loudness_momentary(meter, &loudness) == EBUR128_SUCCESS)
            momentaryMax = std::max(momentaryMax, loudness);
        if ((steps >= 30 || (atEnd && steps < 30)) && ebur128_loudness_shortterm(meter, &loudness) == EBUR128_SUCCESS) {
            shortTermMax = std::max(shortTermMax, loudness);
            if (!atEnd)
                shortTerm.push_back(loudness);
        }
    }
};

LoudnessMeter::LoudnessMeter(int channels, int32_t rate)
    : state_(std::make_unique<State>())
{
    if (channels < 1 || channels > 2 || rate < 1 || rate > highestRate)
        throw std::invalid_argument("loudness is measured for 1 or 2 channels at rates up to 768 kHz");
    state_->meter = ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(rate),
        EBUR128_MODE_I | EBUR128_MODE_S | EBUR128_MODE_TRUE_PEAK);
    if (!state_->meter)
        throw std::bad_alloc();
    state_->channels = channels;
    state_->stepFrames = std::max<int64_t>(1, rate / 10);
    state_->untilStep = state_->stepFrames;
}

LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::add(const float* frames, int64_t count)
{
    State& state = *state_;
    while (count > 0) {
        int64_t part = std::min(count, state.untilStep);
        if (ebur128_add_frames_float(state.meter, frames, static_cast<size_t>(part)) != EBUR128_SUCCESS)
            throw std::bad_alloc();
        frames += part * state.channels;
        count -= part;
        state.untilStep -= part;
        if (state.untilStep == 0) {
            ++state.steps;
            state.readWindows(false);
            state.untilStep = state.stepFrames;
        }
    }
}

LoudnessFigures LoudnessMeter::figures()
{
    State& state = *state_;
    if (state.steps < 30)
        state.readWindows(true);
    LoudnessFigures figures;
    if (ebur128_loudness_global(state.meter, &figures.integrated) != EBUR128_SUCCESS)
        figures.integrated = -std::numeric_limits<double>::infinity();
    figures.range = loudnessRange(state.shortTerm);
    double peak = 0;
    for (int c = 0; c < state.channels; ++c) {
        double channelPeak = 0;
        if (ebur128_true_peak(state.meter, static_cast<unsigned>(c), &channelPeak) == EBUR128_SUCCESS)
            peak = std::max(peak, channelPeak);
    }
    figures.truePeak = decibels(peak);
    figures.momentaryMax = state.momentaryMax;
    figures.shortTermMax = state.shortTermMax;
    return figures;
}
