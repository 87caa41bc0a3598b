/*
 * Keeps a sound window's visible frame range, its selection, marker drags, keyboard steps, wheel
 * zoom and scroll-bar arithmetic apart from any widget, plus the amplitude range of the wave box.
 * SoundView holds only view and drag state; the length and selection are read from and written to
 * its VirtualSound. Scrolling and zooming all end in setView, which clamps to the sound, refuses
 * empty or unchanged ranges and remembers the view it replaces. A marker drag edits pending copies
 * that only endMarkerDrag writes to the selection.
 */
#include "soundwindow/sound_view.h"

#include "soundwindow/wave_geometry.h"

#include <algorithm>
#include <cmath>

void SoundView::followLength()
{
    const int64_t length = this->length();
    sound_.selectionStart = std::clamp(sound_.selectionStart, int64_t { 0 }, length);
    sound_.selectionEnd = std::clamp(sound_.selectionEnd, sound_.selectionStart, length);
    if (length == 0) {
        viewStart = viewEnd = 0;
        return;
    }
    // A view of nothing has no span to keep: the sound that grew from
    // nothing is shown whole.
    if (viewLength() <= 0) {
        viewStart = 0;
        viewEnd = length;
        return;
    }
    // Keeps the old span where it fits and slides the start back so the view ends inside the
    // sound: length 1000 with view 800..1200 gives span 400, start clamp(800, 0, 600) = 600, view
    // 600..1000. The view is written directly, so the previous view is not updated.
    int64_t span = std::max<int64_t>(1, std::min(viewLength(), length));
    int64_t start = std::clamp(viewStart, int64_t { 0 }, length - span);
    viewStart = start;
    viewEnd = start + span;
}

bool SoundView::setView(int64_t start, int64_t end)
{
    end = std::min(end, length());
    start = std::max<int64_t>(start, 0);
    // An empty range is refused, and only a real change overwrites the previous view.
    if (start >= end || (start == viewStart && end == viewEnd))
        return false;
    previousViewStart = viewStart;
    previousViewEnd = viewEnd;
    viewStart = start;
    viewEnd = end;
    return true;
}

bool SoundView::scrollTo(int64_t start)
{
    int64_t span = viewLength();
    // Keeps the span and pulls the start back to end at the sound's end: length 1000, span 300,
    // start 900 gives 700..1000.
    if (start + span > length())
        start = length() - span;
    if (start < 0)
        start = 0;
    return setView(start, start + span);
}

bool SoundView::showRange(int64_t start, int64_t end)
{
    int64_t span = end - start;
    // Moves the range inside the sound keeping its length where it fits: -50..150 becomes 0..200,
    // and 900..1100 in a sound of 1000 becomes 800..1000.
    if (start < 0) {
        start = 0;
        end = span;
    } else if (end > length()) {
        end = length();
        start = std::max<int64_t>(0, length() - span);
    }
    return setView(start, end);
}

bool SoundView::setSelection(int64_t start, int64_t end)
{
    start = std::max<int64_t>(start, 0);
    end = std::min(end, length());
    if (start > end || (start == selectionStart() && end == selectionEnd()))
        return false;
    sound_.selectionStart = start;
    sound_.selectionEnd = end;
    return true;
}

void SoundView::beginMarkerDrag(bool startMarker)
{
    dragging = true;
    dragStart = startMarker;
    pendingMarkerStart = selectionStart();
    pendingMarkerEnd = selectionEnd();
}

bool SoundView::dragMarkerTo(int64_t frame)
{
    frame = std::clamp(frame, int64_t { 0 }, length());
    int64_t& marker = dragStart ? pendingMarkerStart : pendingMarkerEnd;
    // The dragged marker stops at the other: dragging the start to 700 while the pending end is
    // 500 leaves it at 500.
    int64_t limited = dragStart ? std::min(frame, pendingMarkerEnd) : std::max(frame, pendingMarkerStart);
    if (limited == marker)
        return false;
    marker = limited;
    return true;
}

bool SoundView::endMarkerDrag()
{
    if (!dragging)
        return false;
    dragging = false;
    return setSelection(pendingMarkerStart, pendingMarkerEnd);
}

int64_t SoundView::markerStep() const
{
    return std::max<int64_t>(1, viewLength() / 100);
}

bool SoundView::moveStartMarker(int64_t delta)
{
    int64_t start = std::clamp(selectionStart() + delta, int64_t { 0 }, length());
    if (start > selectionEnd())
        return setSelection(start, start);
    return setSelection(start, selectionEnd());
}

bool SoundView::moveFinishMarker(int64_t delta)
{
    int64_t end = std::clamp(selectionEnd() + delta, int64_t { 0 }, length());
    if (end < selectionStart())
        return setSelection(end, end);
    return setSelection(selectionStart(), end);
}

int64_t SoundView::scrollStep() const
{
    // A twentieth of a view under 20 frames is no frame at all.
    return std::max<int64_t>(1, viewLength() / 20);
}

bool SoundView::wheelZoom(bool zoomIn, double fraction)
{
    fraction = std::clamp(fraction, 0.0, 1.0);
    int64_t span = viewLength();
    // In removes a quarter of the span, out adds half, at least 2 frames; fraction splits the
    // change so the mouse's frame stays put. View 300..700 at 0.5 zooms in to 350..650 and out to
    // 200..800. Spans below 4 zoom in by 0, which setView reports as no change.
    int64_t delta = zoomIn ? span / 4 : -std::max<int64_t>(2, span / 2);
    int64_t start = viewStart + std::llround(static_cast<double>(delta) * fraction);
    int64_t end = viewEnd - std::llround(static_cast<double>(delta) * (1 - fraction));
    return setView(start, end);
}

bool SoundView::overviewZoom(bool zoomIn, int64_t frame)
{
    int64_t span = viewLength();
    int64_t delta = zoomIn ? span / 4 : -std::max<int64_t>(2, span / 2);
    // Span 400 zooming out around frame 1000 gives a 600-frame span placed at 700..1300, then
    // shifted inside the sound by showRange.
    int64_t newSpan = std::min(length(), span - delta);
    if (newSpan <= 0)
        return false;
    return showRange(frame - newSpan / 2, frame - newSpan / 2 + newSpan);
}

int SoundView::thumbPage() const
{
    if (length() <= 0)
        return scrollRange;
    // The handle's share of 16384 steps is the view's share of the sound, rounded, at least 1:
    // 1024 of 65536 frames gives 256.
    auto page = std::llround(static_cast<double>(viewLength()) / static_cast<double>(length()) * scrollRange);
    return static_cast<int>(std::clamp<long long>(page, 1, scrollRange));
}

int SoundView::thumbPosition() const
{
    if (length() <= 0)
        return 0;
    auto position = static_cast<int>(static_cast<double>(viewStart) / static_cast<double>(length()) * scrollRange);
    return std::min(position, scrollRange - thumbPage());
}

int64_t SoundView::frameAtThumb(int position) const
{
    return static_cast<int64_t>(static_cast<double>(position) / scrollRange * static_cast<double>(length()));
}

int64_t SoundView::initialViewLength(int option, int rate, int64_t length, int boxWidth)
{
    static constexpr int seconds[] = { 1, 10, 30, 60, 120, 300, 600, 1800, 3600, 7200, 18000, 36000 };
    int64_t frames = length;
    // Option 1 is one frame per pixel; options 2 to 13 take seconds from the table times the rate,
    // so option 4 at 44100 Hz gives 1323000 frames; other options show the whole sound.
    if (option == 1)
        frames = std::max(1, boxWidth);
    else if (option >= 2 && option <= 13)
        frames = static_cast<int64_t>(rate) * seconds[option - 2];
    return std::min(frames, length);
}

bool AmplitudeView::set(float newLow, float newHigh)
{
    if (!limitAmplitudeRange(newLow, newHigh, low, high))
        return false;
    low = newLow;
    high = newHigh;
    return true;
}

bool AmplitudeView::wheelZoom(bool zoomIn, double fraction)
{
    fraction = std::clamp(fraction, 0.0, 1.0);
    double half = (static_cast<double>(high) - low) / 2;
    // In narrows the range by a quarter, out widens it by half: -1..1 at fraction 0.5 zooms in to
    // -0.75..0.75.
    double r = zoomIn ? half / 2 : -half;
    return set(static_cast<float>(low + r * fraction), static_cast<float>(high - r * (1 - fraction)));
}

bool AmplitudeView::scrollBy(double parts)
{
    float range = high - low;
    float top = static_cast<float>(high + parts * range);
    // parts is in units of the range; the clamp keeps the range's height inside -1..1.
    top = std::clamp(top, -1.0f + range, 1.0f);
    return set(top - range, top);
}

int AmplitudeView::thumbPosition() const
{
    // 8192 steps per unit, counted down from the top: high 1 is position 0, high -1 is 16384.
    return static_cast<int>(std::lround((1.0 - high) * 8192));
}

bool AmplitudeView::setThumb(int position)
{
    float range = high - low;
    float top = (8192.0f - static_cast<float>(position)) / 8192.0f;
    top = std::clamp(top, -1.0f + range, 1.0f);
    return set(top - range, top);
}
