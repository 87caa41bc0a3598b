/*
 * Picks the set of decibel ticks that fits a meter bar and places each tick at its linear
 * amplitude along the usable width.
 */
#include "visuals/decibel_scale.h"

#include <cmath>
#include <span>

namespace {

constexpr int narrow[] = { -1, -3, -6, -12 };
constexpr int middle[] = { -1, -2, -3, -6, -9, -12, -18 };
constexpr int wide[] = { -1, -2, -3, -4, -5, -6, -7, -8, -9, -12, -15, -18, -24 };

} // namespace

std::vector<DecibelTick> decibelTicks(int left, int width, int height, int placement)
{
    const int usable = width - 20;
    if (usable < 72 || height < (placement == 0 ? 14 : 7))
        return {};
    // Example: width 200 gives usable 180, so the middle set is used; -6 dB is 10^(-0.3) ≈ 0.501,
    // lround(180 × 0.501) = 90, so x = left + 100.
    std::span<const int> values = usable < 168 ? std::span<const int>(narrow)
        : usable < 312                         ? std::span<const int>(middle)
                                               : std::span<const int>(wide);
    std::vector<DecibelTick> ticks;
    ticks.reserve(values.size());
    for (int db : values)
        ticks.push_back({ db, left + 10 + static_cast<int>(std::lround(usable * std::pow(10.0, db / 20.0))) });
    return ticks;
}
