/*
 * Builds the sound window around one document: it creates the wave, overview and cue boxes and two
 * axis boxes, stacks them in fixed bands, and routes every view, selection, marker, cue and
 * amplitude change through here. Each setter asks the SoundView or AmplitudeView to apply the
 * change and returns false when the view refuses it. On success it calls redraw with the bits
 * naming what shows the value, then emits viewChanged or selectionChanged. Methods that read the
 * selection call syncFromDocument first, so the view follows the document's current length. A
 * marker drag runs beginMarkerDrag, then dragMarkerTo as often as needed, then endMarkerDrag,
 * which turns the pending markers into the selection.
 */
#include "soundwindow/wave_display.h"

#include "soundwindow/transport.h"
#include "soundwindow/wave_options.h"

#include "controls/messages.h"
#include "document/undo.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

WaveDisplay::WaveDisplay(EditorContext& context, std::unique_ptr<SoundDocument> document, QWidget* parent)
    : QWidget(parent)
    , context_(context)
    , document_(std::move(document))
    , view_(*document_)
{
    setMinimumHeight(130);
    waveBox = new WaveBox(*this, this);
    overviewBox = new OverviewBox(*this, this);
    cueBox = new CueBox(*this, this);
    axisBox = new AxisBox(*this, false, 13, this);
    bottomAxisBox = new AxisBox(*this, true, 11, this);
    // The view starts on the whole sound; syncFromDocument then repairs an empty view if the
    // length needs it.
    view_.viewStart = 0;
    view_.viewEnd = view_.length();
    syncFromDocument();
    setWindowTitle(
        document_->fileName.empty() ? QStringLiteral("Untitled") : QString::fromStdString(document_->fileName));
}

WaveDisplay::~WaveDisplay()
{
    // The boxes' scan threads read the document: they go first.
    delete waveBox;
    delete overviewBox;
    waveBox = nullptr;
    overviewBox = nullptr;
}

void WaveDisplay::syncFromDocument()
{
    // If the view has shrunk to nothing while the sound still has frames, it falls back to the
    // whole sound.
    view_.followLength();
    if (view_.viewEnd <= view_.viewStart && view_.length() > 0) {
        view_.viewStart = 0;
        view_.viewEnd = view_.length();
    }
}

void WaveDisplay::applyInitialZoom()
{
    // This runs only once, and only after the wave box has a real width; resizeEvent keeps calling
    // it until then. The flag is set even when the computed length is zero or already current, so
    // a later resize never re-zooms.
    if (zoomApplied_ || waveBox->width() <= 1)
        return;
    zoomApplied_ = true;
    int64_t frames
        = SoundView::initialViewLength(options().initialZoom, document_->rate(), view_.length(), waveBox->width());
    if (frames > 0 && frames != view_.viewLength()) {
        view_.viewStart = 0;
        view_.viewEnd = frames;
        redraw(afterViewChange);
    }
}

bool WaveDisplay::setView(int64_t start, int64_t end)
{
    if (!view_.setView(start, end))
        return false;
    redraw(afterViewChange);
    emit viewChanged();
    return true;
}

bool WaveDisplay::scrollTo(int64_t start)
{
    if (!view_.scrollTo(start))
        return false;
    redraw(afterViewChange);
    emit viewChanged();
    return true;
}

bool WaveDisplay::showRange(int64_t start, int64_t end)
{
    if (!view_.showRange(start, end))
        return false;
    redraw(afterViewChange);
    emit viewChanged();
    return true;
}

bool WaveDisplay::setSelection(int64_t start, int64_t end)
{
    syncFromDocument();
    if (!view_.setSelection(start, end))
        return false;
    redraw(afterSelectionChange);
    emit selectionChanged();
    return true;
}

void WaveDisplay::beginMarkerDrag(bool startMarker)
{
    syncFromDocument();
    view_.beginMarkerDrag(startMarker);
}

bool WaveDisplay::dragMarkerTo(int64_t frame)
{
    // dragStart picks which pending marker the drag moves; its column before and after the move is
    // passed to markerMoved, which repaints only those strips.
    int64_t before = view_.dragStart ? view_.pendingMarkerStart : view_.pendingMarkerEnd;
    if (!view_.dragMarkerTo(frame))
        return false;
    int64_t after = view_.dragStart ? view_.pendingMarkerStart : view_.pendingMarkerEnd;
    waveBox->markerMoved(before, after);
    redraw(RedrawMarker);
    return true;
}

bool WaveDisplay::endMarkerDrag()
{
    if (!view_.dragging)
        return false;
    int64_t start = view_.pendingMarkerStart, end = view_.pendingMarkerEnd;
    // Dragging is cleared before the commit, so shownStart and shownFinish show the selection
    // again even when setSelection refuses and the pending markers are dropped.
    view_.dragging = false;
    if (!view_.setSelection(start, end)) {
        redraw(RedrawMarker);
        return false;
    }
    redraw(afterSelectionChange);
    emit selectionChanged();
    return true;
}

bool WaveDisplay::setAmplitudeRange(float low, float high)
{
    // A new amplitude range redraws the wave picture from the peaks it already has; nothing is
    // scanned again.
    if (!amplitude_.set(low, high))
        return false;
    waveBox->invalidatePicture();
    scrollBarsChanged();
    return true;
}

int64_t WaveDisplay::snapped(int64_t marker, bool startMarker)
{
    // With no more frames than pixels (say 800 frames in a 1000-pixel box) each frame has its own
    // column, so no snapping is done. Otherwise the start marker is kept at or below the pending
    // end and the end at or above the pending start, so the markers cannot cross.
    if (!options().snapMarkers || view_.viewLength() <= waveBox->width())
        return marker;
    return zeroCrossing(
        marker, startMarker ? 0 : view_.pendingMarkerStart, startMarker ? view_.pendingMarkerEnd : view_.length());
}

int64_t WaveDisplay::zeroCrossing(int64_t marker, int64_t low, int64_t high)
{
    SnapInput input;
    input.marker = marker;
    input.lowLimit = low;
    input.highLimit = high;
    input.rate = document_->rate();
    input.channels = document_->channels();
    input.channelsEdited = document_->channelSelection;
    int64_t count = 0;
    int64_t first = snapWindowStart(input, count);
    // A window of zero frames leaves the marker where it was.
    if (count <= 0)
        return marker;
    // The buffer holds interleaved frames for one or two channels: 441 frames in stereo take 882
    // floats. The count the reader actually got is what snapMarker searches.
    std::vector<float> frames(static_cast<size_t>(count * std::clamp(input.channels, 1, 2)));
    VirtualSound::Reader reader(*document_);
    int32_t got = reader.read(frames.data(), first, static_cast<int32_t>(count));
    return snapMarker(input, frames.data(), first, got);
}

void WaveDisplay::storeRange()
{
    syncFromDocument();
    view_.storedRangeStart = view_.selectionStart();
    view_.storedRangeEnd = view_.selectionEnd();
}

bool WaveDisplay::recallRange()
{
    // A negative stored start means no range was stored.
    if (view_.storedRangeStart < 0)
        return false;
    return setSelection(view_.storedRangeStart, view_.storedRangeEnd);
}

bool WaveDisplay::viewPrevious()
{
    if (view_.previousViewStart < 0)
        return false;
    return setView(view_.previousViewStart, view_.previousViewEnd);
}

bool WaveDisplay::snapMarkers()
{
    syncFromDocument();
    if (view_.length() == 0)
        return false;
    int64_t start = view_.selectionStart(), end = view_.selectionEnd();
    // A caret stays a caret.
    if (start == end) {
        start = end = zeroCrossing(start, 0, view_.length());
    } else {
        start = zeroCrossing(start, 0, end);
        // The end is snapped only above the already snapped start, so the order is kept.
        end = zeroCrossing(end, start, view_.length());
    }
    return setSelection(start, end);
}

void WaveDisplay::dropCue(int64_t frame)
{
    syncFromDocument();
    frame = std::clamp<int64_t>(frame, 0, view_.length());
    // The undo step is recorded before the cue is added. The position is stored in seconds, with a
    // rate of at least 1: frame 22050 at 44100 Hz gives 0.5.
    document_->recordCueUndo("Add Cue", true);
    Oap::CuePoint cue;
    cue.position = static_cast<double>(frame) / std::max(1, document_->rate());
    cue.name = "";
    cue.text = "";
    document_->cues.Add(&cue);
    cueBox->update();
}

bool WaveDisplay::jumpToCue(bool next)
{
    syncFromDocument();
    int64_t from = view_.selectionStart();
    int64_t found = -1;
    // The list is in the order cues were made, not by time.
    for (int i = 0; i < document_->cues.count; ++i) {
        int64_t frame
            = std::clamp<int64_t>(std::llround(document_->cues.Get(i)->position * document_->rate()), 0, view_.length());
        // Next takes the smallest frame strictly after the start marker; previous takes the
        // largest strictly before it, starting from -1. With cues at 100, 500 and 900 and the
        // start at 500, next finds 900 and previous finds 100; a cue at the start itself is
        // skipped.
        if (next ? frame > from && (found < 0 || frame < found) : frame < from && frame > found)
            found = frame;
    }
    if (found < 0)
        return false;
    // The end marker stays unless the cue lies past it, which makes a caret. The view scrolls only
    // when the cue is off screen, and the result says only whether the selection changed.
    bool changed = setSelection(found, std::max(found, view_.selectionEnd()));
    if (found < view_.viewStart || found >= view_.viewEnd)
        scrollTo(found);
    return changed;
}

void WaveDisplay::soundChanged(bool rescan)
{
    // Playback is stopped before the peaks are scanned again.
    transport().stop(*document_);
    setWindowTitle(QString::fromStdString(document_->fileName));
    if (rescan) {
        waveBox->recomputePeaks();
        overviewBox->recomputePeaks();
    }
    redraw(afterViewChange);
}

void WaveDisplay::documentChanged()
{
    syncFromDocument();
    redraw(afterViewChange | afterSelectionChange);
    emit selectionChanged();
}

void WaveDisplay::redraw(int bits)
{
    // Wave and selection changes rebuild the wave picture. Only a selection change rebuilds the
    // overview's picture; its frame needs just a repaint.
    if (bits & (RedrawWave | RedrawSelection))
        waveBox->invalidatePicture();
    if (bits & RedrawSelection)
        overviewBox->invalidatePicture();
    if (bits & RedrawOverviewFrame)
        overviewBox->update();
    if (bits & RedrawAxes) {
        axisBox->update();
        bottomAxisBox->update();
        cueBox->update();
    }
    if (bits & RedrawScrollBars) {
        scrollBarsChanged();
        layoutBoxes();
    }
    if (bits & RedrawStatus) {
        int rate = std::max(1, document_->rate());
        // Status shows the selection in seconds to three decimals: frames 44100 to 88200 at 44100
        // Hz read "1.000 - 2.000".
        auto seconds = [rate](int64_t frames) { return QString::number(static_cast<double>(frames) / rate, 'f', 3); };
        setStatusText(seconds(view_.selectionStart()) + QStringLiteral(" - ") + seconds(view_.selectionEnd()));
    }
}

void WaveDisplay::setStatusText(const QString& text)
{
    // The signal goes out only when the text really changes.
    if (text == status_)
        return;
    status_ = text;
    emit statusChanged(text);
}

void WaveDisplay::moveCue(int index, int64_t frame)
{
    Oap::CuePoint* cue = document_->cues.Get(index);
    if (!cue)
        return;
    frame = std::clamp<int64_t>(frame, 0, view_.length());
    document_->recordCueUndo("Move Cue", true);
    document_->cues.SetPosition(index, static_cast<double>(frame) / std::max(1, document_->rate()));
    cueBox->update();
}

bool WaveDisplay::wheelOver(QWidget*, QWheelEvent*)
{
    // The base window takes no wheel events.
    return false;
}

void WaveDisplay::resizeEvent(QResizeEvent*)
{
    layoutBoxes();
    applyInitialZoom();
}

void WaveDisplay::layoutBoxes()
{
    // The bands are stacked downwards, with 80 pixels kept below the wave box. They are the cue
    // bar (10), the top axis (16), a 6-pixel gap, the overview (30) and the bottom axis (14). The
    // width leaves a 16-pixel left and a 20-pixel right margin, and both sizes are clamped to at
    // least 1.
    int w = width(), h = height() - 80;
    int boxWidth = std::max(1, w - 36);
    h = std::max(1, h);
    waveBox->setGeometry(16, 2, boxWidth, h);
    cueBox->setGeometry(16, h + 2, boxWidth, 10);
    axisBox->setGeometry(16, h + 12, boxWidth, 16);
    overviewBox->setGeometry(16, h + 34, boxWidth, 30);
    bottomAxisBox->setGeometry(16, h + 64, boxWidth, 14);
}
