#pragma once

#include <cstdint>

// Mapping between frames and pixel columns, amplitudes and rows, of one
// display box. Left and width are the box's usable columns.
struct FrameMapping {
    int64_t viewStart = 0;
    int64_t viewLength = 0;
    int left = 0;
    int width = 0; // usable width: the client width less one

    // Nothing maps while the view or the box is empty.
    bool valid() const { return viewLength > 0 && width > 0; }
    // left − 1 before the view, right + 1 after it.
    int frameToColumn(int64_t frame) const;
    int64_t columnToFrame(int x) const;
};

struct AmplitudeMapping {
    float low = -1.0f;
    float high = 1.0f;
    int top = 0;
    int height = 0;

    int bottom() const { return top + height; }
    int amplitudeToRow(float amplitude) const;
    float rowToAmplitude(int y) const;
};

// The smallest distance kept between the ends of the amplitude range.
constexpr float minimumAmplitudeRange = 1.1920929e-7f;

// Clamps a requested amplitude range; answers whether it differs from the
// current one.
bool limitAmplitudeRange(float& low, float& high, float currentLow, float currentHigh);

// Where a marker snaps: reads frames of the sound through read(position,
// count, interleaved floats) and answers the quietest frame near marker.
// channelsEdited: −1 both, 1 left, 2 right; a mono sound uses the left.
struct SnapInput {
    int64_t marker = 0;
    int64_t lowLimit = 0; // 0, or the start marker when the finish moves
    int64_t highLimit = 0; // the length, or the finish marker when the start moves
    int rate = 44100;
    int channels = 2;
    int channelsEdited = -1;
};
// frames holds the window [windowStart, windowStart + count) interleaved.
int64_t snapWindowStart(const SnapInput& input, int64_t& count);
int64_t snapMarker(const SnapInput& input, const float* frames, int64_t windowStart, int64_t count);
