/*
 * GUI tests of SoundWindow in a QMdiArea, driving real Qt mouse, key and wheel events. The sound
 * is a two-second 44100 Hz stereo file (88200 frames) that sox writes into a temporary store
 * folder. RecordingTransport logs each playback request as a string instead of playing, and
 * ScriptedBoxes answers message boxes and keeps their questions, so tests check what the window
 * asked for. SetUp opens the document, shows the host and waits for the wave box's peak scan;
 * tests that edit or rescroll call waitForPeaks again before ending. A few standalone tests build
 * their own windows for an empty sound, a one-pixel box, initial zoom and 16-bit readouts.
 */
#include "audiofile/test_support.h"
#include "document/undo.h"
#include "soundwindow/axis_box.h"
#include "soundwindow/sound_window.h"
#include "soundwindow/transport.h"
#include "soundwindow/wave_options.h"
#include "support/qt_application.h"
#include "support/temporary_store_folder.h"
#include "support/required_tools.h"
#include "support/test_editor.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Records what the window asked of playback.
class RecordingTransport : public Transport {
public:
    // Each entry is "play FROM TO", "second FROM TO", "stop", "pause", "stop recording" or "pause
    // recording", in call order. Tests compare these strings exactly.
    std::vector<std::string> calls;
    bool playing = false;

    void play(SoundDocument&, int64_t from, int64_t to, PlayCommand command) override
    {
        calls.push_back((command == PlayCommand::Second ? "second " : "play ") + std::to_string(from) + " " + std::to_string(to));
        // playing turns true on play and false on stop, so isPlaying answers with the state the
        // window's own calls produced. This is how a second Space press is expected to become
        // "stop".
        playing = true;
    }
    void stop(SoundDocument&) override
    {
        calls.push_back("stop");
        playing = false;
    }
    void pause(SoundDocument&) override { calls.push_back("pause"); }
    void stopRecording(SoundDocument&) override { calls.push_back("stop recording"); }
    void pauseRecording(SoundDocument&) override { calls.push_back("pause recording"); }
    bool isPlaying(const SoundDocument&) const override { return playing; }
    bool isRecording(const SoundDocument&) const override { return false; }
    bool isFollowingView() const override { return false; }
};

// Members are built in declaration order, which matters here. folder needs context's storage, path
// needs folder, and area is parented to host, which deletes it.
class SoundWindowTest : public ::testing::Test, WithApplication {
protected:
    // Declared first: the windows' sounds and stores need it until they go.
    TestEditorContext context;
    TemporaryStoreFolder folder { context.documents.storage() };
    std::string path = folder.path() + "/stereo.wav";
    QMainWindow host;
    QMdiArea* area = new QMdiArea(&host);
    // view and window are created in SetUp. After addSubWindow they belong to area's widget tree,
    // so the fixture never deletes them itself.
    SoundWindow* view = nullptr;
    QMdiSubWindow* window = nullptr;
    ScriptedBoxes boxes;
    RecordingTransport player;

    // testApplication must come before any widget. The sox check skips the test when the tool is
    // missing, before the transport or boxes are set up.
    void SetUp() override
    {
        testApplication();
        SKIP_WITHOUT(requireTool("sox"));
        context.setTransport(&player);
        boxes.answerFor(host);
        // The sound is two seconds of stereo at 44100 Hz and 16 bits, a 220 Hz sine on the left
        // and 330 Hz on the right. The spectral test relies on that split.
        runText("sox -R -n -r 44100 -c 2 -b 16 '" + path + "' synth 2 sine 220 sine 330 vol 0.8");
        host.setCentralWidget(area);
        host.resize(900, 500);
        auto document = std::make_unique<SoundDocument>(
            context.documents, path, TempFileKind, nullptr, SoundDocument::OpenOptions {});
        view = new SoundWindow(context, std::move(document));
        window = area->addSubWindow(view);
        window->resize(760, 360);
        host.show();
        window->show();
        // An ASSERT here only leaves SetUp, and gtest then skips the test body.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        waitForPeaks();
    }

    // Events are processed, the box is painted at once and up to 20 s is allowed for scanComplete.
    // Events are then processed again so the finished peaks reach the widget before a test reads
    // them.
    void waitForPeaks()
    {
        QApplication::processEvents();
        view->waveBox->repaint();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->waveBox->scanComplete(); }, 20000));
        QApplication::processEvents();
    }

    // The wave box's current mapping between columns and frames. Tests convert clicked columns
    // with it rather than computing frames themselves.
    FrameMapping map() const { return view->waveBox->mapping(); }

    // turn is the vertical angle delta: 120 is one notch away from the user and -120 one towards.
    // sendEvent delivers it synchronously, so the view has changed when wheel returns.
    void wheel(QWidget* box, QPoint at, int turn, Qt::KeyboardModifiers modifiers = {})
    {
        QWheelEvent event(
            at, box->mapToGlobal(at), QPoint(), QPoint(0, turn), Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &event);
    }
};

// The layout is fixed: the wave box sits 16 px in, is 36 px narrower and 80 px shorter than the
// window, and has the overview 34 px below its bottom edge. The whole 88200 frames are visible at
// first.
TEST_F(SoundWindowTest, OpensShowingTheWholeSoundInTheSpecifiedLayout)
{
    EXPECT_EQ(view->viewStart(), 0);
    EXPECT_EQ(view->viewEnd(), 88200);
    EXPECT_EQ(view->waveBox->x(), 16);
    EXPECT_EQ(view->waveBox->width(), view->width() - 36);
    EXPECT_EQ(view->waveBox->height(), view->height() - 80);
    EXPECT_EQ(view->overviewBox->y(), view->waveBox->height() + 34);
    EXPECT_FALSE(view->hBar->isVisible()) << "the whole sound needs no scroll bar";
    EXPECT_FALSE(view->vBar->isVisible()) << "hidden while the amplitude is -1 to 1";
    EXPECT_EQ(view->waveBox->channelAreas(), 2);
}

// Each selection end is the frame of the column pressed or released. The quarter-height row keeps
// every event inside the top channel's area.
TEST_F(SoundWindowTest, SelectingWithTheMouse)
{
    QWidget* box = view->waveBox;
    int y = box->height() / 4;
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(100, y));
    QTest::mouseMove(box, QPoint(200, y));
    QTest::mouseMove(box, QPoint(300, y));
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(300, y));
    EXPECT_EQ(view->selectionStart(), map().columnToFrame(100));
    EXPECT_EQ(view->selectionEnd(), map().columnToFrame(300));
    EXPECT_EQ(view->document().selectionStart, view->selectionStart()) << "the document holds the selection";

    // Right to left gives the same selection.
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(400, y));
    QTest::mouseMove(box, QPoint(350, y));
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(250, y));
    EXPECT_EQ(view->selectionStart(), map().columnToFrame(250));
    EXPECT_EQ(view->selectionEnd(), map().columnToFrame(400));
}

// With the selection at 0 and column 500, a click left of the finish moves only the start, and a
// click right of it moves the finish.
TEST_F(SoundWindowTest, AClickLeftOfTheFinishMovesTheStartMarker)
{
    QWidget* box = view->waveBox;
    view->setSelection(0, map().columnToFrame(500));
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(200, 20));
    EXPECT_EQ(view->selectionStart(), map().columnToFrame(200));
    EXPECT_EQ(view->selectionEnd(), map().columnToFrame(500));
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(600, 20));
    EXPECT_EQ(view->selectionEnd(), map().columnToFrame(600)) << "right of the finish moves the finish";
}

TEST_F(SoundWindowTest, MarkerClickModeSetsStartAndFinishWithTheButtons)
{
    // In this mode the left button sets the start and the right button the finish, and no menu
    // opens. With Ctrl held, the usual right-click menu returns and the finish stays put.
    context.waveOptions.markerClickMode = true;
    QWidget* box = view->waveBox;
    view->setSelection(0, 88200);
    int y = 2; // off the trace
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(120, y));
    EXPECT_EQ(view->selectionStart(), map().columnToFrame(120));
    QTest::mouseClick(box, Qt::RightButton, {}, QPoint(420, y));
    EXPECT_EQ(view->selectionEnd(), map().columnToFrame(420));
    EXPECT_FALSE(view->menuWave->isVisible()) << "no menu in marker click mode";
    // With Ctrl the ordinary rules apply: a right click opens the menu.
    QTest::mouseClick(box, Qt::RightButton, Qt::ControlModifier, QPoint(300, y));
    EXPECT_TRUE(view->menuWave->isVisible());
    view->menuWave->hide();
    EXPECT_EQ(view->selectionEnd(), map().columnToFrame(420));
}

TEST_F(SoundWindowTest, DraggingTheStartMarkerStopsAtTheFinish)
{
    QWidget* box = view->waveBox;
    // Pressing 3 px right of the start marker's column still grabs it. Dragging to column 450,
    // past the finish at column 300, holds the shown start at the finish, and the release leaves
    // both ends there.
    int64_t start = map().columnToFrame(100), finish = map().columnToFrame(300);
    view->setSelection(start, finish);
    int startColumn = map().frameToColumn(start);
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(startColumn + 3, 20));
    EXPECT_EQ(view->waveBox->dragState(), WaveBox::MovingStart);
    QTest::mouseMove(box, QPoint(450, 20));
    EXPECT_EQ(view->shownStart(), finish);
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(500, 20));
    EXPECT_EQ(view->selectionStart(), finish);
    EXPECT_EQ(view->selectionEnd(), finish);
}

TEST_F(SoundWindowTest, ShiftArrowsMoveTheMarkers)
{
    // The rows run one after another on the same window, so each expects the state the previous
    // key left. The plain Right key moves the view start from 10000 to 10500, a twentieth of the
    // 10000-frame view.
    view->setView(10000, 20000); // marker step 100 frames, scroll step 500
    view->setSelection(12000, 15000);
    view->setFocus();
    struct Row {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int64_t start, finish, viewStart;
    } rows[] = {
        { "Shift+Right moves the start", Qt::Key_Right, Qt::ShiftModifier, 12100, 15000, 10000 },
        { "Shift+Left moves it back", Qt::Key_Left, Qt::ShiftModifier, 12000, 15000, 10000 },
        { "Shift+Ctrl+Left moves the finish", Qt::Key_Left, Qt::ShiftModifier | Qt::ControlModifier, 12000, 14900,
            10000 },
        { "Ctrl alone leaves the selection", Qt::Key_Left, Qt::ControlModifier, 12000, 14900, 10000 },
        { "Right scrolls a twentieth of the view", Qt::Key_Right, {}, 12000, 14900, 10500 },
    };
    for (const auto& row : rows) {
        QTest::keyClick(view, row.key, row.modifiers);
        EXPECT_EQ(view->selectionStart(), row.start) << row.name;
        EXPECT_EQ(view->selectionEnd(), row.finish) << row.name;
        EXPECT_EQ(view->viewStart(), row.viewStart) << row.name;
    }
    // Pushing the start past the finish takes both markers along.
    view->setSelection(14850, 14900);
    // The selection is 14850..14900. A marker step of 100 puts the start at 14950, beyond the
    // finish, so both markers end at 14950.
    QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(view->selectionStart(), 14950);
    EXPECT_EQ(view->selectionEnd(), 14950);
}

TEST_F(SoundWindowTest, WheelZoomKeepsTheViewEdgeUnderTheMouse)
{
    // The last column is width - 1. Using the full width would put the mouse outside the view.
    QWidget* box = view->waveBox;
    int right = box->width() - 1;
    view->setView(20000, 60000);
    // The view is 20000..60000 (40000 frames). Zooming in to 30000 frames at the left edge gives
    // 20000..50000. Zooming in again at the right edge gives 22500 frames ending at 50000, so it
    // starts at 27500. Zooming out to 33750 frames ends at 50000 and starts at 16250.
    wheel(box, QPoint(0, 20), 120);
    EXPECT_EQ(view->viewStart(), 20000) << "zoomed in at the left edge";
    EXPECT_EQ(view->viewEnd(), 50000);
    wheel(box, QPoint(right, 20), 120);
    EXPECT_EQ(view->viewEnd(), 50000) << "zoomed in at the right edge";
    EXPECT_EQ(view->viewStart(), 27500);
    wheel(box, QPoint(right, 20), -120);
    EXPECT_EQ(view->viewEnd(), 50000) << "zoomed out at the right edge";
    EXPECT_EQ(view->viewStart(), 16250);
    EXPECT_TRUE(view->hBar->isVisible());
    waitForPeaks();
}

TEST_F(SoundWindowTest, ControlWheelZoomsTheAmplitudeAndShowsTheVerticalBar)
{
    QWidget* box = view->waveBox;
    // Ctrl+wheel at the bottom row zooms the amplitude with -1 kept under the mouse, leaving the
    // range -1..0.5 (length 1.5). Up then raises the top by a tenth of that range, to 0.65.
    // Zooming out at the middle restores -1..1 and hides the bar.
    wheel(box, QPoint(50, box->height() - 1), 120, Qt::ControlModifier);
    EXPECT_FLOAT_EQ(view->amplitudeLow(), -1.0f) << "the bottom stays under the mouse";
    EXPECT_FLOAT_EQ(view->amplitudeHigh(), 0.5f);
    EXPECT_TRUE(view->vBar->isVisible());
    QTest::keyClick(view, Qt::Key_Up);
    EXPECT_FLOAT_EQ(view->amplitudeHigh(), 0.65f);
    wheel(box, QPoint(50, box->height() / 2), -120, Qt::ControlModifier);
    EXPECT_FLOAT_EQ(view->amplitudeLow(), -1.0f);
    EXPECT_FLOAT_EQ(view->amplitudeHigh(), 1.0f);
    EXPECT_FALSE(view->vBar->isVisible());
}

TEST_F(SoundWindowTest, CloseQuestionFollowsTheScriptedAnswer)
{
    view->document().modified = true;
    const QString question = QString::fromUtf8("\"stereo.wav\" изменен.\n\nСохранить изменения?");
    struct Row {
        const char* name;
        MessageBoxes::Answer answer;
        bool saves;
        bool closes;
    } rows[] = {
        { "Cancel keeps the window", MessageBoxes::Cancel, false, false },
        { "Yes with a failed save keeps it", MessageBoxes::Yes, false, false },
        { "Yes with a save closes it", MessageBoxes::Yes, true, true },
    };
    // Each row clears the recorded questions and replaces save with a counter. Cancel saves
    // nothing and stays open. Yes with a save that returns false saves once and stays open. Yes
    // with a save that succeeds closes.
    for (const auto& row : rows) {
        boxes.questions.clear();
        boxes.answer = row.answer;
        int saves = 0;
        view->save = [&](SoundWindow&) {
            ++saves;
            return row.saves;
        };
        // QWidget::close returns whether the window really closed.
        bool closed = window->close();
        EXPECT_EQ(closed, row.closes) << row.name;
        ASSERT_EQ(boxes.questions.size(), 1) << row.name;
        EXPECT_EQ(boxes.questions[0], question) << row.name;
        EXPECT_EQ(saves, row.answer == MessageBoxes::Yes ? 1 : 0) << row.name;
        // Once closed the window is gone from the area, so no later rows can run.
        if (closed)
            return;
    }
}

// Answering No closes the window with no save call. It still asks exactly one question, and
// playback is expected to have received "stop".
TEST_F(SoundWindowTest, NoClosesWithoutSavingAndAnUnmodifiedSoundAsksNothing)
{
    view->document().modified = true;
    boxes.answer = MessageBoxes::No;
    bool saved = false;
    view->save = [&](SoundWindow&) { return saved = true; };
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(saved);
    EXPECT_EQ(boxes.questions.size(), 1);
    EXPECT_NE(std::find(player.calls.begin(), player.calls.end(), "stop"), player.calls.end())
        << "playback of the window stops first";
}

TEST_F(SoundWindowTest, AnUnmodifiedSoundClosesWithoutAQuestion)
{
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(boxes.questions.isEmpty());
}

TEST_F(SoundWindowTest, HomeAndEndScrollToTheMarkersAndWithCtrlToTheEnds)
{
    // The view is 10000 frames long, with the selection at 10000..60000. Home and End put the view
    // start at the start and finish markers, and Ctrl puts it at 0 and at 88200 - 10000 = 78200.
    // PageUp then moves back one view length to 68200, and PageDown returns to 78200. Every step
    // keeps the length at 10000.
    view->setView(30000, 40000);
    view->setSelection(10000, 60000);
    struct Row {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int64_t start;
    } rows[] = {
        { Qt::Key_Home, {}, 10000 },
        { Qt::Key_End, {}, 60000 },
        { Qt::Key_Home, Qt::ControlModifier, 0 },
        { Qt::Key_End, Qt::ControlModifier, 88200 - 10000 },
        { Qt::Key_PageUp, {}, 88200 - 20000 },
        { Qt::Key_PageDown, {}, 88200 - 10000 },
    };
    for (const auto& row : rows) {
        QTest::keyClick(view, row.key, row.modifiers);
        EXPECT_EQ(view->viewStart(), row.start) << row.key << " " << row.modifiers;
        EXPECT_EQ(view->view().viewLength(), 10000);
    }
}

TEST_F(SoundWindowTest, SpaceAndEscapeGoToTheTransport)
{
    // Space plays the selection. The second Space stops, because the transport now reports
    // playing. Shift+Space plays it with PlayCommand::Second, and Ctrl+Escape stops recording.
    view->setSelection(1000, 5000);
    QTest::keyClick(view, Qt::Key_Space);
    QTest::keyClick(view, Qt::Key_Space);
    QTest::keyClick(view, Qt::Key_Space, Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key_Escape, Qt::ControlModifier);
    std::vector<std::string> expected { "play 1000 5000", "stop", "second 1000 5000", "stop recording" };
    EXPECT_EQ(player.calls, expected);
}

TEST_F(SoundWindowTest, MovingThePlayCursorRepaintsWithoutRescanning)
{
    // The cursor crosses the whole sound in 0.1 s steps, and each step repaints. The count of scan
    // requests must not grow, and the peaks must stay complete.
    int scans = view->waveBox->scansRequested();
    for (int64_t frame = 0; frame < 88200; frame += 4410) {
        view->waveBox->setPlayCursor(frame);
        view->waveBox->repaint();
    }
    EXPECT_EQ(view->waveBox->scansRequested(), scans);
    EXPECT_TRUE(view->waveBox->scanComplete());
}

TEST_F(SoundWindowTest, ScrollLockFollowsThePlayCursorOnlyInLongViews)
{
    context.waveOptions.scrollLock = true;
    // A 4410-frame (0.1 s) view must not follow the cursor. A 22050-frame view does: the cursor at
    // 60000 is below 88200 - 22050 = 66150, so the view start is expected at 60000.
    view->setView(0, 4410); // 0.1 s: too short to follow
    view->waveBox->setPlayCursor(50000);
    EXPECT_EQ(view->viewStart(), 0);
    view->setView(0, 22050); // 0.5 s
    view->waveBox->setPlayCursor(60000);
    EXPECT_EQ(view->viewStart(), 60000 - 0 > 88200 - 22050 ? 88200 - 22050 : 60000);
}

TEST_F(SoundWindowTest, RightClickMenusAndTheirCommands)
{
    QWidget* box = view->waveBox;
    view->setSelection(0, 88200);
    // A right click stores the frame under the pointer in popupFrame. The Setstartmarker action
    // then moves the start there.
    QTest::mouseClick(box, Qt::RightButton, {}, QPoint(150, 20));
    EXPECT_EQ(view->popupFrame, map().columnToFrame(150));
    EXPECT_TRUE(view->menuWave->isVisible());
    for (QAction* action : view->menuWave->actions())
        if (action->objectName() == QLatin1String("Setstartmarker"))
            action->trigger();
    view->menuWave->hide();
    EXPECT_EQ(view->selectionStart(), map().columnToFrame(150));

    // A right drag offers the range menu; RangeZoom shows the range.
    QTest::mousePress(box, Qt::RightButton, {}, QPoint(100, 20));
    QTest::mouseMove(box, QPoint(200, 20));
    QTest::mouseRelease(box, Qt::RightButton, {}, QPoint(300, 20));
    EXPECT_TRUE(view->menuWaveRange->isVisible());
    int64_t from = map().columnToFrame(100), to = map().columnToFrame(300);
    for (QAction* action : view->menuWaveRange->actions()) {
        if (action->objectName() == QLatin1String("RangeCopy"))
            EXPECT_FALSE(action->isVisible());
        if (action->objectName() == QLatin1String("RangeZoom"))
            action->trigger();
    }
    view->menuWaveRange->hide();
    EXPECT_EQ(view->viewStart(), from);
    EXPECT_EQ(view->viewEnd(), to);
}

TEST_F(SoundWindowTest, CueMenuItemsFollowTheCueAndTheMarkers)
{
    // Cue positions are in seconds, so frame = position × 44100.
    Oap::CuePoint cue;
    cue.position = 1.5; // frame 66150
    cue.name = "Chorus";
    view->document().cues.Add(&cue);
    view->setSelection(10000, 20000);
    auto state = [&](const char* name) {
        for (QAction* action : view->menuCue->actions())
            if (action->objectName() == QLatin1String(name))
                return std::make_pair(action->isVisible(), action->isEnabled());
        return std::make_pair(false, false);
    };
    // Index -1 means no cue under the pointer, so only New is shown. For cue 0, Delete is shown.
    // Move-to-start is disabled and move-to-finish enabled, since the cue lies after the finish at
    // 20000. Triggering MenuCueMoveToStart sets the cue to 10000 / 44100 s as one "Move Cue" undo
    // step.
    view->prepareCueMenu(-1, 500);
    EXPECT_TRUE(state("MenuCueNew").first);
    EXPECT_FALSE(state("MenuCueDelete").first) << "only New off a cue";
    view->prepareCueMenu(0, 66150);
    EXPECT_TRUE(state("MenuCueDelete").first);
    EXPECT_FALSE(state("MenuCueMoveStart").second) << "the cue lies after the finish";
    EXPECT_TRUE(state("MenuCueMoveFinish").second);
    for (QAction* action : view->menuCue->actions())
        if (action->objectName() == QLatin1String("MenuCueMoveToStart"))
            action->trigger();
    EXPECT_DOUBLE_EQ(view->document().cues.Get(0)->position, 10000.0 / 44100);
    EXPECT_STREQ(view->document().undoName(), "Move Cue");
}

TEST_F(SoundWindowTest, DraggingACueMovesItAsOneUndoStep)
{
    Oap::CuePoint cue;
    cue.position = 0.5;
    cue.name = "Verse";
    view->document().cues.Add(&cue);
    CueBox* bar = view->cueBox;
    // The cue bar is mapped over the whole sound (0..88200) across its width, independent of the
    // wave view. The cue at 0.5 s (frame 22050) is at column x, and cueAt finds it 2 px away.
    FrameMapping cueMap { 0, 88200, 0, bar->width() - 1 };
    int x = cueMap.frameToColumn(22050);
    EXPECT_EQ(bar->cueAt(x + 2), 0);
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(x, 5));
    QTest::mouseMove(bar, QPoint(x + 100, 5));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(x + 100, 5));
    // The dragged cue's new position is the frame at column x + 100, divided by the rate.
    EXPECT_DOUBLE_EQ(
        view->document().cues.Get(0)->position, static_cast<double>(cueMap.columnToFrame(x + 100)) / 44100);
    EXPECT_STREQ(view->document().undoName(), "Move Cue");
    // hintOf joins the name and the second text with a newline. A 70-character name is cut to 60
    // characters plus "...".
    EXPECT_EQ(CueBox::hintOf("Verse", "first"), "Verse\nfirst");
    std::string longName(70, 'a');
    EXPECT_EQ(CueBox::hintOf(longName.c_str(), nullptr), QString(60, 'a') + "...");
}

TEST_F(SoundWindowTest, AnEditStopsTheScanAndTheWindowFollowsTheNewLength)
{
    // Deleting the first second leaves 44100 frames. documentChanged makes the window take the new
    // length and pull the view inside it. Undo restores 88200, and each state is waited on until
    // its peaks are scanned.
    view->setSelection(0, 44100);
    view->document().deleteSelection(true);
    view->documentChanged();
    EXPECT_EQ(view->view().length(), 44100);
    EXPECT_LE(view->viewEnd(), 44100);
    waitForPeaks();
    view->undo();
    EXPECT_EQ(view->view().length(), 88200);
    waitForPeaks();
}

// The buffer holds count × channels interleaved samples read from the given frame.
std::vector<float> framesAt(SoundDocument& document, int64_t position, int32_t count)
{
    std::vector<float> frames(static_cast<size_t>(count * document.channels()));
    SoundDocument::Reader reader(document);
    reader.read(frames.data(), position, count);
    return frames;
}

TEST_F(SoundWindowTest, DrawingOnTheTraceReplacesThoseFramesAsOneUndoStep)
{
    WaveBox* box = view->waveBox;
    int columns = box->width();
    // Half the box's width in frames means two columns per frame. frameOf then uses the scan's own
    // column-to-frame split, so the frames checked are the ones drawn at those columns.
    view->setView(1000, 1000 + columns / 2); // two pixels a frame
    waitForPeaks();
    SoundDocument& document = view->document();
    const ScanRequest& scan = box->boxer().currentRequest();
    auto frameOf = [&](int column) { return scan.spanStart + columnFirstFrame(scan.span, scan.columns, column); };
    int from = 100, to = 140;
    // The press starts on the trace: at the row of the top channel's peak at column 100, which is
    // what puts the box into Editing. The drag ends at column 140 at the row for 0.5.
    float startValue = box->boxer().peak(0, from).max;
    AmplitudeMapping top = box->rows(0);
    int startRow = top.amplitudeToRow(startValue);
    int endRow = top.amplitudeToRow(0.5f);
    std::vector<float> before
        = framesAt(document, frameOf(from), static_cast<int32_t>(frameOf(to) - frameOf(from) + 1));

    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(from, startRow));
    EXPECT_EQ(box->dragState(), WaveBox::Editing);
    QTest::mouseMove(box, QPoint(120, (startRow + endRow) / 2));
    QTest::mouseMove(box, QPoint(to, endRow));
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(to, endRow));

    // One "Mouse Edit" undo step, with no change of length. The left samples run in a line from
    // the start value to the amplitude of the final row, within 0.03. The right samples match
    // before exactly. Undo must restore every sample.
    EXPECT_STREQ(document.undoName(), "Mouse Edit");
    EXPECT_EQ(document.length(), 88200);
    // before holds two samples per frame, so half its size is the frame count.
    std::vector<float> after = framesAt(document, frameOf(from), static_cast<int32_t>(before.size() / 2));
    size_t last = after.size() / 2 - 1;
    EXPECT_FLOAT_EQ(after[2 * last], top.rowToAmplitude(endRow)) << "the left channel ends where the pointer did";
    for (size_t frame = 0; frame <= last; ++frame)
        EXPECT_EQ(after[2 * frame + 1], before[2 * frame + 1]) << "the right channel keeps frame " << frame;
    for (size_t frame = 1; frame < last; ++frame) // a line between the two ends
        EXPECT_NEAR(after[2 * frame], startValue + (after[2 * last] - startValue) * frame / last, 0.03f);
    waitForPeaks();

    view->undo();
    EXPECT_EQ(framesAt(document, frameOf(from), static_cast<int32_t>(before.size() / 2)), before);
    waitForPeaks();
}

TEST_F(SoundWindowTest, ARightPressDiscardsADrawing)
{
    WaveBox* box = view->waveBox;
    view->setView(1000, 1000 + box->width());
    waitForPeaks();
    // The press starts on the trace at column 50. A right press during the draw is expected to
    // leave no undo step and return the box to Idle, even after the left release.
    int row = box->rows(0).amplitudeToRow(box->boxer().peak(0, 50).max);
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(50, row));
    QTest::mouseMove(box, QPoint(80, 10));
    QTest::mousePress(box, Qt::RightButton, {}, QPoint(80, 10));
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(80, 10));
    EXPECT_FALSE(view->document().canUndo());
    EXPECT_EQ(box->dragState(), WaveBox::Idle);
    waitForPeaks();
}

TEST_F(SoundWindowTest, ScrollBarsStepByTheViewLength)
{
    // With the view at 10000..20000, a line step moves 1000 frames (a tenth of the view) and a
    // page step 10000. The four actions go 11000, 21000, 20000 and back to 10000, keeping the
    // length.
    view->setView(10000, 20000);
    struct Row {
        QAbstractSlider::SliderAction action;
        int64_t start;
    } rows[] = {
        { QAbstractSlider::SliderSingleStepAdd, 11000 },
        { QAbstractSlider::SliderPageStepAdd, 21000 },
        { QAbstractSlider::SliderSingleStepSub, 20000 },
        { QAbstractSlider::SliderPageStepSub, 10000 },
    };
    for (const auto& row : rows) {
        view->hBar->triggerAction(row.action);
        EXPECT_EQ(view->viewStart(), row.start) << row.action;
        EXPECT_EQ(view->view().viewLength(), 10000);
    }
    QApplication::processEvents();
    // The thumb follows the view: 10000 / 88200 × 16384, truncated, is 1857. Moving the thumb to
    // 8192, half the bar, puts the view start at 44100 straight from sliderMoved.
    EXPECT_EQ(view->hBar->value(), static_cast<int>(10000.0 / 88200 * 16384)) << "the thumb follows the view";
    view->hBar->setSliderPosition(8192);
    view->hBar->triggerAction(QAbstractSlider::SliderMove);
    emit view->hBar->sliderMoved(8192);
    EXPECT_EQ(view->viewStart(), 44100) << "a short view follows the thumb live";

    // With the range -0.5..0.5, a line up adds 0.1 to the top, giving 0.6. A page up stops at the
    // top edge: the range keeps its length 1, so it becomes 0..1.
    view->setAmplitudeRange(-0.5f, 0.5f);
    view->vBar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_FLOAT_EQ(view->amplitudeHigh(), 0.6f) << "a line moves the top by a tenth of the range";
    view->vBar->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_FLOAT_EQ(view->amplitudeHigh(), 1.0f) << "stops at the top";
    EXPECT_FLOAT_EQ(view->amplitudeLow(), 0.0f);
}

// The horizontal bar's handle is as long, against its groove, as the view
// against the sound, and its ends stand where the view's do.
TEST_F(SoundWindowTest, TheScrollBarHandleShowsTheVisiblePart)
{
    struct Row {
        int64_t start, end;
    } rows[] = { { 0, 44100 }, { 0, 67914 }, { 44100, 66150 }, { 66150, 88200 }, { 20000, 87000 } };
    // For each range, the style's own groove and handle rects are computed from the bar's current
    // values. The handle's width and left edge must match the view's share of the 88200 frames,
    // within 2 px.
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.start) + "-" + std::to_string(row.end));
        ASSERT_TRUE(view->setView(row.start, row.end));
        QApplication::processEvents();
        QScrollBar* bar = view->hBar;
        ASSERT_TRUE(bar->isVisible());
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = Qt::Horizontal;
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = bar->sliderPosition();
        option.sliderValue = bar->value();
        option.pageStep = bar->pageStep();
        option.singleStep = bar->singleStep();
        QRect groove = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, bar);
        QRect handle = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
        double shown = static_cast<double>(row.end - row.start) / 88200;
        EXPECT_NEAR(handle.width(), shown * groove.width(), 2.0);
        EXPECT_NEAR(handle.left() - groove.left(), static_cast<double>(row.start) / 88200 * groove.width(), 2.0);
    }
}

TEST_F(SoundWindowTest, TheScrollWheelModeActsAsTheArrowKeys)
{
    // In scroll mode a notch towards the user (-120) acts as Right: 500 frames, a twentieth of the
    // 10000-frame view. A notch away with Ctrl acts as Up: 0.1 of the range 1, giving 0.6. In
    // PlaybackSpeed mode the window leaves the view alone.
    context.waveOptions.mouseWheel = WheelMode::Scroll;
    view->setView(10000, 20000);
    wheel(view->waveBox, QPoint(10, 10), -120);
    EXPECT_EQ(view->viewStart(), 10500) << "towards the user is Right";
    wheel(view->waveBox, QPoint(10, 10), 120);
    EXPECT_EQ(view->viewStart(), 10000);
    view->setAmplitudeRange(-0.5f, 0.5f);
    wheel(view->waveBox, QPoint(10, 10), 120, Qt::ControlModifier);
    EXPECT_FLOAT_EQ(view->amplitudeHigh(), 0.6f) << "with Ctrl, away from the user is Up";
    context.waveOptions.mouseWheel = WheelMode::PlaybackSpeed;
    wheel(view->waveBox, QPoint(10, 10), 120);
    EXPECT_EQ(view->viewStart(), 10000) << "the speed mode belongs to the main window";
}

TEST_F(SoundWindowTest, AGrowingRecordingIsRescannedBehindTheCursor)
{
    WaveBox* box = view->waveBox;
    FrameMapping whole = map();
    // scan is a reference to the current request and is re-read after each cursor move. The
    // scanned part ends 0.2 s (8820 frames) behind the record cursor. A move of 10000 frames is
    // under half a second (22050), so nothing new is requested. The move to 50000 scans from the
    // previous last column to 41180's column.
    const ScanRequest& scan = box->boxer().currentRequest();
    box->setRecordCursor(30000);
    EXPECT_EQ(scan.lastColumn, whole.frameToColumn(30000 - 44100 / 5)) << "0.2 s behind the cursor";
    EXPECT_EQ(scan.firstColumn, 0);
    int scanned = scan.lastColumn;
    box->setRecordCursor(40000); // less than half a second further: nothing new
    EXPECT_EQ(scan.lastColumn, scanned);
    box->setRecordCursor(50000);
    EXPECT_EQ(scan.firstColumn, whole.frameToColumn(30000 - 44100 / 5));
    EXPECT_EQ(scan.lastColumn, whole.frameToColumn(50000 - 44100 / 5));
    box->boxer().waitIdle();
    EXPECT_TRUE(box->scanComplete());
    // The record cursor is set back to -1 before the fixture is torn down.
    box->setRecordCursor(-1);
}

TEST_F(SoundWindowTest, WithoutTheScanThreadScansAreFinishedAtOnce)
{
    // With the scan thread off, repaint does the scan itself, so the peaks are complete with no
    // waiting.
    context.waveOptions.disableWaveformThread = true;
    view->setView(5000, 45000);
    view->waveBox->repaint();
    EXPECT_TRUE(view->waveBox->scanComplete()) << "the request waited for its scan";
}

// An empty sound and a box one pixel wide have nothing to map: no division
// by the view's length or the box's width, no ticks, and keys do nothing.
TEST(SoundWindowEdges, AnEmptySoundAndAOnePixelBox)
{
    testApplication();
    ScriptedBoxes boxes;
    TestEditorContext context;
    // This document has no path and no frames. Keys, a click and a wheel turn must leave the view
    // and selection at 0, and setView(0, 10) must report no change.
    SoundWindow empty(context, std::make_unique<SoundDocument>(context.documents));
    boxes.answerFor(empty);
    empty.resize(400, 200);
    empty.show();
    empty.repaint();
    QTest::keyClick(&empty, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&empty, Qt::Key_PageDown);
    QTest::mouseClick(empty.waveBox, Qt::LeftButton, {}, QPoint(10, 10));
    QWheelEvent turn(QPointF(10, 10), empty.waveBox->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120),
        Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(empty.waveBox, &turn);
    EXPECT_EQ(empty.viewStart(), 0);
    EXPECT_EQ(empty.viewEnd(), 0);
    EXPECT_EQ(empty.selectionEnd(), 0);
    EXPECT_FALSE(empty.setView(0, 10));

    // The empty-sound checks run before this skip, so they still run where sox is missing.
    SKIP_WITHOUT(requireTool("sox"));
    TemporaryStoreFolder folder;
    std::string path = folder.path() + "/short.wav";
    runText("sox -n -r 8000 -c 2 -b 16 '" + path + "' synth 0.5 sine 100");
    SoundWindow narrow(context,
        std::make_unique<SoundDocument>(context.documents, path, TempFileKind, nullptr, SoundDocument::OpenOptions {}));
    // The wave box is 36 px narrower than the window, so 37 px leaves one column. The mapping
    // reports it invalid, both paints and a click must pass with the selection start at 0, and the
    // scan must still finish.
    narrow.resize(37, 200); // a wave box of one pixel
    narrow.show();
    QApplication::processEvents();
    ASSERT_EQ(narrow.waveBox->width(), 1);
    EXPECT_FALSE(narrow.waveBox->mapping().valid());
    narrow.waveBox->repaint();
    narrow.axisBox->repaint();
    QTest::mouseClick(narrow.waveBox, Qt::LeftButton, {}, QPoint(0, 10));
    EXPECT_EQ(narrow.selectionStart(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return narrow.waveBox->scanComplete(); }, 20000));
}

TEST(SoundWindowOptions, InitialZoomOfTenSecondsShowsAllOfAFiveSecondSound)
{
    testApplication();
    SKIP_WITHOUT(requireTool("sox"));
    TemporaryStoreFolder folder;
    std::string path = folder.path() + "/five.wav";
    // Five seconds of mono at 8000 Hz is 40000 frames. Option 3 (ten seconds) is limited to that,
    // and option 2 shows one second: 8000 frames.
    runText("sox -n -r 8000 -c 1 -b 16 '" + path + "' synth 5 sine 100");
    TestEditorContext context;
    context.waveOptions.initialZoom = 3;
    SoundWindow view(context,
        std::make_unique<SoundDocument>(context.documents, path, TempFileKind, nullptr, SoundDocument::OpenOptions {}));
    view.resize(600, 300);
    view.show();
    QApplication::processEvents();
    EXPECT_EQ(view.viewStart(), 0);
    EXPECT_EQ(view.viewEnd(), 40000);
    context.waveOptions.initialZoom = 2;
    SoundWindow second(context,
        std::make_unique<SoundDocument>(context.documents, path, TempFileKind, nullptr, SoundDocument::OpenOptions {}));
    second.resize(600, 300);
    second.show();
    QApplication::processEvents();
    EXPECT_EQ(second.viewEnd(), 8000) << "one second";
}

// The time rulers' labels, over views of any length and at any width, lie
// inside the ruler and never touch one another (the ends included).
TEST_F(SoundWindowTest, TimeRulerLabelsNeverOverlap)
{
    struct Row {
        int width;
        int64_t start, end;
    };
    // Widths from 150 to 1000 in steps of 10 (86 widths) times five ranges gives 430 rows. The
    // ranges run from the whole sound down to a 100-frame view.
    std::vector<Row> rows;
    // Every width from narrow to wide, where the end labels crowd their
    // neighbours at some widths and not at others.
    for (int width = 150; width <= 1000; width += 10)
        for (auto [start, end] :
            { std::pair<int64_t, int64_t> { 0, 88200 }, { 0, 44100 }, { 0, 2205 }, { 41000, 44100 }, { 12345, 12445 } })
            rows.push_back({ width, start, end });
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.width) + ": " + std::to_string(row.start) + "-" + std::to_string(row.end));
        window->resize(row.width, 360);
        view->setView(row.start, row.end);
        QApplication::processEvents();
        // Both the top and bottom rulers are checked. Widening each label by one pixel on both
        // sides makes labels that merely touch count as overlapping.
        for (AxisBox* ruler : { view->axisBox, view->bottomAxisBox }) {
            std::vector<AxisBox::Label> labels = ruler->labels();
            ASSERT_FALSE(labels.empty());
            for (size_t i = 0; i < labels.size(); ++i) {
                EXPECT_GE(labels[i].rect.left(), 0);
                EXPECT_LE(labels[i].rect.right(), ruler->width() - 1);
                for (size_t j = i + 1; j < labels.size(); ++j)
                    EXPECT_FALSE(labels[i].rect.adjusted(-1, 0, 1, 0).intersects(labels[j].rect))
                        << labels[i].text.toStdString() << " touches " << labels[j].text.toStdString();
            }
        }
    }
}

// The amplitude grid's labels: inside their channel, clear of each other,
// and never drawn over by the wave, however the box was drawn (whole, or
// column by column as the peaks come in).
TEST_F(SoundWindowTest, AmplitudeLabelsStayClearOfEachOtherAndOfTheWave)
{
    // Four grid kinds at three heights. A 4000-frame view holds about 20 cycles of 220 Hz, so the
    // wave reaches every label row.
    for (AmplitudeGrid grid :
        { AmplitudeGrid::Unit, AmplitudeGrid::Bits16, AmplitudeGrid::Bits8, AmplitudeGrid::Decibels })
        for (int height : { 360, 200, 900 }) {
            SCOPED_TRACE(std::to_string(static_cast<int>(grid)) + " at " + std::to_string(height));
            context.waveOptions.amplitudeGrid = grid;
            window->resize(760, height);
            view->setView(0, 4000); // a few cycles: the wave crosses every row
            waitForPeaks();
            // The picture is invalidated and scanned again after the first draw. The grab below is
            // taken from that redrawn picture.
            view->waveBox->invalidatePicture();
            waitForPeaks();
            std::vector<WaveBox::GridLine> lines = view->waveBox->amplitudeGrid();
            std::vector<QRect> labels;
            for (const WaveBox::GridLine& line : lines)
                if (!line.label.isNull())
                    labels.push_back(line.label);
            ASSERT_FALSE(labels.empty());
            for (size_t i = 0; i < labels.size(); ++i)
                for (size_t j = i + 1; j < labels.size(); ++j)
                    EXPECT_FALSE(labels[i].intersects(labels[j]));
            // Every pixel inside every label rect is compared with the four wave colours. A single
            // exact match counts as the wave drawn over a label.
            QImage picture = view->waveBox->grab().toImage();
            const auto& colours = context.waveOptions.colours;
            std::vector<QRgb> wave;
            for (int role : { ColourLeft, ColourRight, ColourLeftSelected, ColourRightSelected })
                wave.push_back(colours[role].rgb());
            int waveInside = 0;
            for (const QRect& label : labels)
                for (int y = label.top(); y <= label.bottom(); ++y)
                    for (int x = label.left(); x <= label.right(); ++x)
                        if (std::find(wave.begin(), wave.end(), picture.pixel(x, y)) != wave.end())
                            ++waveInside;
            EXPECT_EQ(waveInside, 0) << "wave pixels inside the labels";
        }
}

// With a 16-bit grid the readout under the pointer is the stored integer:
// silence is 0 and full scale +32767 and -32768.
TEST(SoundWindowReadout, SixteenBitSamplesReadOutAsStored)
{
    testApplication();
    struct Level {
        const char* name;
        int16_t stored;
    };
    const Level levels[] = { { "silence", 0 }, { "full_positive", 32767 }, { "full_negative", -32768 },
        { "one_step", 1 }, { "minus_one_step", -1 } };
    // Five levels of 40 mono frames each (200 frames) are written as raw 16-bit samples. A
    // negative value is cast to uint16, which writes its two's-complement bits.
    const int64_t run = 40; // frames of each level
    Bytes samples;
    for (const Level& level : levels)
        for (int64_t i = 0; i < run; ++i)
            samples.u16(static_cast<uint16_t>(level.stored));
    TemporaryStoreFolder folder;
    std::string path = folder.path() + "/levels.wav";
    // A RIFF file with a 1-channel, 8000 Hz, 16-bit PCM fmt chunk and the samples as its data
    // chunk, written without sox.
    writeBytes(path, riff(Bytes().chunk("fmt ", pcmFormat(1, 8000, 16)).chunk("data", samples)));
    TestEditorContext context;
    context.waveOptions.amplitudeGrid = AmplitudeGrid::Bits16;
    SoundWindow view(context,
        std::make_unique<SoundDocument>(context.documents, path, TempFileKind, nullptr, SoundDocument::OpenOptions {}));
    view.resize(600, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.waveBox->scanComplete(); }, 20000));
    // The readout is only exact when every frame has a column. The whole 200-frame view must fit
    // the box.
    ASSERT_LE(view.waveBox->viewLength(), view.waveBox->width()) << "the readout needs a column per frame";
    FrameMapping map = view.waveBox->mapping();
    for (size_t i = 0; i < std::size(levels); ++i) {
        // The pointer goes to the column of the middle frame of each run. The status text must end
        // with ", VALUE)" holding the stored integer.
        int column = map.frameToColumn(static_cast<int64_t>(i) * run + run / 2);
        QTest::mouseMove(view.waveBox, QPoint(column, 20));
        QString expected = QStringLiteral(", %1)").arg(levels[i].stored);
        EXPECT_TRUE(view.statusText().endsWith(expected)) << levels[i].name << ": " << view.statusText().toStdString();
    }
}

} // namespace

// The spectral view colours each channel's own tone loud at its frequency's
// row and the other channel's quiet there; switched off, the waveform is back.
TEST_F(SoundWindowTest, TheSpectralViewShowsEachChannelsToneInItsRow)
{
    WaveBox& box = *view->waveBox;
    box.setSpectral(true);
    box.repaint();
    // The test waits for the spectrogram to finish at the box's full width, then processes events
    // so the finished image is painted before the grab.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return box.spectrogram() && box.spectrogram()->complete()
                  && box.spectrogram()->currentRequest().columns == box.width(); },
        20000));
    QApplication::processEvents();
    const QImage picture = box.grab().toImage();
    const SpectrogramRequest& scan = box.spectrogram()->currentRequest();
    // Returns the row of the band that holds the frequency, at 44100 Hz and with the scan's linear
    // or logarithmic setting, or -1 if no band does. The left channel is read from y 0, and the
    // right from its area's top row.
    auto rowOf = [&](double frequency) {
        for (int32_t row = 0; row < scan.rows; ++row) {
            RowBand band = rowBand(row, scan.rows, 44100, scan.settings.logarithmic);
            if (frequency >= band.low && frequency < band.high)
                return row;
        }
        return -1;
    };
    const int x = box.width() / 2;
    const int rightTop = box.rows(1).top;
    struct Cell {
        const char* name;
        int y;
        bool loud;
    } cells[] = {
        { "left at 220 Hz", rowOf(220), true },
        { "left at 330 Hz", rowOf(330), false },
        { "right at 330 Hz", rightTop + rowOf(330), true },
        { "right at 220 Hz", rightTop + rowOf(220), false },
    };
    // All four cells are read at the middle column: each channel's own tone must be loud at its
    // row and the other channel's tone quiet there.
    for (const Cell& cell : cells) {
        // The rainbow runs from blue (quiet) to red (loud).
        const QColor shown = picture.pixelColor(x, cell.y);
        EXPECT_EQ(shown.red() > shown.blue(), cell.loud) << cell.name << ": " << shown.name().toStdString();
    }
    // Switching the spectral view off drops the spectrogram entirely.
    box.setSpectral(false);
    EXPECT_EQ(box.spectrogram(), nullptr);
}
