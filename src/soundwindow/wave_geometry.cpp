/*
 * Converts between frames and pixel columns, and between amplitudes and pixel rows, of a display
 * box. Amplitude ranges are kept inside [−1, 1] with a minimum width. Snapping a marker takes two
 * calls: snapWindowStart gives the frame window around the marker, the caller reads those frames,
 * and snapMarker picks the quietest frame in them.
 */
#include "soundwindow/wave_geometry.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

// Columns are proportional and rounded: with viewStart 1000, viewLength 2000, left 10 and width
// 400, frame 2000 maps to 10 + 200 = 210. Frames outside the view land one column past either
// edge.
int FrameMapping::frameToColumn(int64_t frame) const
{
    if (!valid())
        return left - 1;
    if (frame < viewStart)
        return left - 1;
    if (frame > viewStart + viewLength)
        return left + width + 1;
    double x = static_cast<double>(frame - viewStart) * width / static_cast<double>(viewLength);
    return left + static_cast<int>(std::lround(x));
}

// The inverse of frameToColumn, without clamping, so columns outside the box give frames outside
// the view.
int64_t FrameMapping::columnToFrame(int x) const
{
    if (!valid())
        return viewStart;
    double frames = static_cast<double>(x - left) * static_cast<double>(viewLength) / width;
    return viewStart + std::llround(frames);
}

// Higher amplitudes sit on higher rows: with low −1, high 1, top 0 and height 101, amplitude 0
// gives row 100 − 50 = 50. A one-row box or an empty range puts everything on the bottom row.
int AmplitudeMapping::amplitudeToRow(float amplitude) const
{
    if (height <= 1 || !(high > low))
        return bottom() - 1;
    if (amplitude <= low)
        return bottom() - 1;
    if (amplitude >= high)
        return top;
    double rows = (static_cast<double>(amplitude) - low) * (height - 1) / (static_cast<double>(high) - low);
    return bottom() - 1 - static_cast<int>(std::lround(rows));
}

float AmplitudeMapping::rowToAmplitude(int y) const
{
    if (height <= 1)
        return low;
    return low + static_cast<float>(bottom() - y - 1) * (high - low) / static_cast<float>(height - 1);
}

// Both ends are clamped into [−1, 1]. A range narrower than the minimum is rebuilt around its
// middle, which is kept far enough from ±1 that the widened range stays in bounds.
bool limitAmplitudeRange(float& low, float& high, float currentLow, float currentHigh)
{
    low = std::clamp(low, -1.0f, 1.0f);
    high = std::clamp(high, -1.0f, 1.0f);
    if (high - low < minimumAmplitudeRange) {
        float middle = std::clamp((low + high) / 2, -1.0f + minimumAmplitudeRange, 1.0f - minimumAmplitudeRange);
        low = middle - minimumAmplitudeRange / 2;
        high = middle + minimumAmplitudeRange / 2;
    }
    return low != currentLow || high != currentHigh;
}

int64_t snapWindowStart(const SnapInput& input, int64_t& count)
{
    // The window is rate/200 + 10 frames centred on the marker and cut to the limits: at 44100 Hz
    // it is 230 frames, so a marker at 1000 searches [885, 1115).
    int64_t window = input.rate / 200 + 10;
    int64_t start = std::max(input.lowLimit, input.marker - window / 2);
    int64_t end = std::min(input.highLimit, input.marker - window / 2 + window);
    count = std::max<int64_t>(0, end - start);
    return start;
}

// Tracks three winners at once: the smallest |left|, the smallest |right| and the smallest sum,
// with ties going to the frame nearer the marker. Mono reuses left for right. The edited channel
// picks which winner is returned.
int64_t snapMarker(const SnapInput& input, const float* frames, int64_t windowStart, int64_t count)
{
    if (count <= 0)
        return input.marker;
    int channels = std::clamp(input.channels, 1, 2);
    int64_t best[3] = { input.marker, input.marker, input.marker };
    double bestValue[3];
    std::fill(std::begin(bestValue), std::end(bestValue), std::numeric_limits<double>::infinity());
    for (int64_t i = 0; i < count; ++i) {
        int64_t frame = windowStart + i;
        double left = std::fabs(frames[i * channels]);
        double right = channels == 2 ? std::fabs(frames[i * channels + 1]) : left;
        double values[3] = { left, right, left + right };
        for (int kind = 0; kind < 3; ++kind) {
            bool nearer = std::llabs(frame - input.marker) < std::llabs(best[kind] - input.marker);
            if (values[kind] < bestValue[kind] || (values[kind] == bestValue[kind] && nearer)) {
                bestValue[kind] = values[kind];
                best[kind] = frame;
            }
        }
    }
    if (channels == 1 || input.channelsEdited == 1)
        return best[0];
    if (input.channelsEdited == 2)
        return best[1];
    return best[2];
}
