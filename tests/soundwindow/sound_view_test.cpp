/*
 * Unit tests for the sound window's view model, run without any widgets. They cover SoundView's
 * visible range, selection markers, key steps, wheel zoom, scroll-bar thumb arithmetic and initial
 * zoom, plus AmplitudeView's vertical zoom, the FrameMapping and AmplitudeMapping pixel
 * conversions, and snapping a marker to the quietest nearby frame. Each view test builds a
 * ShownSound: a silent in-memory sound and a SoundView whose range is written straight into its
 * fields. Most tests run a table of rows through one call each and check the return value and
 * resulting range, tagging every failure with the row's name.
 */
#include "soundwindow/sound_view.h"
#include "soundwindow/wave_geometry.h"
#include "storage/region_silence.h"
#include "support/standalone_sound.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A silent sound of the given length shown from start to end.
struct ShownSound {
    // The sound is mono at 44100 Hz in memory. The view's fields are assigned directly rather than
    // through setView, so a test can start from any range without clamping or a recorded previous
    // view.
    ShownSound(int64_t length, int64_t start, int64_t end)
        : sound(1, 44100, MemoryKind)
        , view(sound)
    {
        // A length of 0 leaves the sound empty. The empty-sound test relies on this to get a view
        // of zero length.
        if (length > 0)
            sound.insertRegion(makeRegion<RegionSilence>(length, 1).get(), 0);
        view.viewStart = start;
        view.viewEnd = end;
    }
    // Declared before view because members are built in declaration order, and view is constructed
    // from sound.
    StandaloneSound sound;
    SoundView view;
};

TEST(SoundView, SetViewScrollAndShowRange)
{
    // op selects the call: 0 is setView(a, b), 1 is scrollTo(a) with b unused, and 2 is
    // showRange(a, b). changed is the expected return value, and start and end are the expected
    // range afterwards.
    struct Row {
        const char* name;
        int op; // 0 setView, 1 scrollTo, 2 showRange
        int64_t a, b;
        bool changed;
        int64_t start, end;
    } rows[] = {
        { "start equal to end changes nothing", 0, 300, 300, false, 100, 200 },
        { "end beyond the length is clamped", 0, 900, 5000, true, 900, 1000 },
        { "negative start becomes 0", 0, -50, 70, true, 0, 70 },
        { "the same view is no change", 0, 100, 200, false, 100, 200 },
        { "scroll past the end shows the last view length", 1, 950, 0, true, 900, 1000 },
        { "scroll before the start", 1, -10, 0, true, 0, 100 },
        { "show a range hanging off the start keeps its length", 2, -30, 70, true, 0, 100 },
        { "show a range hanging off the end keeps its length", 2, 950, 1100, true, 850, 1000 },
    };
    for (const auto& row : rows) {
        // Every row gets a fresh 1000-frame sound viewing 100 to 200, so a row's outcome never
        // depends on earlier rows. For example, scrollTo(950) keeps the 100-frame length and ends
        // at 900..1000, and showRange(950, 1100) keeps its 150 frames by sliding back to
        // 850..1000.
        ShownSound shownView(1000, 100, 200);
        SoundView& view = shownView.view;
        bool changed = row.op == 0 ? view.setView(row.a, row.b)
            : row.op == 1          ? view.scrollTo(row.a)
                                   : view.showRange(row.a, row.b);
        EXPECT_EQ(changed, row.changed) << row.name;
        EXPECT_EQ(view.viewStart, row.start) << row.name;
        EXPECT_EQ(view.viewEnd, row.end) << row.name;
        // A change records the old range 100..200 as the previous view. When nothing changes,
        // previousViewStart is expected to stay at -1.
        if (changed) {
            EXPECT_EQ(view.previousViewStart, 100) << row.name;
            EXPECT_EQ(view.previousViewEnd, 200) << row.name;
        } else {
            EXPECT_EQ(view.previousViewStart, -1) << row.name;
        }
    }
}

// With the selection at 200..400, dragging the start to 600 stops at the finish (400) and dragging
// it to -20 stops at 0. The selection only takes the pending value once endMarkerDrag returns
// true. The finish is then bounded below by the new start (0) and above by the sound's length
// (1000).
TEST(SoundView, MarkersNeverCross)
{
    ShownSound shownView(1000, 0, 1000);
    SoundView& view = shownView.view;
    view.setSelection(200, 400);
    // true grabs the start marker and false grabs the finish. dragMarkerTo moves only the marker
    // grabbed here.
    view.beginMarkerDrag(true);
    view.dragMarkerTo(600);
    EXPECT_EQ(view.pendingMarkerStart, 400) << "the start stops at the finish";
    view.dragMarkerTo(-20);
    EXPECT_EQ(view.pendingMarkerStart, 0);
    EXPECT_TRUE(view.endMarkerDrag());
    EXPECT_EQ(view.selectionStart(), 0);
    view.beginMarkerDrag(false);
    view.dragMarkerTo(-5);
    EXPECT_EQ(view.pendingMarkerEnd, 0) << "the finish stops at the start";
    view.dragMarkerTo(5000);
    EXPECT_EQ(view.pendingMarkerEnd, 1000);
}

// The selection lives in the sound alone: whatever changes it there (an
// edit, a batch step), the view shows at once, and what the view changes the
// sound holds, with no copy to bring up to date.
TEST(SoundView, TheSelectionIsTheSoundsOwn)
{
    // throughView picks the writer. false sets the sound's fields directly with no clamping, and
    // true uses the view's setSelection, which clamps -40..4000 to the sound's 0..1000.
    struct Row {
        const char* name;
        bool throughView;
        int64_t start, end;
        int64_t expectedStart, expectedEnd;
    } rows[] = {
        { "set on the sound", false, 100, 300, 100, 300 },
        { "set through the view", true, 250, 700, 250, 700 },
        { "the view clamps to the sound", true, -40, 4000, 0, 1000 },
    };
    for (const Row& row : rows) {
        ShownSound shown(1000, 0, 1000);
        if (row.throughView) {
            shown.view.setSelection(row.start, row.end);
        } else {
            shown.sound.selectionStart = row.start;
            shown.sound.selectionEnd = row.end;
        }
        // Both the sound's fields and the view's accessors must report the same pair, whichever
        // side wrote it.
        EXPECT_EQ(shown.sound.selectionStart, row.expectedStart) << row.name;
        EXPECT_EQ(shown.sound.selectionEnd, row.expectedEnd) << row.name;
        EXPECT_EQ(shown.view.selectionStart(), row.expectedStart) << row.name;
        EXPECT_EQ(shown.view.selectionEnd(), row.expectedEnd) << row.name;
    }
}

// An edit that shortens the sound pulls the selection and the view inside it.
TEST(SoundView, FollowingAShorterSoundKeepsSelectionAndViewInside)
{
    // The sound has 1000 frames, viewed at 600..900 with the selection at 700..950. Removing
    // 500..1000 leaves 500 frames. After followLength, both selection ends sit at 500, and the
    // 300-frame view slides back to 200..500 instead of shrinking.
    ShownSound shown(1000, 600, 900);
    shown.view.setSelection(700, 950);
    shown.sound.removeRange(500, 1000);
    shown.view.followLength();
    EXPECT_EQ(shown.sound.selectionStart, 500);
    EXPECT_EQ(shown.sound.selectionEnd, 500);
    EXPECT_EQ(shown.view.viewStart, 200);
    EXPECT_EQ(shown.view.viewEnd, 500);
}

// An empty sound that grows is shown whole; a later growth keeps the view
// as any edit of a sound does.
TEST(SoundView, AnEmptySoundThatGrowsIsShownWhole)
{
    struct Row {
        const char* name;
        // before is the length the sound is built with and then fully cut. 0 starts from an empty
        // sound.
        int64_t before; // frames before emptying
        std::vector<int64_t> growths; // frames inserted at the end, one edit each
        int64_t expectedEnd;
    };
    // With two pastes the view stays at 0..44100 although the sound grows to 66150. Only the
    // growth from an empty view widens it to the whole sound.
    const Row rows[] = {
        { "a new sound, one paste", 0, { 44100 }, 44100 },
        { "a new sound, two pastes", 0, { 44100, 22050 }, 44100 },
        { "all cut, then pasted back", 1000, { 1000 }, 1000 },
        { "one frame", 0, { 1 }, 1 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ShownSound shown(row.before, 0, row.before);
        if (row.before > 0) {
            shown.sound.removeRange(0, row.before);
            shown.view.followLength();
        }
        // Whichever way it was reached, the view must have zero length before the first growth.
        EXPECT_EQ(shown.view.viewLength(), 0);
        for (int64_t frames : row.growths) {
            shown.sound.insertRegion(makeRegion<RegionSilence>(frames, 1).get(), shown.sound.length());
            shown.view.followLength();
        }
        EXPECT_EQ(shown.view.viewStart, 0);
        EXPECT_EQ(shown.view.viewEnd, row.expectedEnd);
    }
}

// The scroll bar's page is the visible part of 16384 steps, and the handle
// never runs past the bar's end.
TEST(SoundView, ThumbPageAndPosition)
{
    // The page is the view's share of scrollRange (16384). 44100 of 88200 gives 8192, and 67914 of
    // 88200 gives 12615.7, expected as 12616. A one-frame view of a billion frames still gets a
    // page of 1 at position 16383. An empty sound gets the full 16384 at 0.
    struct Row {
        int64_t length, start, end;
        int page, position;
    } rows[] = {
        { 88200, 0, 44100, 8192, 0 },
        { 88200, 0, 67914, 12616, 0 },
        { 88200, 44100, 88200, 8192, 8192 },
        { 88200, 0, 88200, 16384, 0 },
        { 1000000000, 999999999, 1000000000, 1, 16383 },
        { 0, 0, 0, 16384, 0 },
    };
    for (const Row& row : rows) {
        ShownSound shown(row.length, row.start, row.end);
        EXPECT_EQ(shown.view.thumbPage(), row.page) << row.start << "-" << row.end;
        EXPECT_EQ(shown.view.thumbPosition(), row.position) << row.start << "-" << row.end;
        // The handle must fit the bar: position plus page may not exceed scrollRange.
        EXPECT_LE(shown.view.thumbPosition() + shown.view.thumbPage(), SoundView::scrollRange);
    }
}

TEST(SoundView, KeyStepsOfMarkersAndView)
{
    struct Row {
        const char* name;
        bool startMarker;
        int steps;
        int64_t start, end;
    } rows[] = {
        { "start left", true, -3, 170, 400 },
        { "start past the finish takes both", true, 25, 450, 450 },
        { "finish right", false, 2, 200, 420 },
        { "finish past the start takes both", false, -30, 100, 100 },
        { "start stops at 0", true, -100, 0, 400 },
    };
    // Each row starts from a 1000-frame view with the selection at 200..400, where a marker step
    // is 10 frames. The start moved 25 steps right lands at 450, past the finish (400), so both
    // markers end at 450. The finish moved 30 steps left lands at 100, so both end at 100. The
    // start moved 100 steps left is held at 0.
    for (const auto& row : rows) {
        ShownSound shownView(1000, 0, 1000);
        SoundView& view = shownView.view;
        view.setSelection(200, 400);
        EXPECT_EQ(view.markerStep(), 10);
        if (row.startMarker)
            view.moveStartMarker(row.steps * view.markerStep());
        else
            view.moveFinishMarker(row.steps * view.markerStep());
        EXPECT_EQ(view.selectionStart(), row.start) << row.name;
        EXPECT_EQ(view.selectionEnd(), row.end) << row.name;
    }
    // Views under 20 (and 100) frames still move by one frame.
    ShownSound shownSmall(1000, 500, 510);
    SoundView& small = shownSmall.view;
    // In a 10-frame view the scroll and marker steps are 1 rather than 0, so scrolling still moves
    // the start from 500 to 501.
    EXPECT_EQ(small.scrollStep(), 1);
    EXPECT_EQ(small.markerStep(), 1);
    EXPECT_TRUE(small.scrollTo(small.viewStart + small.scrollStep()));
    EXPECT_EQ(small.viewStart, 501);
}

TEST(SoundView, WheelZoomKeepsTheFrameUnderTheMouse)
{
    struct Row {
        const char* name;
        bool zoomIn;
        double fraction;
        int64_t start, end;
    } rows[] = {
        { "in at the left edge keeps the start", true, 0.0, 1000, 1750 },
        { "in at the right edge keeps the end", true, 1.0, 1250, 2000 },
        { "in at the middle", true, 0.5, 1125, 1875 },
        { "out at the left edge keeps the start", false, 0.0, 1000, 2500 },
        { "out at the right edge keeps the end", false, 1.0, 500, 2000 },
        { "out is clamped to the sound", false, 0.5, 750, 2250 },
    };
    // The view is 1000..2000 of 100000 frames. Zooming in keeps 3/4 of the length (750) and
    // zooming out 3/2 (1500). The frame at the mouse's fraction of the view stays at that
    // fraction: in at 0.5 keeps frame 1500 centred, giving 1125..1875, and out gives 750..2250.
    for (const auto& row : rows) {
        ShownSound shownView(100000, 1000, 2000);
        SoundView& view = shownView.view;
        EXPECT_TRUE(view.wheelZoom(row.zoomIn, row.fraction)) << row.name;
        EXPECT_EQ(view.viewStart, row.start) << row.name;
        EXPECT_EQ(view.viewEnd, row.end) << row.name;
    }
    // Zooming out around frame 500 would give -250..1250. The expected 0..1250 shows that the part
    // before 0 is cut off, not shifted into the sound.
    ShownSound shownEdge(1500, 0, 1000);
    SoundView& edge = shownEdge.view;
    edge.wheelZoom(false, 0.5);
    EXPECT_EQ(edge.viewStart, 0);
    EXPECT_EQ(edge.viewEnd, 1250);
    ShownSound shownOverview(100000, 1000, 2000);
    SoundView& overview = shownOverview.view;
    // Centred on frame 50000, the 750-frame zoomed-in length gives 49625..50375.
    overview.overviewZoom(true, 50000);
    EXPECT_EQ(overview.viewStart, 49625);
    EXPECT_EQ(overview.viewEnd, 50375);
}

TEST(SoundView, InitialZoom)
{
    // The first argument selects the option, and the other three are the rate, the sound's length
    // and 800. Option 0 gives the whole length, 1 gives the fourth argument, and 2 gives one
    // second of frames. Option 3 asks for ten seconds but is limited to the length, and 13 gives
    // 36000 seconds' worth at the given rate.
    EXPECT_EQ(SoundView::initialViewLength(0, 44100, 220500, 800), 220500);
    EXPECT_EQ(SoundView::initialViewLength(1, 44100, 220500, 800), 800);
    EXPECT_EQ(SoundView::initialViewLength(2, 44100, 220500, 800), 44100);
    EXPECT_EQ(SoundView::initialViewLength(3, 44100, 220500, 800), 220500) << "10 s of a 5 s sound is all of it";
    EXPECT_EQ(SoundView::initialViewLength(13, 8000, 1LL << 40, 800), 8000LL * 36000);
}

TEST(AmplitudeView, ZoomScrollAndThumb)
{
    // It starts at -1..1, which counts as not zoomed. Zooming in at fraction 0 keeps the bottom at
    // -1 and shrinks the range from 2 to 1.5, so the top is 0.5. That top lies a quarter of the
    // way down the full range, so the thumb sits at 16384 / 4 = 4096.
    AmplitudeView amplitude;
    EXPECT_FALSE(amplitude.zoomed());
    EXPECT_TRUE(amplitude.wheelZoom(true, 0.0));
    EXPECT_FLOAT_EQ(amplitude.low, -1.0f);
    EXPECT_FLOAT_EQ(amplitude.high, 0.5f);
    EXPECT_TRUE(amplitude.zoomed());
    EXPECT_EQ(amplitude.thumbPosition(), 4096);
    EXPECT_TRUE(amplitude.setThumb(0));
    EXPECT_FLOAT_EQ(amplitude.high, 1.0f);
    EXPECT_FLOAT_EQ(amplitude.low, -0.5f);
    // After setThumb(0) the top is at 1, so scrolling up fails. Scrolling down by 0.1 of the 1.5
    // range lowers the top by 0.15, to 0.85.
    EXPECT_FALSE(amplitude.scrollBy(0.1)) << "already at the top";
    EXPECT_TRUE(amplitude.scrollBy(-0.1));
    EXPECT_FLOAT_EQ(amplitude.high, 0.85f);
    // Repeated zooming in stops at minimumAmplitudeRange, and enough zooming out returns to -1..1,
    // which is not zoomed.
    for (int i = 0; i < 20; ++i)
        amplitude.wheelZoom(true, 0.5);
    EXPECT_GE(amplitude.high - amplitude.low, minimumAmplitudeRange);
    for (int i = 0; i < 40; ++i)
        amplitude.wheelZoom(false, 0.5);
    EXPECT_FALSE(amplitude.zoomed());
}

TEST(FrameMapping, ColumnsAndRows)
{
    // From the expectations, frames 1000..1500 spread over columns 0..99. Frames before 1000 give
    // -1, and frames after 1500 give columns past 99, so callers must bounds-check.
    FrameMapping map { 1000, 500, 0, 99 };
    EXPECT_EQ(map.frameToColumn(1000), 0);
    EXPECT_EQ(map.frameToColumn(1500), 99);
    EXPECT_EQ(map.frameToColumn(999), -1);
    EXPECT_EQ(map.frameToColumn(1501), 100);
    EXPECT_EQ(map.columnToFrame(0), 1000);
    EXPECT_EQ(map.columnToFrame(99), 1500);
    // An all-zero mapping must not divide by its empty span: frames map to column -1 and columns
    // to frame 0.
    FrameMapping empty { 0, 0, 0, 0 };
    EXPECT_EQ(empty.frameToColumn(5), -1) << "no division by an empty view";
    EXPECT_EQ(empty.columnToFrame(5), 0);

    // Amplitudes -1..1 map over 101 rows starting at row 10, so +1 is row 10, 0 is row 60 and -1
    // is row 110. Values beyond the range clamp to the end rows.
    AmplitudeMapping rows { -1.0f, 1.0f, 10, 101 };
    EXPECT_EQ(rows.amplitudeToRow(1.0f), 10);
    EXPECT_EQ(rows.amplitudeToRow(-1.0f), 110);
    EXPECT_EQ(rows.amplitudeToRow(0.0f), 60);
    EXPECT_EQ(rows.amplitudeToRow(7.0f), 10);
    EXPECT_EQ(rows.amplitudeToRow(-7.0f), 110);
    EXPECT_FLOAT_EQ(rows.rowToAmplitude(60), 0.0f);
}

TEST(Snapping, FindsTheQuietestFrameNearTheMarker)
{
    // Mono at 44100 Hz: the window is rate / 400 + 5 = 115 frames either side.
    const int64_t length = 10000;
    // Every frame is at 0.5 except one quieter frame at offset +114, inside the window, and a
    // silent one at -116, just outside it. Picking 5114 therefore shows that the window's bounds
    // are respected.
    std::vector<float> mono(length, 0.5f);
    mono[5000 + 114] = 0.01f;
    mono[5000 - 116] = 0.0f; // just outside the window
    // Per the later cases, the fields are the marker, the window's lower and upper limits, the
    // rate, the channel count, and which channels count (-1 for all).
    SnapInput input { 5000, 0, length, 44100, 1, -1 };
    int64_t count = 0;
    int64_t start = snapWindowStart(input, count);
    EXPECT_EQ(start, 5000 - 115);
    EXPECT_EQ(count, 230);
    // The samples passed start at the window's first frame, whose number is given alongside. The
    // result is an absolute frame number.
    EXPECT_EQ(snapMarker(input, mono.data() + start, start, count), 5114);

    // Stereo: left only, right only and both pick their own quietest frames;
    // ties go to the frame nearest the marker.
    std::vector<float> stereo(2 * length, 0.5f);
    // Stereo frames are interleaved: the left sample at 2 * frame and the right at 2 * frame + 1.
    auto set = [&](int64_t frame, float left, float right) {
        stereo[2 * frame] = left;
        stereo[2 * frame + 1] = right;
    };
    set(4950, 0.0f, 0.4f);
    set(5060, 0.3f, 0.0f);
    set(5010, 0.1f, 0.1f);
    set(4990, 0.1f, 0.1f); // as quiet as 5010 and nearer
    // Channel 1 (left) finds 4950, where the left is 0. Channel 2 (right) finds 5060, where the
    // right is 0. All channels find 4990 and 5010 quiet in both; 4990 is 8 frames from the marker
    // at 4998 and 5010 is 12, so 4990 wins.
    const std::pair<int, int64_t> rows[] = { { 1, 4950 }, { 2, 5060 }, { -1, 4990 } };
    for (auto [edited, expected] : rows) {
        SnapInput in { 4998, 0, length, 44100, 2, edited };
        int64_t n = 0;
        int64_t first = snapWindowStart(in, n);
        EXPECT_EQ(snapMarker(in, stereo.data() + 2 * first, first, n), expected) << "channels " << edited;
    }
    // The other marker limits the window.
    SnapInput limited { 5000, 0, 5010, 44100, 1, -1 };
    // With the other marker at 5010, the window ends there instead of at 5000 + 115.
    int64_t n = 0;
    int64_t first = snapWindowStart(limited, n);
    EXPECT_EQ(first + n, 5010);
}

} // namespace
