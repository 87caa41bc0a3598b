/*
 * Runs a sound window's widgets on top of WaveDisplay: two scroll bars, three popup menus, wheel
 * and key handling, the close question and the layout of the boxes. Every view change is computed
 * on view_ (a SoundView) or on a copy of amplitude_ and then applied through scrollTo, setView,
 * showRange, setSelection or setAmplitudeRange. scrollBarsChanged rebuilds both bars from the view
 * and the amplitude range and then lays the boxes out, because which bars are visible depends on
 * both. Playback and recording go through transport().
 */
#include "soundwindow/sound_window.h"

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

SoundWindow::SoundWindow(EditorContext& context, std::unique_ptr<SoundDocument> document, QWidget* parent)
    : WaveDisplay(context, std::move(document), parent)
{
    setFocusPolicy(Qt::StrongFocus);
    hBar = new QScrollBar(Qt::Horizontal, this);
    vBar = new QScrollBar(Qt::Vertical, this);
    // Both bars start over the full 16384 steps; scrollBarsChanged later narrows the horizontal
    // range to leave room for the handle.
    hBar->setRange(0, SoundView::scrollRange);
    vBar->setRange(0, SoundView::scrollRange);
    hBar->setObjectName(QStringLiteral("HBar"));
    vBar->setObjectName(QStringLiteral("VBar"));
    hBar->setFocusPolicy(Qt::NoFocus);
    vBar->setFocusPolicy(Qt::NoFocus);
    connect(hBar, &QScrollBar::actionTriggered, this, [this](int action) {
        // A line is a tenth of the view, at least one frame, and a page is the whole view; other
        // actions, such as dragging the handle, are left to sliderMoved and sliderReleased.
        int64_t line = std::max<int64_t>(1, view_.viewLength() / 10);
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
            scrollTo(view_.viewStart + line);
            break;
        case QAbstractSlider::SliderSingleStepSub:
            scrollTo(view_.viewStart - line);
            break;
        case QAbstractSlider::SliderPageStepAdd:
            scrollTo(view_.viewStart + view_.viewLength());
            break;
        case QAbstractSlider::SliderPageStepSub:
            scrollTo(view_.viewStart - view_.viewLength());
            break;
        default:
            return;
        }
        // The bar's own step is replaced by ours.
        QMetaObject::invokeMethod(
            this, [this] { scrollBarsChanged(); }, Qt::QueuedConnection);
    });
    connect(hBar, &QScrollBar::sliderMoved, this, [this](int position) {
        // Live only while the view is short enough to redraw at once.
        if (view_.viewLength() <= 100LL * std::max(1, waveBox->width()))
            scrollTo(view_.frameAtThumb(position));
    });
    // Release always applies the final position, so a view too long to follow during the drag
    // jumps there once.
    connect(hBar, &QScrollBar::sliderReleased, this, [this] { scrollTo(view_.frameAtThumb(hBar->sliderPosition())); });
    connect(vBar, &QScrollBar::actionTriggered, this, [this](int action) {
        // The vertical bar's values grow downwards, so adding moves the range down: a line is a
        // tenth of the range's height and a page the whole height.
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
        // The change is tried on a copy and reaches amplitude_ only through setAmplitudeRange.
        AmplitudeView next = amplitude_;
        if (next.scrollBy(parts))
            setAmplitudeRange(next.low, next.high);
        QMetaObject::invokeMethod(
            this, [this] { scrollBarsChanged(); }, Qt::QueuedConnection);
    });
    connect(vBar, &QScrollBar::sliderMoved, this, [this](int position) {
        AmplitudeView next = amplitude_;
        if (next.setThumb(position))
            setAmplitudeRange(next.low, next.high);
    });
    buildMenus();
    scrollBarsChanged();
}

void SoundWindow::buildMenus()
{
    // Each action gets an object name so prepareCueMenu can find it again.
    auto add = [this](QMenu* menu, const char* name, const QString& text, auto slot) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    menuWave = new QMenu(this);
    menuWave->setObjectName(QStringLiteral("MenuWave"));
    add(menuWave, "Setstartmarker", QStringLiteral("Установить начальный маркер"),
        [this] { setSelection(popupFrame, std::max(popupFrame, view_.selectionEnd())); });
    add(menuWave, "Setfinishmarker", QStringLiteral("Установить конечный маркер"),
        [this] { setSelection(std::min(popupFrame, view_.selectionStart()), popupFrame); });
    add(menuWave, "Playfromhere", QStringLiteral("Играть отсюда"),
        [this] { transport().play(*document_, popupFrame, view_.length(), Transport::PlayCommand::First); });
    menuWave->addSeparator();
    add(menuWave, "SelectAll", QStringLiteral("Выделить всё"), [this] { selectAll(); });
    add(menuWave, "ViewAll", QStringLiteral("Показать всё"), [this] { viewAll(); });
    add(menuWave, "ViewSelection", QStringLiteral("Показать выделение"), [this] { viewSelection(); });
    add(menuWave, "Undo", QStringLiteral("Отменить"), [this] { undo(); });
    add(menuWave, "Copy", QStringLiteral("Копировать"), [this] { copy(); });
    add(menuWave, "Channel", QStringLiteral("Канал"), [this] { channel(); });

    menuWaveRange = new QMenu(this);
    menuWaveRange->setObjectName(QStringLiteral("MenuWaveRange"));
    add(menuWaveRange, "RangeSelect", QStringLiteral("Выделить"), [this] { setSelection(rangeStart, rangeEnd); });
    add(menuWaveRange, "RangeZoom", QStringLiteral("Показать"), [this] { showRange(rangeStart, rangeEnd); });
    add(menuWaveRange, "RangePlay", QStringLiteral("Играть"),
        [this] { transport().play(*document_, rangeStart, rangeEnd, Transport::PlayCommand::First); });
    add(menuWaveRange, "RangeCopy", QStringLiteral("Копировать"), [] {})->setVisible(false);

    menuCue = new QMenu(this);
    menuCue->setObjectName(QStringLiteral("MenuCue"));
    auto cueFrame = [this] {
        Oap::CuePoint* cue = document_->cues.Get(menuCue_);
        // A cue's frame is its position times the rate, rounded; with no cue at menuCue_ the frame
        // the menu was opened at is used.
        return cue ? std::llround(cue->position * document_->rate()) : menuCueFrame_;
    };
    add(menuCue, "MenuCuePlay", QStringLiteral("Играть"),
        [this, cueFrame] { transport().play(*document_, cueFrame(), view_.length(), Transport::PlayCommand::First); });
    add(menuCue, "MenuCueMoveStart", QStringLiteral("Начальный маркер сюда"),
        [this, cueFrame] { setSelection(cueFrame(), view_.selectionEnd()); });
    add(menuCue, "MenuCueMoveFinish", QStringLiteral("Конечный маркер сюда"),
        [this, cueFrame] { setSelection(view_.selectionStart(), cueFrame()); });
    add(menuCue, "MenuCueMoveToStart", QStringLiteral("Переместить к начальному маркеру"),
        [this] { moveCue(menuCue_, view_.selectionStart()); });
    add(menuCue, "MenuCueMoveToFinish", QStringLiteral("Переместить к конечному маркеру"),
        [this] { moveCue(menuCue_, view_.selectionEnd()); });
    add(menuCue, "MenuCueNew", QStringLiteral("Новая метка..."), [this] {
        // editCue is optional; index -1 asks for a new cue at the menu's frame. The cue box is
        // repainted either way.
        if (editCue)
            editCue(*this, -1, menuCueFrame_);
        cueBox->update();
    });
    add(menuCue, "MenuCueEdit", QStringLiteral("Изменить..."), [this, cueFrame] {
        if (editCue)
            editCue(*this, menuCue_, cueFrame());
        cueBox->update();
    });
    add(menuCue, "MenuCueDelete", QStringLiteral("Удалить"), [this] {
        // The undo step is recorded before the cue is removed.
        document_->recordCueUndo("Delete Cue", true);
        document_->cues.Remove(menuCue_);
        cueBox->update();
    });
}

void SoundWindow::showWaveMenu(const QPoint& at)
{
    menuWave->popup(at);
}

void SoundWindow::showRangeMenu(const QPoint& at)
{
    menuWaveRange->popup(at);
}

void SoundWindow::prepareCueMenu(int cue, int64_t frame)
{
    menuCue_ = cue;
    menuCueFrame_ = frame;
    // Off a cue only MenuCueNew is shown; on one, moving a marker to the cue is enabled only where
    // it would not pass the other marker.
    bool onCue = cue >= 0 && cue < document_->cues.count;
    for (QAction* action : menuCue->actions())
        action->setVisible(onCue || action->objectName() == QLatin1String("MenuCueNew"));
    if (!onCue)
        return;
    int64_t cueAt = std::llround(document_->cues.Get(cue)->position * document_->rate());
    for (QAction* action : menuCue->actions()) {
        if (action->objectName() == QLatin1String("MenuCueMoveStart"))
            action->setEnabled(cueAt <= view_.selectionEnd());
        if (action->objectName() == QLatin1String("MenuCueMoveFinish"))
            action->setEnabled(cueAt >= view_.selectionStart());
    }
}

void SoundWindow::showCueMenu(int cue, int64_t frame, const QPoint& at)
{
    prepareCueMenu(cue, frame);
    menuCue->popup(at);
}

void SoundWindow::selectAll()
{
    setSelection(0, view_.length());
}

void SoundWindow::viewAll()
{
    setView(0, view_.length());
}

void SoundWindow::viewSelection()
{
    if (view_.selectionEnd() > view_.selectionStart())
        showRange(view_.selectionStart(), view_.selectionEnd());
}

void SoundWindow::undo()
{
    if (!document_->canUndo())
        return;
    document_->undoLast(false);
    documentChanged();
}

void SoundWindow::copy()
{
    document_->copyToClipboard();
}

void SoundWindow::channel()
{
    if (document_->channels() != 2)
        return;
    int& selection = document_->channelSelection;
    // Stereo only: the selection cycles -1, 1, 2 and back to -1.
    selection = selection == -1 ? 1 : selection == 1 ? 2 : -1;
    redraw(afterSelectionChange);
}

bool SoundWindow::wheelOver(QWidget* box, QWheelEvent* event)
{
    int turn = event->angleDelta().y();
    if (turn == 0 || view_.length() == 0)
        return false;
    bool control = event->modifiers() & Qt::ControlModifier;
    bool away = turn > 0; // away from the user
    switch (options().mouseWheel) {
    case WheelMode::Scroll:
        // A turn becomes an arrow key without modifiers: with Ctrl it moves the amplitude range up
        // or down, otherwise the view left or right.
        arrowKey(control ? (away ? Qt::Key_Up : Qt::Key_Down) : (away ? Qt::Key_Left : Qt::Key_Right), {});
        return true;
    case WheelMode::PlaybackSpeed:
        return false; // the playback speed belongs to the main window
    case WheelMode::Zoom:
        break;
    }
    QPointF at = event->position();
    if (control) {
        // Ctrl zooms the amplitude about the mouse's height from the bottom of the wave box (y 0
        // is fraction 1), or about the middle over other boxes.
        double fraction = box == waveBox ? 1.0 - at.y() / std::max(1, box->height() - 1) : 0.5;
        AmplitudeView next = amplitude_;
        if (next.wheelZoom(away, fraction))
            setAmplitudeRange(next.low, next.high);
        return true;
    }
    if (box == overviewBox) {
        // Over the overview the new span is centred on the frame under the mouse's column.
        int64_t frame = overviewBox->mapping().columnToFrame(static_cast<int>(at.x()));
        if (view_.overviewZoom(away, frame)) {
            redraw(afterViewChange);
            emit viewChanged();
        }
        return true;
    }
    // Elsewhere the view zooms about the mouse's place across the wave box, or about its middle
    // over other boxes.
    double fraction = box == waveBox ? std::clamp(at.x() / std::max(1, waveBox->width() - 1), 0.0, 1.0) : 0.5;
    if (view_.wheelZoom(away, fraction)) {
        redraw(afterViewChange);
        emit viewChanged();
    }
    return true;
}

void SoundWindow::arrowKey(int key, Qt::KeyboardModifiers modifiers)
{
    bool shift = modifiers & Qt::ShiftModifier;
    bool control = modifiers & Qt::ControlModifier;
    syncFromDocument();
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        int direction = key == Qt::Key_Left ? -1 : 1;
        if (!shift && !control) {
            scrollTo(view_.viewStart + direction * view_.scrollStep());
            return;
        }
        // Ctrl without Shift does nothing; Shift moves the start marker and Shift+Ctrl the finish
        // marker.
        if (!shift)
            return;
        int64_t startBefore = view_.selectionStart(), finishBefore = view_.selectionEnd();
        bool changed = control ? view_.moveFinishMarker(direction * view_.markerStep())
                               : view_.moveStartMarker(direction * view_.markerStep());
        if (changed) {
            // Both markers are reported with their old and new frames, since pushing one past the
            // other moves both.
            waveBox->markerMoved(startBefore, view_.selectionStart());
            waveBox->markerMoved(finishBefore, view_.selectionEnd());
            redraw(afterSelectionChange);
            emit selectionChanged();
        }
        return;
    }
    case Qt::Key_Up:
    case Qt::Key_Down: {
        if (shift || control)
            return;
        AmplitudeView next = amplitude_;
        // Up raises the range by a tenth of its height, Down lowers it.
        if (next.scrollBy(key == Qt::Key_Up ? 0.1 : -0.1))
            setAmplitudeRange(next.low, next.high);
        return;
    }
    default:
        return;
    }
}

void SoundWindow::keyPressEvent(QKeyEvent* event)
{
    // Keys are ignored, and so passed to the parent widget, while the document is empty.
    if (document_->length() == 0) {
        event->ignore();
        return;
    }
    // Only Shift and Ctrl are kept, so Alt or other modifiers do not change which case is taken.
    Qt::KeyboardModifiers modifiers = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    bool shift = modifiers & Qt::ShiftModifier, control = modifiers & Qt::ControlModifier;
    Transport& player = transport();
    switch (event->key()) {
    case Qt::Key_Space:
        if (control)
            break;
        // Space stops a playing document; Shift+Space always plays the selection with the second
        // command. Combinations that break here, such as Ctrl+Space, go on to WaveDisplay.
        if (player.isPlaying(*document_) && !shift)
            player.stop(*document_);
        else
            player.play(*document_, view_.selectionStart(), view_.selectionEnd(),
                shift ? Transport::PlayCommand::Second : Transport::PlayCommand::First);
        return;
    case Qt::Key_Escape:
        if (shift)
            break;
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
        scrollTo(view_.viewStart + (event->key() == Qt::Key_PageUp ? -1 : 1) * view_.viewLength());
        // When the transport follows the view, playing restarts from the new view's start to the
        // end of the sound.
        if (player.isFollowingView())
            player.play(*document_, view_.viewStart, view_.length(), Transport::PlayCommand::First);
        return;
    case Qt::Key_Home:
    case Qt::Key_End:
        if (shift)
            break;
        if (control) {
            scrollTo(event->key() == Qt::Key_Home ? 0 : view_.length());
        } else {
            // The main window's ViewStart and ViewFinish: scroll to the start
            // or the finish marker.
            scrollTo(event->key() == Qt::Key_Home ? view_.selectionStart() : view_.selectionEnd());
        }
        return;
    default:
        break;
    }
    WaveDisplay::keyPressEvent(event);
}

QString SoundWindow::closeQuestion() const
{
    return QLatin1Char('"') + QFileInfo(windowTitle()).fileName() + QStringLiteral("\" ")
        + QString::fromUtf8("изменен.\n\nСохранить изменения?");
}

void SoundWindow::closeEvent(QCloseEvent* event)
{
    // Playback and recording stop before the question, whether or not the close goes ahead.
    transport().stop(*document_);
    transport().stopRecording(*document_);
    if (!document_->modified) {
        event->accept();
        return;
    }
    switch (messageBoxesFor(this).question(this, closeQuestion())) {
    case MessageBoxes::Yes:
        // Yes closes only when a save callback is set and reports success; Cancel and any other
        // answer keep the window open.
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

void SoundWindow::layoutBoxes()
{
    int w = width();
    bool whole = view_.wholeSoundShown();
    // The wave box gets the height left after the strips below it (cue 10, axis 16, a 6-pixel gap,
    // overview 30, bottom axis 14) and 2-pixel margins, less 18 more for the horizontal bar when
    // only part of the sound is shown. A 400-pixel window showing the whole sound gives a
    // 320-pixel wave box.
    int h = std::max(1, height() - (whole ? 80 : 98));
    // Boxes start 16 pixels in and end 20 short of the right edge, where the vertical bar sits.
    int boxWidth = std::max(1, w - 36);
    waveBox->setGeometry(16, 2, boxWidth, h);
    cueBox->setGeometry(16, h + 2, boxWidth, 10);
    axisBox->setGeometry(16, h + 12, boxWidth, 16);
    overviewBox->setGeometry(16, h + 34, boxWidth, 30);
    bottomAxisBox->setGeometry(16, h + 64, boxWidth, 14);
    hBar->setGeometry(0, height() - 18, w, 18);
    hBar->setVisible(!whole);
    vBar->setGeometry(w - 18, 2, 16, h);
    vBar->setVisible(amplitude_.zoomed());
}

void SoundWindow::scrollBarsChanged()
{
    // The flag stops a nested call while the bars are being set.
    if (settingBars_)
        return;
    settingBars_ = true;
    // The handle's length shows how much of the sound is in view.
    int page = view_.thumbPage();
    // The range ends at 16384 less the page so it matches thumbPosition's cap: a page of 256 gives
    // 0..16128 and a line of 25.
    hBar->setRange(0, SoundView::scrollRange - page);
    hBar->setPageStep(page);
    hBar->setSingleStep(std::max(1, page / 10));
    hBar->setValue(view_.thumbPosition());
    vBar->setValue(amplitude_.thumbPosition());
    settingBars_ = false;
    // Laid out afterwards, since whether each bar shows depends on the view and the amplitude
    // zoom.
    layoutBoxes();
}
