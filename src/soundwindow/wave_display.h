#pragma once

#include "soundwindow/editor_context.h"
#include "soundwindow/sound_view.h"
#include "soundwindow/axis_box.h"
#include "soundwindow/cue_box.h"
#include "soundwindow/overview_box.h"
#include "soundwindow/wave_box.h"

#include <QWidget>

#include <functional>
#include <memory>

class QMenu;
class QScrollBar;

// The sound window's base: owns the document, the view, the amplitude range
// and the four display boxes; every change of view or selection goes
// through here and is clamped here.
class WaveDisplay : public QWidget {
    Q_OBJECT
public:
    // Repaint requests: each bit names what shows a changed value.
    enum RedrawBits {
        RedrawWave = 0x002, // the wave box's picture (view moved)
        RedrawOverviewFrame = 0x004, // the frame of the visible range
        RedrawSelection = 0x008, // both pictures: their selection colours
        RedrawStatus = 0x010,
        RedrawAxes = 0x040, // time axes and cue bar
        RedrawScrollBars = 0x800,
        RedrawMarker = 0x1000, // a dragged marker line (strips only)
    };
    static constexpr int afterSelectionChange = RedrawSelection | RedrawStatus | RedrawAxes;
    static constexpr int afterViewChange
        = afterSelectionChange | RedrawWave | RedrawOverviewFrame | RedrawScrollBars;

    WaveDisplay(EditorContext& context, std::unique_ptr<SoundDocument> document, QWidget* parent = nullptr);
    ~WaveDisplay() override;

    SoundDocument& document() { return *document_; }
    EditorContext& context() const { return context_; }
    const WaveOptions& options() const { return context_.waveOptions; }
    Transport& transport() const { return context_.transport(); }

    bool setView(int64_t start, int64_t end);
    bool scrollTo(int64_t start);
    bool showRange(int64_t start, int64_t end);
    bool setSelection(int64_t start, int64_t end);
    void beginMarkerDrag(bool startMarker);
    bool dragMarkerTo(int64_t frame);
    bool endMarkerDrag();
    bool setAmplitudeRange(float low, float high);

    int64_t viewStart() const { return view_.viewStart; }
    int64_t viewEnd() const { return view_.viewEnd; }
    int64_t selectionStart() const { return view_.selectionStart(); }
    int64_t selectionEnd() const { return view_.selectionEnd(); }
    float amplitudeLow() const { return amplitude_.low; }
    float amplitudeHigh() const { return amplitude_.high; }
    const SoundView& view() const { return view_; }
    const AmplitudeView& amplitude() const { return amplitude_; }
    // The markers as drawn: the pending ones while a marker is dragged.
    int64_t shownStart() const { return view_.dragging ? view_.pendingMarkerStart : view_.selectionStart(); }
    int64_t shownFinish() const { return view_.dragging ? view_.pendingMarkerEnd : view_.selectionEnd(); }

    // After a save: the title follows the file name; with rescan the peaks
    // are computed again.
    void soundChanged(bool rescan);
    // After an edit of the document: length, selection and peaks follow it.
    void documentChanged();
    void redraw(int bits);

    // Marker snapping, when the option is on and the view shows more
    // frames than pixels.
    int64_t snapped(int64_t marker, bool startMarker);
    // The quietest frame near marker within [low, high], whatever the option.
    int64_t zeroCrossing(int64_t marker, int64_t low, int64_t high);

    // The commands of the main window that work on the view and markers.
    void storeRange();
    bool recallRange();
    bool viewPrevious();
    bool snapMarkers();
    // A cue at frame, one undoable step.
    void dropCue(int64_t frame);
    // The start marker to the next (or previous) cue after (before) it.
    bool jumpToCue(bool next);

    void setStatusText(const QString& text);
    QString statusText() const { return status_; }

    // Pop-up state set by the boxes before a menu opens.
    int64_t popupFrame = 0;
    int64_t rangeStart = 0, rangeEnd = 0;
    virtual void showWaveMenu(const QPoint&) { }
    virtual void showRangeMenu(const QPoint&) { }
    virtual void showCueMenu(int, int64_t, const QPoint&) { }
    // The cue editor dialog is not part of the sound window.
    std::function<void(WaveDisplay&, int cue, int64_t frame)> editCue;
    // Moves a cue as one undoable step.
    void moveCue(int index, int64_t frame);

    // The wheel over a box; answers whether it was taken.
    virtual bool wheelOver(QWidget* box, QWheelEvent* event);

    WaveBox* waveBox;
    OverviewBox* overviewBox;
    CueBox* cueBox;
    AxisBox* axisBox;
    AxisBox* bottomAxisBox;

signals:
    void statusChanged(const QString& text);
    void selectionChanged();
    void viewChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    virtual void layoutBoxes();
    virtual void scrollBarsChanged() { }
    void syncFromDocument();
    void applyInitialZoom();

    EditorContext& context_;
    std::unique_ptr<SoundDocument> document_;
    SoundView view_;
    AmplitudeView amplitude_;
    QString status_;
    bool zoomApplied_ = false;
};
