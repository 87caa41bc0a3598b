/*
 * Maps command names to ViewCommands members and carries each one out on the window that
 * CommandHost reports as active. Most commands hand a lambda to view(), which skips the change
 * when no window is active and then calls the host's idle step. The fixed-span commands read the
 * sample rate first and pass a frame count to showSpan, which also goes through view(). Positions
 * are int64_t frame counts, turned into seconds only for the Specify dialog. The vertical commands
 * work on a float amplitude range that the Zoom All command resets to -1.0..1.0. The two fixed
 * zoom ratios come from the command table's tags.
 */
#include "app/view_commands.h"

#include "app/commands.h"
#include "app/dialogs.h"
#include "app/sound_child.h"
#include "document/sound_document.h"
#include "engine/program_options.h"
#include "soundwindow/editor_context.h"
#include "soundwindow/transport.h"

#include "ui_specify_view.h"

#include <algorithm>
#include <cmath>

// The view, marker and cue commands: each runs on the active sound window.

ViewCommands::ViewCommands(CommandHost& host)
    : host_(host)
{
}

// Built once, on the first call, as a function-local static; each entry pairs a command name with
// the member that runs it.
const std::vector<CommandEntry<ViewCommands>>& ViewCommands::commands()
{
    static const std::vector<CommandEntry<ViewCommands>> table = {
        { "EditSelectView", &ViewCommands::editSelectView },
        { "ViewAll", &ViewCommands::viewAll },
        { "ViewSelection", &ViewCommands::viewSelection },
        { "ViewSpecify", &ViewCommands::viewSpecify },
        { "ViewPreset", &ViewCommands::viewPreset },
        { "ViewZoomIn", &ViewCommands::viewZoomIn },
        { "ViewZoomOut", &ViewCommands::viewZoomOut },
        { "View1Second", &ViewCommands::view1Second },
        { "View10Seconds", &ViewCommands::view10Seconds },
        { "View1Minute", &ViewCommands::view1Minute },
        { "View1Hour", &ViewCommands::view1Hour },
        { "ViewVerticalZoomAll", &ViewCommands::viewVerticalZoomAll },
        { "ViewVerticalZoomIn", &ViewCommands::viewVerticalZoomIn },
        { "ViewVerticalZoomOut", &ViewCommands::viewVerticalZoomOut },
        { "ViewBeginning", &ViewCommands::viewBeginning },
        { "ViewEnd", &ViewCommands::viewEnd },
        { "EditMarkerSaveRange", &ViewCommands::editMarkerSaveRange },
        { "EditMarkerRecallRange", &ViewCommands::editMarkerRecallRange },
        { "EditMarkerSnap", &ViewCommands::editMarkerSnap },
        { "EditCueDrop", &ViewCommands::editCueDrop },
        { "EditCueJumpNext", &ViewCommands::editCueJumpNext },
        { "EditCueJumpPrevious", &ViewCommands::editCueJumpPrevious },
        { "ViewPrevious", &ViewCommands::viewPrevious },
        { "ViewZoom10to1", &ViewCommands::viewZoom10to1 },
        { "ViewZoom1to1", &ViewCommands::viewZoom1to1 },
        { "ViewStart", &ViewCommands::viewStart },
        { "ViewFinish", &ViewCommands::viewFinish },
        { "ViewSpectral", &ViewCommands::viewSpectral },
    };
    return table;
}

// Every change goes through here so that idle() runs after it, even when no sound window is active
// and the change is skipped.
template <typename Change> void ViewCommands::view(Change&& change)
{
    if (SoundChild* sound = host_.activeSound())
        change(*sound);
    host_.idle();
}

// The span is kept within 1..length frames, and the start is kept where the view still fits.
// Example: length 1000, span 300, view starting at 900 gives start clamp(900, 0, 700) = 700, so
// the view is 700..1000. An empty document gives a view of 0..1.
void ViewCommands::showSpan(int64_t span)
{
    view([span](SoundChild& sound) {
        int64_t length = sound.document().length();
        int64_t frames = std::clamp<int64_t>(span, 1, std::max<int64_t>(length, 1));
        int64_t start = std::clamp<int64_t>(sound.viewStart(), 0, std::max<int64_t>(length - frames, 0));
        sound.setView(start, start + frames);
    });
}

// Selects exactly the frames now visible.
void ViewCommands::editSelectView()
{
    view([](SoundChild& sound) { sound.setSelection(sound.viewStart(), sound.viewEnd()); });
}
void ViewCommands::viewAll()
{
    // The qualified name calls SoundWindow's viewAll directly, without virtual dispatch.
    view([](SoundChild& sound) { sound.SoundWindow::viewAll(); });
}
void ViewCommands::viewSelection()
{
    view([](SoundChild& sound) { sound.SoundWindow::viewSelection(); });
}
// The dialog shows frames as seconds (frames / rate), and the answers are rounded back to frames.
// A finish typed before the start is swapped by min and max. On Cancel, or with no window, the
// method returns before idle() runs.
void ViewCommands::viewSpecify()
{
    SoundChild* sound = host_.activeSound();
    if (!sound)
        return;
    double rate = sound->document().rate();
    SpecifyViewDialog form(
        sound->viewStart() / rate, sound->viewEnd() / rate, sound->document().length() / rate, &host_.owner());
    if (form.exec() != QDialog::Accepted)
        return;
    int64_t start = std::llround(form.ui->Start->value() * rate);
    int64_t finish = std::llround(form.ui->Finish->value() * rate);
    view([=](SoundChild& child) { child.setView(std::min(start, finish), std::max(start, finish)); });
}
// presetZoom is in seconds. Example: 2.5 s at 44100 Hz rounds to 110250 frames.
void ViewCommands::viewPreset()
{
    if (SoundChild* sound = host_.activeSound())
        showSpan(std::llround(host_.options().presetZoom * sound->document().rate()));
}
void ViewCommands::viewZoomIn()
{
    view([](SoundChild& sound) {
        int64_t span = std::max<int64_t>((sound.viewEnd() - sound.viewStart()) / 2, 1);
        int64_t centre = (sound.viewStart() + sound.viewEnd()) / 2;
        sound.setView(centre - span / 2, centre - span / 2 + span);
    });
}
// Doubles the span up to the whole length, then pulls the start back inside the sound. Example:
// length 1000, view 800..1000 gives span 400 and centre 900. The start is clamp(700, 0, 600) =
// 600, so the view is 600..1000.
void ViewCommands::viewZoomOut()
{
    view([](SoundChild& sound) {
        int64_t length = sound.document().length();
        int64_t span = std::min<int64_t>((sound.viewEnd() - sound.viewStart()) * 2, length);
        int64_t centre = (sound.viewStart() + sound.viewEnd()) / 2;
        int64_t start = std::clamp<int64_t>(centre - span / 2, 0, length - span);
        sound.setView(start, start + span);
    });
}
// One second is rate frames.
void ViewCommands::view1Second()
{
    if (SoundChild* sound = host_.activeSound())
        showSpan(sound->document().rate());
}
void ViewCommands::view10Seconds()
{
    // The LL literal makes the product 64-bit before it is passed on as a frame count.
    if (SoundChild* sound = host_.activeSound())
        showSpan(10LL * sound->document().rate());
}
void ViewCommands::view1Minute()
{
    if (SoundChild* sound = host_.activeSound())
        showSpan(60LL * sound->document().rate());
}
void ViewCommands::view1Hour()
{
    if (SoundChild* sound = host_.activeSound())
        showSpan(3600LL * sound->document().rate());
}
void ViewCommands::viewVerticalZoomAll()
{
    view([](SoundChild& sound) { sound.setAmplitudeRange(-1.0f, 1.0f); });
}
// A quarter of the old width is half the new width. Example: -1..1 gives centre 0 and half 0.5, so
// the range becomes -0.5..0.5.
void ViewCommands::viewVerticalZoomIn()
{
    view([](SoundChild& sound) {
        float centre = (sound.amplitudeLow() + sound.amplitudeHigh()) / 2;
        float half = (sound.amplitudeHigh() - sound.amplitudeLow()) / 4;
        sound.setAmplitudeRange(centre - half, centre + half);
    });
}
// Roughly doubles the range around its centre, no wider than 2. The low edge is raised to -1.0 and
// the high edge cut at 1.0. Example: 0.2..0.6 gives centre 0.4 and half 0.4, so the range becomes
// 0.0..0.8.
void ViewCommands::viewVerticalZoomOut()
{
    view([](SoundChild& sound) {
        float centre = (sound.amplitudeLow() + sound.amplitudeHigh()) / 2;
        float half = std::min(sound.amplitudeHigh() - sound.amplitudeLow(), 2.0f);
        float low = std::max(centre - half, -1.0f);
        sound.setAmplitudeRange(low, std::min(low + 2 * half, 1.0f));
    });
}
void ViewCommands::viewBeginning()
{
    view([](SoundChild& sound) { sound.scrollTo(0); });
}
// Scrolls so that the last frame sits at the view's right edge while the view keeps its width.
void ViewCommands::viewEnd()
{
    view([](SoundChild& sound) { sound.scrollTo(sound.document().length() - (sound.viewEnd() - sound.viewStart())); });
}

void ViewCommands::editMarkerSaveRange()
{
    view([](SoundChild& sound) { sound.storeRange(); });
}
void ViewCommands::editMarkerRecallRange()
{
    view([](SoundChild& sound) { sound.recallRange(); });
}
void ViewCommands::editMarkerSnap()
{
    view([](SoundChild& sound) { sound.snapMarkers(); });
}
// Drops the cue where playback is heard in this document. A negative cursor falls back to the
// selection start. documentChanged() follows so the window reflects the new cue.
void ViewCommands::editCueDrop()
{
    view([this](SoundChild& sound) {
        SoundDocument& document = sound.document();
        int64_t heard = host_.editor().transport().playCursor(document);
        sound.dropCue(heard >= 0 ? heard : document.selectionStart);
        sound.documentChanged();
    });
}
void ViewCommands::editCueJumpNext()
{
    view([](SoundChild& sound) { sound.jumpToCue(true); });
}
void ViewCommands::editCueJumpPrevious()
{
    view([](SoundChild& sound) { sound.jumpToCue(false); });
}
void ViewCommands::viewPrevious()
{
    // Qualified call to WaveDisplay's viewPrevious, bypassing virtual dispatch.
    view([](SoundChild& sound) { sound.WaveDisplay::viewPrevious(); });
}
void ViewCommands::viewZoom10to1()
{
    // The frames-per-pixel ratio is the tag on this command's table entry, looked up by name.
    double framesPerPixel = commandTable()[commandIndex("ViewZoom10to1")].tag;
    view([framesPerPixel](SoundChild& sound) { sound.zoomTo(framesPerPixel); });
}
void ViewCommands::viewZoom1to1()
{
    double framesPerPixel = commandTable()[commandIndex("ViewZoom1to1")].tag;
    view([framesPerPixel](SoundChild& sound) { sound.zoomTo(framesPerPixel); });
}
// Brings the selection's start into view.
void ViewCommands::viewStart()
{
    view([](SoundChild& sound) { sound.scrollTo(sound.selectionStart()); });
}
void ViewCommands::viewFinish()
{
    view([](SoundChild& sound) { sound.scrollTo(sound.selectionEnd()); });
}

// Each call flips the wave box between its spectral display and its waveform.
void ViewCommands::viewSpectral()
{
    view([](SoundChild& sound) { sound.waveBox->setSpectral(!sound.waveBox->spectral()); });
}
