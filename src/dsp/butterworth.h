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
template <int Order>
void runSection(const Section<Order>& section, SectionState<Order>& state, double* samples, int32_t count)
{
    const auto& b = section.b;
    const auto& a = section.a;
    auto x = state.x;
    auto y = state.y;
    for (int32_t i = 0; i < count; ++i) {
        const double input = samples[i];
        double out = b[0] * input;
        for (int j = 0; j < Order; ++j)
            out += b[j + 1] * x[j] - a[j + 1] * y[j];
        out = out > outputLimit ? outputLimit : (out < -outputLimit ? -outputLimit : out);
        for (int j = Order - 1; j > 0; --j) {
            x[j] = x[j - 1];
            y[j] = y[j - 1];
        }
        x[0] = input;
        y[0] = out;
        samples[i] = out;
    }
    state.x = x;
    state.y = y;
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

private:
    std::vector<Section<Order>> sections_;
    std::array<std::vector<SectionState<Order>>, 2> states_;
};

} // namespace Butterworth
