#include "app/device_transport.h"
#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/record_hint_window.h"
#include "app/sound_child.h"
#include "devices/device.h"
#include "document/sound_document.h"
#include "soundwindow/transport.h"

#include "ui_specify_view.h"

#include <QApplication>

#include <algorithm>
#include <cmath>

// The view, marker and cue commands: each runs on the active sound window.

template <typename Change> void MainWindow::view(Change&& change)
{
    if (SoundChild* sound = activeSound())
        change(*sound);
    idle();
}

void MainWindow::showSpan(int64_t span)
{
    view([span](SoundChild& sound) {
        int64_t length = sound.document().length();
        int64_t frames = std::clamp<int64_t>(span, 1, std::max<int64_t>(length, 1));
        int64_t start = std::clamp<int64_t>(sound.viewStart(), 0, std::max<int64_t>(length - frames, 0));
        sound.setView(start, start + frames);
    });
}

void MainWindow::editSelectView()
{
    view([](SoundChild& sound) { sound.setSelection(sound.viewStart(), sound.viewEnd()); });
}
void MainWindow::viewAll()
{
    view([](SoundChild& sound) { sound.SoundWindow::viewAll(); });
}
void MainWindow::viewSelection()
{
    view([](SoundChild& sound) { sound.SoundWindow::viewSelection(); });
}
void MainWindow::viewSpecify()
{
    SoundChild* sound = activeSound();
    if (!sound)
        return;
    double rate = sound->document().rate();
    SpecifyViewDialog form(sound->viewStart() / rate, sound->viewEnd() / rate, sound->document().length() / rate, this);
    if (form.exec() != QDialog::Accepted)
        return;
    int64_t start = std::llround(form.ui->Start->value() * rate);
    int64_t finish = std::llround(form.ui->Finish->value() * rate);
    view([=](SoundChild& child) { child.setView(std::min(start, finish), std::max(start, finish)); });
}
void MainWindow::viewPreset()
{
    if (SoundChild* sound = activeSound())
        showSpan(std::llround(options_.presetZoom * sound->document().rate()));
}
void MainWindow::viewZoomIn()
{
    view([](SoundChild& sound) {
        int64_t span = std::max<int64_t>((sound.viewEnd() - sound.viewStart()) / 2, 1);
        int64_t centre = (sound.viewStart() + sound.viewEnd()) / 2;
        sound.setView(centre - span / 2, centre - span / 2 + span);
    });
}
void MainWindow::viewZoomOut()
{
    view([](SoundChild& sound) {
        int64_t length = sound.document().length();
        int64_t span = std::min<int64_t>((sound.viewEnd() - sound.viewStart()) * 2, length);
        int64_t centre = (sound.viewStart() + sound.viewEnd()) / 2;
        int64_t start = std::clamp<int64_t>(centre - span / 2, 0, length - span);
        sound.setView(start, start + span);
    });
}
void MainWindow::view1Second()
{
    if (SoundChild* sound = activeSound())
        showSpan(sound->document().rate());
}
void MainWindow::view10Seconds()
{
    if (SoundChild* sound = activeSound())
        showSpan(10LL * sound->document().rate());
}
void MainWindow::view1Minute()
{
    if (SoundChild* sound = activeSound())
        showSpan(60LL * sound->document().rate());
}
void MainWindow::view1Hour()
{
    if (SoundChild* sound = activeSound())
        showSpan(3600LL * sound->document().rate());
}
void MainWindow::viewVerticalZoomAll()
{
    view([](SoundChild& sound) { sound.setAmplitudeRange(-1.0f, 1.0f); });
}
void MainWindow::viewVerticalZoomIn()
{
    view([](SoundChild& sound) {
        float centre = (sound.amplitudeLow() + sound.amplitudeHigh()) / 2;
        float half = (sound.amplitudeHigh() - sound.amplitudeLow()) / 4;
        sound.setAmplitudeRange(centre - half, centre + half);
    });
}
void MainWindow::viewVerticalZoomOut()
{
    view([](SoundChild& sound) {
        float centre = (sound.amplitudeLow() + sound.amplitudeHigh()) / 2;
        float half = std::min(sound.amplitudeHigh() - sound.amplitudeLow(), 2.0f);
        float low = std::max(centre - half, -1.0f);
        sound.setAmplitudeRange(low, std::min(low + 2 * half, 1.0f));
    });
}
void MainWindow::viewBeginning()
{
    view([](SoundChild& sound) { sound.scrollTo(0); });
}
void MainWindow::viewEnd()
{
    view([](SoundChild& sound) { sound.scrollTo(sound.document().length() - (sound.viewEnd() - sound.viewStart())); });
}


void MainWindow::editMarkerSaveRange()
{
    view([](SoundChild& sound) { sound.storeRange(); });
}
void MainWindow::editMarkerRecallRange()
{
    view([](SoundChild& sound) { sound.recallRange(); });
}
void MainWindow::editMarkerSnap()
{
    view([](SoundChild& sound) { sound.snapMarkers(); });
}
void MainWindow::editCueDrop()
{
    view([this](SoundChild& sound) {
        SoundDocument& document = sound.document();
        int64_t heard = context_.transport().playCursor(document);
        sound.dropCue(heard >= 0 ? heard : document.selectionStart);
        sound.documentChanged();
    });
}
void MainWindow::editCueJumpNext()
{
    view([](SoundChild& sound) { sound.jumpToCue(true); });
}
void MainWindow::editCueJumpPrevious()
{
    view([](SoundChild& sound) { sound.jumpToCue(false); });
}
void MainWindow::viewPrevious()
{
    view([](SoundChild& sound) { sound.WaveDisplay::viewPrevious(); });
}
void MainWindow::viewZoom10to1()
{
    double framesPerPixel = commandTable()[commandIndex("ViewZoom10to1")].tag;
    view([framesPerPixel](SoundChild& sound) { sound.zoomTo(framesPerPixel); });
}
void MainWindow::viewZoom1to1()
{
    double framesPerPixel = commandTable()[commandIndex("ViewZoom1to1")].tag;
    view([framesPerPixel](SoundChild& sound) { sound.zoomTo(framesPerPixel); });
}
void MainWindow::viewStart()
{
    view([](SoundChild& sound) { sound.scrollTo(sound.selectionStart()); });
}
void MainWindow::viewFinish()
{
    view([](SoundChild& sound) { sound.scrollTo(sound.selectionEnd()); });
}

void MainWindow::playActive()
{
    // Shift makes the first play button play as the second.
    if (playMode(Device::Normal, QApplication::keyboardModifiers() & Qt::ShiftModifier))
        return;
    if (SoundChild* sound = activeSound()) {
        SoundDocument& document = sound->document();
        context_.transport().play(
            document, document.selectionStart, document.selectionEnd, Transport::PlayCommand::First);
    }
    idle();
}
void MainWindow::stopActive()
{
    if (devices_) {
        devices_->stopPlayback();
        idle();
        return;
    }
    if (SoundChild* sound = activeSound())
        context_.transport().stop(sound->document());
    idle();
}

void MainWindow::recordActive()
{
    if (!activeSound())
        newSound(2, 44100, 0);
    SoundChild* sound = activeSound();
    if (sound && context_.transport().record(sound->document())) {
        // The record settings window, at the waveform's right edge.
        if (auto* devices = dynamic_cast<DeviceTransport*>(&context_.transport())) {
            auto* hint = new RecordHintWindow(devices->recordHint(sound->document()), this);
            hint->adjustSize();
            QPoint edge = sound->mapToGlobal(QPoint(sound->width() - hint->width(), 0));
            hint->move(edge);
            hint->show();
        }
    }
    idle();
}

void MainWindow::pauseRecording()
{
    if (SoundDocument* document = context_.transport().recordingDocument())
        context_.transport().pauseRecording(*document);
    idle();
}

void MainWindow::stopRecording()
{
    if (SoundDocument* document = context_.transport().recordingDocument())
        context_.transport().stopRecording(*document);
    idle();
}

void MainWindow::recordingArrived(SoundDocument& document)
{
    for (SoundChild* sound : sounds())
        if (&sound->document() == &document) {
            sound->soundChanged(true);
            sound->documentChanged();
        }
    idle();
}
