#pragma once

#include "app/command_host.h"

#include <cstdint>
#include <vector>

// The View menu's commands and the sound window's own marker and cue
// commands: each changes the active window's view, selection or cues.
class ViewCommands {
public:
    explicit ViewCommands(CommandHost& host);

    static const std::vector<CommandEntry<ViewCommands>>& commands();

    void editSelectView();
    void viewAll();
    void viewSelection();
    void viewSpecify();
    void viewPreset();
    void viewZoomIn();
    void viewZoomOut();
    void view1Second();
    void view10Seconds();
    void view1Minute();
    void view1Hour();
    void viewVerticalZoomAll();
    void viewVerticalZoomIn();
    void viewVerticalZoomOut();
    void viewBeginning();
    void viewEnd();
    // The sound window's own commands: stored range, snapping, cues, views.
    void editMarkerSaveRange();
    void editMarkerRecallRange();
    void editMarkerSnap();
    void editCueDrop();
    void editCueJumpNext();
    void editCueJumpPrevious();
    void viewPrevious();
    void viewZoom10to1();
    void viewZoom1to1();
    void viewStart();
    void viewFinish();
    // The active window shows its spectrum in place of its waveform, or back.
    void viewSpectral();

private:
    // Shows span frames from the view's start (moved back at the end).
    void showSpan(int64_t span);
    template <typename Change> void view(Change&& change);

    CommandHost& host_;
};
