#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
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

// An output cut at the limit.
inline double limited(double value)
{
    return value > outputLimit ? outputLimit : (value < -outputLimit ? -outputLimit : value);
}

// Two channels side by side in one register; each lane does exactly the
// arithmetic of its channel alone.
using ChannelPair = double __attribute__((vector_size(16)));

inline ChannelPair limited(ChannelPair value)
{
    return ChannelPair { limited(value[0]), limited(value[1]) };
}

// Marks, beside the chain of outputs, whether one passed the limit.
using PairMask = long long __attribute__((vector_size(16)));
inline void markOutside(bool& outside, double value)
{
    outside |= (value > outputLimit) | (value < -outputLimit);
}
inline void markOutside(PairMask& outside, ChannelPair value)
{
    outside |= (value > outputLimit) | (value < -outputLimit);
}
inline bool anyOutside(bool outside)
{
    return outside;
}
inline bool anyOutside(PairMask outside)
{
    return (outside[0] | outside[1]) != 0;
}

// One section over `count` samples in direct form I, the state in locals
// so that it stays in registers. Each output waits on the one before it;
// the term of that output is added last, so that the rest of a sample is
// summed while it is computed. `Held` cuts each output at the limit, which
// lengthens that chain; without it, the answer is whether an output passed
// the limit.
template <bool Held, int Order, typename Lane, std::size_t N, typename Load, typename Store>
inline bool recurse(
    const Section<Order>& s, std::array<Lane, N>& xs, std::array<Lane, N>& ys, int32_t count, Load load, Store store)
{
    static_assert(N == Order);
    std::array<Lane, N> x = xs, y = ys;
    // Coefficients in locals of the lane's type: spread over both lanes once,
    // and not read again after each store.
    std::array<Lane, N + 1> b, a;
#pragma GCC unroll 5
    for (std::size_t j = 0; j <= N; ++j) {
        b[j] = Lane {} + s.b[j];
        a[j] = Lane {} + s.a[j];
    }
    std::conditional_t<std::is_same_v<Lane, double>, bool, PairMask> outside {};
    for (int32_t i = 0; i < count; ++i) {
        const Lane x0 = load(i);
        Lane sum = b[0] * x0;
#pragma GCC unroll 4
        for (int j = 0; j < Order; ++j)
            sum += b[j + 1] * x[j];
#pragma GCC unroll 4
        for (int j = Order - 1; j > 0; --j)
            sum -= a[j + 1] * y[j];
        Lane y0 = sum - a[1] * y[0];
        if constexpr (Held)
            y0 = limited(y0);
        else
            markOutside(outside, y0);
#pragma GCC unroll 4
        for (int j = Order - 1; j > 0; --j) {
            x[j] = x[j - 1];
            y[j] = y[j - 1];
        }
        x[0] = x0;
        y[0] = y0;
        store(i, y0);
    }
    xs = x;
    ys = y;
    return anyOutside(outside);
}

// Runs are made without the cut and made again with it only when an output
// passed the limit: for every design that is stable on its input the cut
// never acts, and the result is always that of the cut recursion.
constexpr int32_t sectionChunk = 256;

// Runs a block of samples through one section in place.
template <int Order>
void runSection(const Section<Order>& s, SectionState<Order>& state, double* samples, int32_t count)
{
    double input[sectionChunk];
    for (int32_t done = 0; done < count; done += sectionChunk) {
        const int32_t n = count - done < sectionChunk ? count - done : sectionChunk;
        double* at = samples + done;
        std::copy(at, at + n, input);
        const SectionState<Order> before = state;
        auto load = [&](int32_t i) { return input[i]; };
        auto store = [&](int32_t i, double y) { at[i] = y; };
        if (recurse<false>(s, state.x, state.y, n, load, store)) {
            state = before;
            recurse<true>(s, state.x, state.y, n, load, store);
        }
    }
}

// Runs two channels' blocks through the same section at once, each channel
// exactly as runSection would.
template <int Order>
void runSectionPair(const Section<Order>& s, SectionState<Order>& leftState, SectionState<Order>& rightState,
    double* left, double* right, int32_t count)
{
    double leftInput[sectionChunk], rightInput[sectionChunk];
    std::array<ChannelPair, Order> x, y;
    for (int j = 0; j < Order; ++j) {
        x[j] = ChannelPair { leftState.x[j], rightState.x[j] };
        y[j] = ChannelPair { leftState.y[j], rightState.y[j] };
    }
    for (int32_t done = 0; done < count; done += sectionChunk) {
        const int32_t n = count - done < sectionChunk ? count - done : sectionChunk;
        double* leftAt = left + done;
        double* rightAt = right + done;
        std::copy(leftAt, leftAt + n, leftInput);
        std::copy(rightAt, rightAt + n, rightInput);
        const auto xBefore = x, yBefore = y;
        auto load = [&](int32_t i) { return ChannelPair { leftInput[i], rightInput[i] }; };
        auto store = [&](int32_t i, ChannelPair v) {
            leftAt[i] = v[0];
            rightAt[i] = v[1];
        };
        if (recurse<false>(s, x, y, n, load, store)) {
            x = xBefore;
            y = yBefore;
            recurse<true>(s, x, y, n, load, store);
        }
    }
    for (int j = 0; j < Order; ++j) {
        leftState.x[j] = x[j][0];
        rightState.x[j] = x[j][1];
        leftState.y[j] = y[j][0];
        rightState.y[j] = y[j][1];
    }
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
    // Both channels at once, each as run() would.
    void runBoth(double* left, double* right, int32_t count)
    {
        for (std::size_t k = 0; k < sections_.size(); ++k)
            runSectionPair(sections_[k], states_[0][k], states_[1][k], left, right, count);
    }

private:
    std::vector<Section<Order>> sections_;
    std::array<std::vector<SectionState<Order>>, 2> states_;
};

} // namespace Butterworth
