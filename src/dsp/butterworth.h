#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// Recursive filters designed by the bilinear transform, in double precision.
// Frequencies are normalised to the Nyquist frequency (1 = rate / 2).
namespace Butterworth {

// Every design keeps its frequencies at or below this, so that no pole lands
// on the unit circle.
constexpr double highestFrequency = 0.98;

// A section's coefficients; a[0] is 1 and not used.
template <int Order> struct Section {
    std::array<double, Order + 1> b {};
    std::array<double, Order + 1> a {};
};
using Biquad = Section<2>;
using Quad = Section<4>;

// The low-pass or high-pass of even order `order`: order / 2 second-order
// sections.
std::vector<Biquad> passDesign(int order, double frequency, bool highPass);
// The band-pass or band-stop between f1 < f2 of even prototype order `order`:
// order / 2 fourth-order sections.
std::vector<Quad> bandDesign(int order, double f1, double f2, bool bandPass);
// One peaking section at `centre` of width `width` with `gainDb` at the centre.
Biquad peakingSection(double centre, double width, double gainDb);

// A section's output beyond this is cut, so an unstable design cannot run
// away.
constexpr double outputLimit = 2000.0;

// The state of one section for one channel: the last Order inputs and
// outputs, newest first.
template <int Order> struct SectionState {
    std::array<double, Order> x {};
    std::array<double, Order> y {};
};

// Runs a block of samples through one section in place, in direct form I.
// The state lives in locals through the loop, so that it stays in registers.
// Each output waits on the one before it; the term of that output is added
// last, so that everything else of a sample is summed while it is computed.
inline double limited(double value)
{
    return value > outputLimit ? outputLimit : (value < -outputLimit ? -outputLimit : value);
}

inline void runSection(const Section<2>& s, SectionState<2>& state, double* samples, int32_t count)
{
    const double b0 = s.b[0], b1 = s.b[1], b2 = s.b[2], a1 = s.a[1], a2 = s.a[2];
    double x1 = state.x[0], x2 = state.x[1], y1 = state.y[0], y2 = state.y[1];
    for (int32_t i = 0; i < count; ++i) {
        const double x0 = samples[i];
        const double y0 = limited(b0 * x0 + b1 * x1 + b2 * x2 - a2 * y2 - a1 * y1);
        x2 = x1;
        x1 = x0;
        y2 = y1;
        y1 = y0;
        samples[i] = y0;
    }
    state.x = { x1, x2 };
    state.y = { y1, y2 };
}

inline void runSection(const Section<4>& s, SectionState<4>& state, double* samples, int32_t count)
{
    const double b0 = s.b[0], b1 = s.b[1], b2 = s.b[2], b3 = s.b[3], b4 = s.b[4];
    const double a1 = s.a[1], a2 = s.a[2], a3 = s.a[3], a4 = s.a[4];
    double x1 = state.x[0], x2 = state.x[1], x3 = state.x[2], x4 = state.x[3];
    double y1 = state.y[0], y2 = state.y[1], y3 = state.y[2], y4 = state.y[3];
    for (int32_t i = 0; i < count; ++i) {
        const double x0 = samples[i];
        const double y0
            = limited(b0 * x0 + b1 * x1 + b2 * x2 + b3 * x3 + b4 * x4 - a4 * y4 - a3 * y3 - a2 * y2 - a1 * y1);
        x4 = x3;
        x3 = x2;
        x2 = x1;
        x1 = x0;
        y4 = y3;
        y3 = y2;
        y2 = y1;
        y1 = y0;
        samples[i] = y0;
    }
    state.x = { x1, x2, x3, x4 };
    state.y = { y1, y2, y3, y4 };
}

// Runs two channels' blocks through the same section at once: two
// independent recursions in one loop keep the processor busy where one
// alone would wait. The arithmetic of each channel is that of runSection.
inline void runSectionPair(const Section<2>& s, SectionState<2>& leftState, SectionState<2>& rightState,
    double* left, double* right, int32_t count)
{
    const double b0 = s.b[0], b1 = s.b[1], b2 = s.b[2], a1 = s.a[1], a2 = s.a[2];
    double lx1 = leftState.x[0], lx2 = leftState.x[1], ly1 = leftState.y[0], ly2 = leftState.y[1];
    double rx1 = rightState.x[0], rx2 = rightState.x[1], ry1 = rightState.y[0], ry2 = rightState.y[1];
    for (int32_t i = 0; i < count; ++i) {
        const double lx0 = left[i], rx0 = right[i];
        const double ly0 = limited(b0 * lx0 + b1 * lx1 + b2 * lx2 - a2 * ly2 - a1 * ly1);
        const double ry0 = limited(b0 * rx0 + b1 * rx1 + b2 * rx2 - a2 * ry2 - a1 * ry1);
        lx2 = lx1;
        lx1 = lx0;
        ly2 = ly1;
        ly1 = ly0;
        rx2 = rx1;
        rx1 = rx0;
        ry2 = ry1;
        ry1 = ry0;
        left[i] = ly0;
        right[i] = ry0;
    }
    leftState.x = { lx1, lx2 };
    leftState.y = { ly1, ly2 };
    rightState.x = { rx1, rx2 };
    rightState.y = { ry1, ry2 };
}

// A cascade of sections with the states of two channels. The coefficients
// can be replaced while the states are kept, which a sweep needs to avoid
// clicks.
template <int Order> class Cascade {
public:
    void design(std::vector<Section<Order>> sections)
    {
        sections_ = std::move(sections);
        for (auto& channel : states_)
            channel.resize(sections_.size());
    }
    void clear()
    {
        for (auto& channel : states_)
            channel.assign(sections_.size(), {});
    }
    std::size_t size() const { return sections_.size(); }
    const std::vector<Section<Order>>& sections() const { return sections_; }

    // Runs `count` samples of channel `channel` (0 or 1) in place.
    void run(int channel, double* samples, int32_t count)
    {
        auto& states = states_[channel];
        for (std::size_t k = 0; k < sections_.size(); ++k)
            runSection(sections_[k], states[k], samples, count);
    }
    // Both channels, each as run() would. Second-order sections run the two
    // together; a fourth-order pair holds more state than the registers do,
    // so those run one channel after the other.
    void runBoth(double* left, double* right, int32_t count)
    {
        if constexpr (Order == 2) {
            for (std::size_t k = 0; k < sections_.size(); ++k)
                runSectionPair(sections_[k], states_[0][k], states_[1][k], left, right, count);
        } else {
            run(0, left, count);
            run(1, right, count);
        }
    }

private:
    std::vector<Section<Order>> sections_;
    std::array<std::vector<SectionState<Order>>, 2> states_;
};

} // namespace Butterworth
