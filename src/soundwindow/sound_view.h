#pragma once

#include "storage/virtual_sound.h"

#include <cstdint>

// The visible range and the selection rules of a sound window, apart from
// its widgets. The selection and the length are the sound's own: the view
// reads them there and changes the selection there, so they have one owner.
// Every operation clamps its arguments and answers whether anything changed.
class SoundView {
public:
    explicit SoundView(VirtualSound& sound)
        : sound_(sound)
    {
    }

    int64_t length() const { return sound_.shownLength(); }
    int64_t selectionStart() const { return sound_.selectionStart; }
    int64_t selectionEnd() const { return sound_.selectionEnd; }

    int64_t viewStart = 0, viewEnd = 0;
    int64_t previousViewStart = -1, previousViewEnd = -1;
    int64_t pendingMarkerStart = 0, pendingMarkerEnd = 0;
    int64_t storedRangeStart = -1, storedRangeEnd = -1;
    bool dragging = false;
    bool dragStart = true;

    int64_t viewLength() const { return viewEnd - viewStart; }
    bool wholeSoundShown() const { return viewStart == 0 && viewEnd == length(); }

    // After an edit changed the sound's length: the view and the selection
    // are kept inside it.
    void followLength();

    bool setView(int64_t start, int64_t end);
    bool scrollTo(int64_t start);
    bool showRange(int64_t start, int64_t end);
    bool setSelection(int64_t start, int64_t end);

    void beginMarkerDrag(bool startMarker);
    bool dragMarkerTo(int64_t frame);
    bool endMarkerDrag();

    // Shift+Left/Right and Shift+Ctrl+Left/Right: one step is a hundredth of
    // the view, at least a frame; a marker pushed past the other takes both.
    int64_t markerStep() const;
    bool moveStartMarker(int64_t delta);
    bool moveFinishMarker(int64_t delta);
    // Left/Right: a twentieth of the view, at least one frame.
    int64_t scrollStep() const;

    // The wheel in zoom mode over the wave box: fraction is where the mouse
    // is across the box (0 left, 1 right).
    bool wheelZoom(bool zoomIn, double fraction);
    // Over the overview: the same new length, centred on frame.
    bool overviewZoom(bool zoomIn, int64_t frame);

    // The horizontal scroll bar: the whole sound is 16384 steps, of which
    // the handle (the page) covers the visible part; the handle's positions
    // are 0 to 16384 less the page.
    static constexpr int scrollRange = 16384;
    int thumbPage() const;
    int thumbPosition() const;
    int64_t frameAtThumb(int position) const;

    // The first view of a new window by the InitialZoom option; frames per
    // pixel 1 needs the wave box's width.
    static int64_t initialViewLength(int option, int rate, int64_t length, int boxWidth);

private:
    VirtualSound& sound_;
};

// The amplitude range of the wave box and its vertical scroll bar.
struct AmplitudeView {
    float low = -1.0f, high = 1.0f;
    bool zoomed() const { return low > -1.0f || high < 1.0f; }
    // Ctrl+wheel: fraction is the mouse's height from the bottom, 0 to 1.
    bool wheelZoom(bool zoomIn, double fraction);
    bool set(float newLow, float newHigh);
    // Lines and pages of the vertical scroll bar (positive moves up).
    bool scrollBy(double parts);
    int thumbPosition() const;
    bool setThumb(int position);
};
