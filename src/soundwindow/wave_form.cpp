/*
 * Hosts one audio document in a widget that stacks a wave box, a cue strip, a top axis, an
 * overview box and a bottom axis. The view state lives in view_: visible frame range, selection,
 * pending marker drag and stored range. The vertical range lives in amplitude_. Most actions first
 * copy the document's length and selection into view_ through syncFromDocument, then let view_ or
 * amplitude_ accept or refuse the change. An accepted selection is written back to the document,
 * and Redraw is called with flag bits naming what to repaint, followed by viewChanged or
 * selectionChanged. TWaveView adds scroll bars, context menus, wheel and key handling, and a save
 * question on close.
 */
#include "soundwindow/wave_form.h"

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

TWaveForm::TWaveForm(std::unique_ptr<AudioEditor> document, QWidget* parent)
    : QWidget(parent)
    , document_(std::move(document))
{
    setMinimumHeight(130);
    waveBox = new TWaveBox(*this, this);
    overviewBox = new TOverviewBox(*this, this);
    cueBox = new CueBox(*this, this);
    axisBox = new AxisBox(*this, false, 13, this);
    bottomAxisBox = new AxisBox(*this, true, 11, this);
    // The view starts on the whole sound; applyInitialZoom narrows it later, once the wave box has
    // a real width.
    view_.length = document_->length();
    view_.viewStart = 0;
    view_.viewEnd = view_.length;
    syncFromDocument();
    setWindowTitle(
        document_->fileName.empty() ? QStringLiteral("Untitled") : QString::fromStdString(document_->fileName));
}

TWaveForm::~TWaveForm()
{
    // The boxes' scan threads read the document: they go first.
    delete waveBox;
    delete overviewBox;
    waveBox = nullptr;
    overviewBox = nullptr;
}

// Copies the document's length and selection into view_, clamping so that 0 ≤ start ≤ end ≤
// length. For example, a selection of 500..200 in a 1000-frame sound becomes 500..500, and a start
// of 1200 becomes 1000. An empty view on a non-empty sound is reset to show all of it.
void TWaveForm::syncFromDocument()
{
    view_.setLength(document_->length());
    view_.selectionStart = std::clamp<int64_t>(document_->selectionStart, 0, view_.length);
    view_.selectionEnd = std::clamp<int64_t>(document_->selectionEnd, view_.selectionStart, view_.length);
    if (view_.viewEnd <= view_.viewStart && view_.length > 0) {
        view_.viewStart = 0;
        view_.viewEnd = view_.length;
    }
}

void TWaveForm::applyInitialZoom()
{
    // Runs once, and only after the wave box is wider than one column, because the zoom is
    // computed from that width; resizeEvent keeps calling it until it takes effect.
    if (zoomApplied_ || waveBox->width() <= 1)
        return;
    zoomApplied_ = true;
    int64_t frames
        = SoundView::initialViewLength(waveOptions().initialZoom, document_->rate(), view_.length, waveBox->width());
    // A zero or unchanged length leaves the view as it is, and zoomApplied_ stays set either way,
    // so the zoom is never tried again.
    if (frames > 0 && frames != view_.viewLength()) {
        view_.viewStart = 0;
        view_.viewEnd = frames;
        Redraw(afterViewChange);
    }
}

// Redraws and viewChanged happen only when view_.setView returns true, so listeners get no signal
// for a refused range; ScrollTo and ShowRange follow the same pattern.
bool TWaveForm::SetView(int64_t start, int64_t end)
{
    if (!view_.setView(start, end))
        return false;
    Redraw(afterViewChange);
    emit viewChanged();
    return true;
}

bool TWaveForm::ScrollTo(int64_t start)
{
    if (!view_.scrollTo(start))
        return false;
    Redraw(afterViewChange);
    emit viewChanged();
    return true;
}

bool TWaveForm::ShowRange(int64_t start, int64_t end)
{
    if (!view_.showRange(start, end))
        return false;
    Redraw(afterViewChange);
    emit viewChanged();
    return true;
}

bool TWaveForm::SetSelection(int64_t start, int64_t end)
{
    // Re-reads the document first so view_ checks against its current length and selection. What
    // is written back comes from view_, not from the arguments, so any adjustment view_ makes
    // reaches the document.
    syncFromDocument();
    if (!view_.setSelection(start, end))
        return false;
    document_->selectionStart = view_.selectionStart;
    document_->selectionEnd = view_.selectionEnd;
    Redraw(afterSelectionChange);
    emit selectionChanged();
    return true;
}

// During a drag only view_'s pending marker values move; the document's selection is left alone
// until EndMarkerDrag commits.
void TWaveForm::BeginMarkerDrag(bool startMarker)
{
    syncFromDocument();
    view_.beginMarkerDrag(startMarker);
}

bool TWaveForm::DragMarkerTo(int64_t frame)
{
    // Which pending end to read follows view_.dragStart. The old and new positions go to
    // waveBox->markerMoved together with a RedrawMarker redraw, in place of a full selection
    // redraw.
    int64_t before = view_.dragStart ? view_.pendingMarkerStart : view_.pendingMarkerEnd;
    if (!view_.dragMarkerTo(frame))
        return false;
    int64_t after = view_.dragStart ? view_.pendingMarkerStart : view_.pendingMarkerEnd;
    waveBox->markerMoved(before, after);
    Redraw(RedrawMarker);
    return true;
}

bool TWaveForm::EndMarkerDrag()
{
    if (!view_.dragging)
        return false;
    int64_t start = view_.pendingMarkerStart, end = view_.pendingMarkerEnd;
    // dragging is cleared before setSelection, so a refused commit still ends the drag; in that
    // case only the marker is redrawn and no signal is sent.
    view_.dragging = false;
    if (!view_.setSelection(start, end)) {
        Redraw(RedrawMarker);
        return false;
    }
    document_->selectionStart = view_.selectionStart;
    document_->selectionEnd = view_.selectionEnd;
    Redraw(afterSelectionChange);
    emit selectionChanged();
    return true;
}

bool TWaveForm::SetAmplitudeRange(float low, float high)
{
    // The wave picture is rebuilt and the bars resynced, because row positions depend on the
    // amplitude range.
    if (!amplitude_.set(low, high))
        return false;
    waveBox->invalidatePicture();
    scrollBarsChanged();
    return true;
}

int64_t TWaveForm::snapped(int64_t marker, bool startMarker)
{
    // The marker stays where it is when snapping is off, or when the view has no more frames than
    // the wave box has columns (e.g. 800 frames in a 1000-column box). Otherwise a start marker
    // may snap only within [0, pending finish] and a finish marker only within [pending start,
    // length], so the two cannot cross.
    if (!waveOptions().snapMarkers || view_.viewLength() <= waveBox->width())
        return marker;
    return zeroCrossing(
        marker, startMarker ? 0 : view_.pendingMarkerStart, startMarker ? view_.pendingMarkerEnd : view_.length);
}

// Reads the search window around the marker from the document and picks the quietest frame in it,
// judged on the edited channel or on both. An empty window, e.g. when low equals high, returns the
// marker unchanged.
int64_t TWaveForm::zeroCrossing(int64_t marker, int64_t low, int64_t high)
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
    if (count <= 0)
        return marker;
    // The buffer is sized with the same 1..2 channel clamp that snapMarker uses as its stride. The
    // count actually read is passed on, so a short read narrows the search.
    std::vector<float> frames(static_cast<size_t>(count * std::clamp(input.channels, 1, 2)));
    VirtualSound::Reader reader(*document_);
    int32_t got = reader.read(frames.data(), first, static_cast<int32_t>(count));
    return snapMarker(input, frames.data(), first, got);
}

// Saves the current selection for RecallRange; a storedRangeStart below zero means nothing has
// been stored.
void TWaveForm::StoreRange()
{
    syncFromDocument();
    view_.storedRangeStart = view_.selectionStart;
    view_.storedRangeEnd = view_.selectionEnd;
}

bool TWaveForm::RecallRange()
{
    if (view_.storedRangeStart < 0)
        return false;
    return SetSelection(view_.storedRangeStart, view_.storedRangeEnd);
}

bool TWaveForm::ViewPrevious()
{
    // A previousViewStart below zero means there is no earlier view to return to.
    if (view_.previousViewStart < 0)
        return false;
    return SetView(view_.previousViewStart, view_.previousViewEnd);
}

// The start is snapped first within [0, end], and the finish then within [new start, length], so
// the result keeps start ≤ end.
bool TWaveForm::SnapMarkers()
{
    syncFromDocument();
    if (view_.length == 0)
        return false;
    int64_t start = view_.selectionStart, end = view_.selectionEnd;
    // A caret stays a caret.
    if (start == end) {
        start = end = zeroCrossing(start, 0, view_.length);
    } else {
        start = zeroCrossing(start, 0, end);
        end = zeroCrossing(end, start, view_.length);
    }
    return SetSelection(start, end);
}

// Cue positions are stored in seconds: at 44100 Hz, frame 88200 becomes 2.0. A zero rate is
// treated as 1 so the division is defined. The undo record is taken before the cue list changes.
void TWaveForm::DropCue(int64_t frame)
{
    syncFromDocument();
    frame = std::clamp<int64_t>(frame, 0, view_.length);
    document_->recordCueUndo("Add Cue", true);
    Oap::CuePoint cue;
    cue.position = static_cast<double>(frame) / std::max(1, document_->rate());
    cue.name = "";
    cue.text = "";
    document_->cues.Add(&cue);
    cueBox->update();
}

// Each cue's seconds are turned back into a frame clamped to the sound. Because the list is
// unordered, every cue is checked. For next, the smallest frame above the start wins; for
// previous, the largest frame below it wins, and 0 qualifies since found starts at −1.
bool TWaveForm::JumpToCue(bool next)
{
    syncFromDocument();
    int64_t from = view_.selectionStart;
    int64_t found = -1;
    // The list is in the order cues were made, not by time.
    for (int i = 0; i < document_->cues.count; ++i) {
        int64_t frame
            = std::clamp<int64_t>(std::llround(document_->cues.Get(i)->position * document_->rate()), 0, view_.length);
        if (next ? frame > from && (found < 0 || frame < found) : frame < from && frame > found)
            found = frame;
    }
    if (found < 0)
        return false;
    // The start marker jumps to the cue. The finish stays put unless it would fall before the new
    // start, in which case it collapses onto it. The view scrolls only if the cue is off screen.
    bool changed = SetSelection(found, std::max(found, view_.selectionEnd));
    if (found < view_.viewStart || found >= view_.viewEnd)
        ScrollTo(found);
    // The result reports only the selection change, not whether a scroll happened.
    return changed;
}

void TWaveForm::SoundChanged(bool rescan)
{
    // Stops this document's playback before the sound is redisplayed. rescan rebuilds both boxes'
    // peak data before the redraw.
    transport().stop(*document_);
    setWindowTitle(QString::fromStdString(document_->fileName));
    if (rescan) {
        waveBox->RecomputePeaks();
        overviewBox->RecomputePeaks();
    }
    Redraw(afterViewChange);
}

// Called after the document changes underneath the view, e.g. by undo. Both the view and the
// selection are redrawn, and selectionChanged is emitted even if the values did not change.
void TWaveForm::documentChanged()
{
    syncFromDocument();
    Redraw(afterViewChange | afterSelectionChange);
    emit selectionChanged();
}

void TWaveForm::Redraw(int bits)
{
    // Each flag bit is tested on its own, so several can be passed at once. The wave picture is
    // rebuilt for wave or selection changes, the overview picture only for selection changes, and
    // an overview-frame change just repaints the overview.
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
        // Scroll bars and layout are refreshed together, since bar visibility feeds into the box
        // heights.
        scrollBarsChanged();
        layoutBoxes();
    }
    if (bits & RedrawStatus) {
        // The status shows the selection in seconds: 22050..44100 at 44100 Hz reads 0.500 - 1.000.
        int rate = std::max(1, document_->rate());
        auto seconds = [rate](int64_t frames) { return QString::number(static_cast<double>(frames) / rate, 'f', 3); };
        setStatusText(seconds(view_.selectionStart) + QStringLiteral(" - ") + seconds(view_.selectionEnd));
    }
}

void TWaveForm::setStatusText(const QString& text)
{
    // statusChanged is emitted only when the text differs, so repeated redraws send nothing new.
    if (text == status_)
        return;
    status_ = text;
    emit statusChanged(text);
}

void TWaveForm::moveCue(int index, int64_t frame)
{
    // An index with no cue does nothing. Otherwise the frame is clamped into the sound and stored
    // as seconds, as in DropCue, with the undo record taken first.
    Oap::CuePoint* cue = document_->cues.Get(index);
    if (!cue)
        return;
    frame = std::clamp<int64_t>(frame, 0, view_.length);
    document_->recordCueUndo("Move Cue", true);
    document_->cues.SetPosition(index, static_cast<double>(frame) / std::max(1, document_->rate()));
    cueBox->update();
}

// The base widget reports every wheel turn as not handled; TWaveView overrides this.
bool TWaveForm::wheelOver(QWidget*, QWheelEvent*)
{
    return false;
}

void TWaveForm::resizeEvent(QResizeEvent*)
{
    // Layout comes first so that applyInitialZoom sees the wave box's new width.
    layoutBoxes();
    applyInitialZoom();
}

// Stacks the boxes in a column indented 16 pixels. The wave box takes all the height but 80
// pixels, and the cue strip, axis, overview and bottom axis follow it at fixed offsets. Sizes stay
// at least 1: a 30-pixel-wide widget still gives 1-column boxes.
void TWaveForm::layoutBoxes()
{
    int w = width(), h = height() - 80;
    int boxWidth = std::max(1, w - 36);
    h = std::max(1, h);
    waveBox->setGeometry(16, 2, boxWidth, h);
    cueBox->setGeometry(16, h + 2, boxWidth, 10);
    axisBox->setGeometry(16, h + 12, boxWidth, 16);
    overviewBox->setGeometry(16, h + 34, boxWidth, 30);
    bottomAxisBox->setGeometry(16, h + 64, boxWidth, 14);
}

TWaveView::TWaveView(std::unique_ptr<AudioEditor> document, QWidget* parent)
    : TWaveForm(std::move(document), parent)
{
    setFocusPolicy(Qt::StrongFocus);
    HBar = new QScrollBar(Qt::Horizontal, this);
    VBar = new QScrollBar(Qt::Vertical, this);
    // Both bars run over SoundView::scrollRange rather than frames; view_ and amplitude_ convert
    // between thumb positions and frames or amplitudes.
    HBar->setRange(0, SoundView::scrollRange);
    VBar->setRange(0, SoundView::scrollRange);
    HBar->setObjectName(QStringLiteral("HBar"));
    VBar->setObjectName(QStringLiteral("VBar"));
    // The bars take no focus, so arrow and paging keys keep reaching keyPressEvent.
    HBar->setFocusPolicy(Qt::NoFocus);
    VBar->setFocusPolicy(Qt::NoFocus);
    connect(HBar, &QScrollBar::actionTriggered, this, [this](int action) {
        // A line step is a tenth of the visible length, at least one frame, and a page step is the
        // whole visible length. With 50000 frames shown, an arrow click scrolls 5000.
        int64_t line = std::max<int64_t>(1, view_.viewLength() / 10);
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
            ScrollTo(view_.viewStart + line);
            break;
        case QAbstractSlider::SliderSingleStepSub:
            ScrollTo(view_.viewStart - line);
            break;
        case QAbstractSlider::SliderPageStepAdd:
            ScrollTo(view_.viewStart + view_.viewLength());
            break;
        case QAbstractSlider::SliderPageStepSub:
            ScrollTo(view_.viewStart - view_.viewLength());
            break;
        default:
            return;
        }
        // The bar's own step is replaced by ours.
        QMetaObject::invokeMethod(
            this, [this] { scrollBarsChanged(); }, Qt::QueuedConnection);
    });
    // For example, with a 1000-column wave box, live scrolling stops once more than 100000 frames
    // are shown.
    connect(HBar, &QScrollBar::sliderMoved, this, [this](int position) {
        // Live only while the view is short enough to redraw at once.
        if (view_.viewLength() <= 100LL * std::max(1, waveBox->width()))
            ScrollTo(view_.frameAtThumb(position));
    });
    // Release always scrolls to the thumb, which completes drags that sliderMoved skipped on long
    // views.
    connect(HBar, &QScrollBar::sliderReleased, this, [this] { ScrollTo(view_.frameAtThumb(HBar->sliderPosition())); });
    // Vertical steps are fractions of the amplitude range: a tenth per arrow click, a whole range
    // per page. Add steps are negative and Sub steps positive, the same direction as Key_Down and
    // Key_Up in arrowKey.
    connect(VBar, &QScrollBar::actionTriggered, this, [this](int action) {
        double parts = 0;
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
            parts = -0.1;
            break;
        case QAbstractSlider::SliderSingleStepSub:
            parts = 0.1;
            break;
        case QAbstractSlider::SliderPageStepAdd:
            parts = -1;
            break;
        case QAbstractSlider::SliderPageStepSub:
            parts = 1;
            break;
        default:
            return;
        }
        // A copy is moved and then applied through SetAmplitudeRange, so the range check and the
        // redraw happen in one place.
        AmplitudeView next = amplitude_;
        if (next.scrollBy(parts))
            SetAmplitudeRange(next.low, next.high);
        // Queued so the bar is resynced after its triggered action has finished moving the thumb.
        QMetaObject::invokeMethod(
            this, [this] { scrollBarsChanged(); }, Qt::QueuedConnection);
    });
    connect(VBar, &QScrollBar::sliderMoved, this, [this](int position) {
        AmplitudeView next = amplitude_;
        if (next.setThumb(position))
            SetAmplitudeRange(next.low, next.high);
    });
    buildMenus();
    scrollBarsChanged();
}

// Each action gets an object name that prepareCueMenu looks up. popupFrame, rangeStart, rangeEnd,
// menuCue_ and menuCueFrame_ are read when an action fires, not when the menu is built, so they
// must be set before a menu pops up.
void TWaveView::buildMenus()
{
    auto add = [this](QMenu* menu, const char* name, const QString& text, auto slot) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    MenuWave = new QMenu(this);
    MenuWave->setObjectName(QStringLiteral("MenuWave"));
    // Setting the start keeps the finish if it lies after the clicked frame, otherwise it
    // collapses to a caret there; setting the finish mirrors this with the start.
    add(MenuWave, "Setstartmarker", QStringLiteral("Установить начальный маркер"),
        [this] { SetSelection(popupFrame, std::max(popupFrame, view_.selectionEnd)); });
    add(MenuWave, "Setfinishmarker", QStringLiteral("Установить конечный маркер"),
        [this] { SetSelection(std::min(popupFrame, view_.selectionStart), popupFrame); });
    add(MenuWave, "Playfromhere", QStringLiteral("Играть отсюда"),
        [this] { transport().play(*document_, popupFrame, view_.length, false); });
    MenuWave->addSeparator();
    add(MenuWave, "SelectAll", QStringLiteral("Выделить всё"), [this] { SelectAll(); });
    add(MenuWave, "ViewAll", QStringLiteral("Показать всё"), [this] { ViewAll(); });
    add(MenuWave, "ViewSelection", QStringLiteral("Показать выделение"), [this] { ViewSelection(); });
    add(MenuWave, "Undo", QStringLiteral("Отменить"), [this] { Undo(); });
    add(MenuWave, "Copy", QStringLiteral("Копировать"), [this] { Copy(); });
    add(MenuWave, "Channel", QStringLiteral("Канал"), [this] { Channel(); });

    MenuWaveRange = new QMenu(this);
    MenuWaveRange->setObjectName(QStringLiteral("MenuWaveRange"));
    add(MenuWaveRange, "RangeSelect", QStringLiteral("Выделить"), [this] { SetSelection(rangeStart, rangeEnd); });
    add(MenuWaveRange, "RangeZoom", QStringLiteral("Показать"), [this] { ShowRange(rangeStart, rangeEnd); });
    add(MenuWaveRange, "RangePlay", QStringLiteral("Играть"),
        [this] { transport().play(*document_, rangeStart, rangeEnd, false); });
    add(MenuWaveRange, "RangeCopy", QStringLiteral("Копировать"), [] {})->setVisible(false);

    MenuCue = new QMenu(this);
    MenuCue->setObjectName(QStringLiteral("MenuCue"));
    // Finds the cue's frame when the action fires, from its seconds. If the index no longer names
    // a cue, the clicked frame is used instead.
    auto cueFrame = [this] {
        Oap::CuePoint* cue = document_->cues.Get(menuCue_);
        return cue ? std::llround(cue->position * document_->rate()) : menuCueFrame_;
    };
    add(MenuCue, "MenuCuePlay", QStringLiteral("Играть"),
        [this, cueFrame] { transport().play(*document_, cueFrame(), view_.length, false); });
    add(MenuCue, "MenuCueMoveStart", QStringLiteral("Начальный маркер сюда"),
        [this, cueFrame] { SetSelection(cueFrame(), view_.selectionEnd); });
    add(MenuCue, "MenuCueMoveFinish", QStringLiteral("Конечный маркер сюда"),
        [this, cueFrame] { SetSelection(view_.selectionStart, cueFrame()); });
    add(MenuCue, "MenuCueMoveToStart", QStringLiteral("Переместить к начальному маркеру"),
        [this] { moveCue(menuCue_, view_.selectionStart); });
    add(MenuCue, "MenuCueMoveToFinish", QStringLiteral("Переместить к конечному маркеру"),
        [this] { moveCue(menuCue_, view_.selectionEnd); });
    add(MenuCue, "MenuCueNew", QStringLiteral("Новая метка..."), [this] {
        // editCue may be unset; the cue strip is repainted either way.
        if (editCue)
            editCue(*this, -1, menuCueFrame_);
        cueBox->update();
    });
    add(MenuCue, "MenuCueEdit", QStringLiteral("Изменить..."), [this, cueFrame] {
        if (editCue)
            editCue(*this, menuCue_, cueFrame());
        cueBox->update();
    });
    add(MenuCue, "MenuCueDelete", QStringLiteral("Удалить"), [this] {
        // The undo record is taken before the cue is removed.
        document_->recordCueUndo("Delete Cue", true);
        document_->cues.Remove(menuCue_);
        cueBox->update();
    });
}

void TWaveView::showWaveMenu(const QPoint& at)
{
    MenuWave->popup(at);
}

void TWaveView::showRangeMenu(const QPoint& at)
{
    MenuWaveRange->popup(at);
}

// Off a cue, only MenuCueNew stays visible. On a cue, moving the start marker there is enabled
// only if the cue is not after the finish, and moving the finish only if the cue is not before the
// start. With a selection of 1000..2000, a cue at 2500 allows only the finish move.
void TWaveView::prepareCueMenu(int cue, int64_t frame)
{
    menuCue_ = cue;
    menuCueFrame_ = frame;
    bool onCue = cue >= 0 && cue < document_->cues.count;
    for (QAction* action : MenuCue->actions())
        action->setVisible(onCue || action->objectName() == QLatin1String("MenuCueNew"));
    if (!onCue)
        return;
    int64_t cueAt = std::llround(document_->cues.Get(cue)->position * document_->rate());
    for (QAction* action : MenuCue->actions()) {
        if (action->objectName() == QLatin1String("MenuCueMoveStart"))
            action->setEnabled(cueAt <= view_.selectionEnd);
        if (action->objectName() == QLatin1String("MenuCueMoveFinish"))
            action->setEnabled(cueAt >= view_.selectionStart);
    }
}

void TWaveView::showCueMenu(int cue, int64_t frame, const QPoint& at)
{
    prepareCueMenu(cue, frame);
    MenuCue->popup(at);
}

void TWaveView::SelectAll()
{
    SetSelection(0, view_.length);
}

void TWaveView::ViewAll()
{
    SetView(0, view_.length);
}

void TWaveView::ViewSelection()
{
    // A caret leaves the view unchanged.
    if (view_.selectionEnd > view_.selectionStart)
        ShowRange(view_.selectionStart, view_.selectionEnd);
}

void TWaveView::Undo()
{
    // Does nothing when there is nothing to undo; afterwards documentChanged re-reads the
    // document's length and selection.
    if (!document_->canUndo())
        return;
    document_->undoLast(false);
    documentChanged();
}

void TWaveView::Copy()
{
    document_->copyToClipboard();
}

void TWaveView::Channel()
{
    // Only stereo sounds cycle the edited channel: both (−1) → left (1) → right (2) → both; any
    // other value returns to both.
    if (document_->channels() != 2)
        return;
    int& selection = document_->channelSelection;
    selection = selection == -1 ? 1 : selection == 1 ? 2 : -1;
    Redraw(afterSelectionChange);
}

// The mouseWheel option chooses the behaviour: 2 turns the wheel into arrow keys (Up/Down with
// Control, Left/Right without), 1 leaves it unhandled, and any other value zooms.
bool TWaveView::wheelOver(QWidget* box, QWheelEvent* event)
{
    int turn = event->angleDelta().y();
    if (turn == 0 || view_.length == 0)
        return false;
    bool control = event->modifiers() & Qt::ControlModifier;
    bool away = turn > 0; // away from the user
    switch (waveOptions().mouseWheel) {
    case 2:
        arrowKey(control ? (away ? Qt::Key_Up : Qt::Key_Down) : (away ? Qt::Key_Left : Qt::Key_Right), {});
        return true;
    case 1:
        return false; // the playback speed belongs to the main window
    default:
        break;
    }
    QPointF at = event->position();
    if (control) {
        // Over the wave box the fraction is the pointer's height from the bottom: in a 101-row
        // box, y = 25 gives 1 − 25/100 = 0.75. Other boxes use the middle.
        double fraction = box == waveBox ? 1.0 - at.y() / std::max(1, box->height() - 1) : 0.5;
        AmplitudeView next = amplitude_;
        if (next.wheelZoom(away, fraction))
            SetAmplitudeRange(next.low, next.high);
        return true;
    }
    if (box == overviewBox) {
        // Over the overview, the view zooms about the frame under the pointer.
        int64_t frame = overviewBox->mapping().columnToFrame(static_cast<int>(at.x()));
        if (view_.overviewZoom(away, frame)) {
            Redraw(afterViewChange);
            emit viewChanged();
        }
        return true;
    }
    // The time zoom anchors at the pointer's horizontal fraction, clamped to 0..1: x = 250 in a
    // 501-column box gives 0.5. Other boxes use the middle.
    double fraction = box == waveBox ? std::clamp(at.x() / std::max(1, waveBox->width() - 1), 0.0, 1.0) : 0.5;
    if (view_.wheelZoom(away, fraction)) {
        Redraw(afterViewChange);
        emit viewChanged();
    }
    return true;
}

// Plain Left/Right scroll by view_.scrollStep. Shift moves the start marker and Shift+Control the
// finish marker by view_.markerStep, while Control alone does nothing. Up/Down without modifiers
// step the amplitude range by a tenth.
void TWaveView::arrowKey(int key, Qt::KeyboardModifiers modifiers)
{
    bool shift = modifiers & Qt::ShiftModifier;
    bool control = modifiers & Qt::ControlModifier;
    syncFromDocument();
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        int direction = key == Qt::Key_Left ? -1 : 1;
        if (!shift && !control) {
            ScrollTo(view_.viewStart + direction * view_.scrollStep());
            return;
        }
        if (!shift)
            return;
        // Both old/new pairs are passed to markerMoved, and the new selection is written to the
        // document before the redraw.
        int64_t startBefore = view_.selectionStart, finishBefore = view_.selectionEnd;
        bool changed = control ? view_.moveFinishMarker(direction * view_.markerStep())
                               : view_.moveStartMarker(direction * view_.markerStep());
        if (changed) {
            document_->selectionStart = view_.selectionStart;
            document_->selectionEnd = view_.selectionEnd;
            waveBox->markerMoved(startBefore, view_.selectionStart);
            waveBox->markerMoved(finishBefore, view_.selectionEnd);
            Redraw(afterSelectionChange);
            emit selectionChanged();
        }
        return;
    }
    case Qt::Key_Up:
    case Qt::Key_Down: {
        if (shift || control)
            return;
        AmplitudeView next = amplitude_;
        if (next.scrollBy(key == Qt::Key_Up ? 0.1 : -0.1))
            SetAmplitudeRange(next.low, next.high);
        return;
    }
    default:
        return;
    }
}

void TWaveView::keyPressEvent(QKeyEvent* event)
{
    // An empty sound ignores every key, so Qt passes them to the parent. Only Shift and Control
    // are considered.
    if (document_->length() == 0) {
        event->ignore();
        return;
    }
    Qt::KeyboardModifiers modifiers = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    bool shift = modifiers & Qt::ShiftModifier, control = modifiers & Qt::ControlModifier;
    Transport& player = transport();
    switch (event->key()) {
    case Qt::Key_Space:
        if (control)
            break;
        // Space stops playback when playing, otherwise plays the selection; Shift+Space always
        // starts playing, with the shift flag passed on.
        if (player.isPlaying(*document_) && !shift)
            player.stop(*document_);
        else
            player.play(*document_, view_.selectionStart, view_.selectionEnd, shift);
        return;
    case Qt::Key_Escape:
        if (shift)
            break;
        // Escape and Pause act on playback, or on recording with Control.
        control ? player.stopRecording(*document_) : player.stop(*document_);
        return;
    case Qt::Key_Pause:
        if (shift)
            break;
        control ? player.pauseRecording(*document_) : player.pause(*document_);
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        arrowKey(event->key(), modifiers);
        return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (modifiers)
            break;
        // Scrolls a whole view width; if playback follows the view, it restarts from the new view
        // start to the end of the sound.
        ScrollTo(view_.viewStart + (event->key() == Qt::Key_PageUp ? -1 : 1) * view_.viewLength());
        if (player.isFollowingView())
            player.play(*document_, view_.viewStart, view_.length, false);
        return;
    case Qt::Key_Home:
    case Qt::Key_End:
        if (shift)
            break;
        if (control) {
            ScrollTo(event->key() == Qt::Key_Home ? 0 : view_.length);
        } else {
            // The main window's ViewStart and ViewFinish: scroll to the start
            // or the finish marker.
            ScrollTo(event->key() == Qt::Key_Home ? view_.selectionStart : view_.selectionEnd);
        }
        return;
    default:
        break;
    }
    // Keys not handled above fall through to the base widget.
    TWaveForm::keyPressEvent(event);
}

QString TWaveView::closeQuestion() const
{
    // Quotes just the file-name part of the window title.
    return QLatin1Char('"') + QFileInfo(windowTitle()).fileName() + QStringLiteral("\" ")
        + QString::fromUtf8("изменен.\n\nСохранить изменения?");
}

void TWaveView::closeEvent(QCloseEvent* event)
{
    // Playback and recording are stopped before asking. An unmodified document closes at once.
    transport().stop(*document_);
    transport().stopRecording(*document_);
    if (!document_->modified) {
        event->accept();
        return;
    }
    switch (messageBoxes().question(this, closeQuestion())) {
    case MessageBoxes::Yes:
        // Yes closes only if a save handler is set and reports success, No discards, and any other
        // answer cancels the close.
        if (save && save(*this))
            event->accept();
        else
            event->ignore();
        return;
    case MessageBoxes::No:
        event->accept();
        return;
    default:
        event->ignore();
        return;
    }
}

// Same stack as the base layout, but 18 more pixels are kept free for the horizontal bar when the
// whole sound is not shown: a 400-pixel-high widget gives a 320-row wave box with the whole sound,
// 302 otherwise. The vertical bar sits beside the wave box and shows only while the amplitude
// range is zoomed.
void TWaveView::layoutBoxes()
{
    int w = width();
    bool whole = view_.wholeSoundShown();
    int h = std::max(1, height() - (whole ? 80 : 98));
    int boxWidth = std::max(1, w - 36);
    waveBox->setGeometry(16, 2, boxWidth, h);
    cueBox->setGeometry(16, h + 2, boxWidth, 10);
    axisBox->setGeometry(16, h + 12, boxWidth, 16);
    overviewBox->setGeometry(16, h + 34, boxWidth, 30);
    bottomAxisBox->setGeometry(16, h + 64, boxWidth, 14);
    HBar->setGeometry(0, height() - 18, w, 18);
    HBar->setVisible(!whole);
    VBar->setGeometry(w - 18, 2, 16, h);
    VBar->setVisible(amplitude_.zoomed());
}

void TWaveView::scrollBarsChanged()
{
    // settingBars_ makes a nested call return at once while the bar values are being set. Layout
    // follows because bar visibility changes the wave box's height.
    if (settingBars_)
        return;
    settingBars_ = true;
    HBar->setValue(view_.thumbPosition());
    VBar->setValue(amplitude_.thumbPosition());
    settingBars_ = false;
    layoutBoxes();
}
