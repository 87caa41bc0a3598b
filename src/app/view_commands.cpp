#include "app/dialogs.h"
#include "app/main_form.h"
#include "app/sound_child.h"
#include "document/audio_editor.h"
#include "soundwindow/transport.h"

#include "ui_specify_view.h"

#include <algorithm>
#include <cmath>

// The view, marker and cue commands: each runs on the active sound window.

template <typename Change> void TMainForm::view(Change&& change)
{
    if (SoundChild* sound = activeSound())
        change(*sound);
    idle();
}

void TMainForm::showSpan(int64_t span)
{
    view([span](SoundChild& sound) {
        int64_t length = sound.document().length();
        int64_t frames = std::clamp<int64_t>(span, 1, std::max<int64_t>(length, 1));
        int64_t start = std::clamp<int64_t>(sound.ViewStart(), 0, std::max<int64_t>(length - frames, 0));
        sound.SetView(start, start + frames);
    });
}

void TMainForm::EditSelectView()
{
    view([](SoundChild& sound) { sound.SetSelection(sound.ViewStart(), sound.ViewEnd()); });
}
void TMainForm::ViewAll()
{
    view([](SoundChild& sound) { sound.TWaveView::ViewAll(); });
}
void TMainForm::ViewSelection()
{
    view([](SoundChild& sound) { sound.TWaveView::ViewSelection(); });
}
void TMainForm::ViewSpecify()
{
    SoundChild* sound = activeSound();
    if (!sound)
        return;
    double rate = sound->document().rate();
    TSpecifyViewForm form(sound->ViewStart() / rate, sound->ViewEnd() / rate, sound->document().length() / rate, this);
    if (form.exec() != QDialog::Accepted)
        return;
    int64_t start = std::llround(form.ui->Start->value() * rate);
    int64_t finish = std::llround(form.ui->Finish->value() * rate);
    view([=](SoundChild& child) { child.SetView(std::min(start, finish), std::max(start, finish)); });
}
void TMainForm::ViewPreset()
{
    if (SoundChild* sound = activeSound())
        showSpan(std::llround(options_.presetZoom * sound->document().rate()));
}
void TMainForm::ViewZoomIn()
{
    view([](SoundChild& sound) {
        int64_t span = std::max<int64_t>((sound.ViewEnd() - sound.ViewStart()) / 2, 1);
        int64_t centre = (sound.ViewStart() + sound.ViewEnd()) / 2;
        sound.SetView(centre - span / 2, centre - span / 2 + span);
    });
}
void TMainForm::ViewZoomOut()
{
    view([](SoundChild& sound) {
        int64_t length = sound.document().length();
        int64_t span = std::min<int64_t>((sound.ViewEnd() - sound.ViewStart()) * 2, length);
        int64_t centre = (sound.ViewStart() + sound.ViewEnd()) / 2;
        int64_t start = std::clamp<int64_t>(centre - span / 2, 0, length - span);
        sound.SetView(start, start + span);
    });
}
void TMainForm::View1Second()
{
    if (SoundChild* sound = activeSound())
        showSpan(sound->document().rate());
}
void TMainForm::View10Seconds()
{
    if (SoundChild* sound = activeSound())
        showSpan(10LL * sound->document().rate());
}
void TMainForm::View1Minute()
{
    if (SoundChild* sound = activeSound())
        showSpan(60LL * sound->document().rate());
}
void TMainForm::View1Hour()
{
    if (SoundChild* sound = activeSound())
        showSpan(3600LL * sound->document().rate());
}
void TMainForm::ViewVerticalZoomAll()
{
    view([](SoundChild& sound) { sound.SetAmplitudeRange(-1.0f, 1.0f); });
}
void TMainForm::ViewVerticalZoomIn()
{
    view([](SoundChild& sound) {
        float centre = (sound.AmplitudeLow() + sound.AmplitudeHigh()) / 2;
        float half = (sound.AmplitudeHigh() - sound.AmplitudeLow()) / 4;
        sound.SetAmplitudeRange(centre - half, centre + half);
    });
}
void TMainForm::ViewVerticalZoomOut()
{
    view([](SoundChild& sound) {
        float centre = (sound.AmplitudeLow() + sound.AmplitudeHigh()) / 2;
        float half = std::min(sound.AmplitudeHigh() - sound.AmplitudeLow(), 2.0f);
        float low = std::max(centre - half, -1.0f);
        sound.SetAmplitudeRange(low, std::min(low + 2 * half, 1.0f));
    });
}
void TMainForm::ViewBeginning()
{
    view([](SoundChild& sound) { sound.ScrollTo(0); });
}
void TMainForm::ViewEnd()
{
    view([](SoundChild& sound) { sound.ScrollTo(sound.document().length() - (sound.ViewEnd() - sound.ViewStart())); });
}


void TMainForm::EditMarkerSaveRange()
{
    view([](SoundChild& sound) { sound.StoreRange(); });
}
void TMainForm::EditMarkerRecallRange()
{
    view([](SoundChild& sound) { sound.RecallRange(); });
}
void TMainForm::EditMarkerSnap()
{
    view([](SoundChild& sound) { sound.SnapMarkers(); });
}
void TMainForm::EditCueDrop()
{
    view([](SoundChild& sound) {
        AudioEditor& document = sound.document();
        int64_t heard = transport().playCursor(document);
        sound.DropCue(heard >= 0 ? heard : document.selectionStart);
        sound.documentChanged();
    });
}
void TMainForm::EditCueJumpNext()
{
    view([](SoundChild& sound) { sound.JumpToCue(true); });
}
void TMainForm::EditCueJumpPrevious()
{
    view([](SoundChild& sound) { sound.JumpToCue(false); });
}
void TMainForm::ViewPrevious()
{
    view([](SoundChild& sound) { sound.TWaveForm::ViewPrevious(); });
}
void TMainForm::ViewZoom10to1()
{
    double framesPerPixel = commandTable()[commandIndex("ViewZoom10to1")].tag;
    view([framesPerPixel](SoundChild& sound) { sound.zoomTo(framesPerPixel); });
}
void TMainForm::ViewZoom1to1()
{
    double framesPerPixel = commandTable()[commandIndex("ViewZoom1to1")].tag;
    view([framesPerPixel](SoundChild& sound) { sound.zoomTo(framesPerPixel); });
}
void TMainForm::ViewStart()
{
    view([](SoundChild& sound) { sound.ScrollTo(sound.SelectionStart()); });
}
void TMainForm::ViewFinish()
{
    view([](SoundChild& sound) { sound.ScrollTo(sound.SelectionEnd()); });
}
