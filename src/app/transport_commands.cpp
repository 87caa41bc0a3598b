/*
 * Turns the transport commands into calls on the editor's transport, or on the control window's
 * device transport when there is one, and updates the idle state after each. commands() lists the
 * commands that are always available, and deviceCommands() those that need the devices. Play and
 * the device modes go through playMode, which handles them completely when devices exist; without
 * devices, play falls back to the editor's transport. The marker drops move a selection end to the
 * cursor found by cursorOfActive.
 */
#include "app/transport_commands.h"

#include "app/device_transport.h"
#include "app/file_commands.h"
#include "app/record_hint_window.h"
#include "app/sound_child.h"
#include "devices/device.h"
#include "document/sound_document.h"
#include "soundwindow/editor_context.h"
#include "soundwindow/transport.h"

#include <QApplication>

#include <algorithm>

TransportCommands::TransportCommands(CommandHost& host, FileCommands& files)
    : host_(host)
    , files_(files)
{
}

const std::vector<CommandEntry<TransportCommands>>& TransportCommands::commands()
{
    static const std::vector<CommandEntry<TransportCommands>> table = {
        { "PlayActionGreen", &TransportCommands::playActive },
        { "StopAction", &TransportCommands::stopActive },
        { "RecordAction", &TransportCommands::recordActive },
        { "PauseRecordAction", &TransportCommands::pauseRecording },
        { "StopRecordAction", &TransportCommands::stopRecording },
    };
    return table;
}

const std::vector<CommandEntry<TransportCommands>>& TransportCommands::deviceCommands()
{
    static const std::vector<CommandEntry<TransportCommands>> table = {
        { "PlayActionYellow", &TransportCommands::playSecond },
        { "RewindAction", &TransportCommands::rewindActive },
        { "FastAction", &TransportCommands::fastActive },
        { "PauseAction", &TransportCommands::pausePlayback },
        { "EditMarkerDropStart", &TransportCommands::editMarkerDropStart },
        { "EditMarkerDropFinish", &TransportCommands::editMarkerDropFinish },
    };
    return table;
}

void TransportCommands::playActive()
{
    // Shift makes the first play button play as the second.
    if (playMode(Device::Normal, QApplication::keyboardModifiers() & Qt::ShiftModifier))
        return;
    if (SoundChild* sound = host_.activeSound()) {
        SoundDocument& document = sound->document();
        host_.editor().transport().play(
            document, document.selectionStart, document.selectionEnd, Transport::PlayCommand::First);
    }
    host_.idle();
}
void TransportCommands::stopActive()
{
    // With devices, the stop goes to them alone, and the editor's transport is not stopped for the
    // active sound.
    if (DeviceTransport* devices = host_.devices()) {
        devices->stopPlayback();
        host_.idle();
        return;
    }
    if (SoundChild* sound = host_.activeSound())
        host_.editor().transport().stop(sound->document());
    host_.idle();
}

void TransportCommands::recordActive()
{
    // With no sound open, a new one is made first, and activeSound is asked again afterwards, so
    // the new window records if it became active.
    if (!host_.activeSound())
        files_.newSound(2, 44100, 0);
    SoundChild* sound = host_.activeSound();
    if (sound && host_.editor().transport().record(sound->document())) {
        // The record settings window, at the waveform's right edge.
        if (auto* devices = dynamic_cast<DeviceTransport*>(&host_.editor().transport())) {
            // Parented to the owner window, which deletes it under Qt's parent-child rules.
            auto* hint = new RecordHintWindow(devices->recordHint(sound->document()), &host_.owner());
            hint->adjustSize();
            // The top-right corner of the sound window in screen coordinates, moved left by the
            // hint's width so that the two right edges meet; adjustSize must run first so the
            // width is known.
            QPoint edge = sound->mapToGlobal(QPoint(sound->width() - hint->width(), 0));
            hint->move(edge);
            hint->show();
        }
    }
    host_.idle();
}

void TransportCommands::pauseRecording()
{
    if (SoundDocument* document = host_.editor().transport().recordingDocument())
        host_.editor().transport().pauseRecording(*document);
    host_.idle();
}

void TransportCommands::stopRecording()
{
    if (SoundDocument* document = host_.editor().transport().recordingDocument())
        host_.editor().transport().stopRecording(*document);
    host_.idle();
}

void TransportCommands::recordingArrived(SoundDocument& document)
{
    for (SoundChild* sound : host_.sounds())
        if (&sound->document() == &document) {
            // Every window showing the document is refreshed, not only the active one.
            sound->soundChanged(true);
            sound->documentChanged();
        }
    host_.idle();
}

bool TransportCommands::playMode(int32_t mode, bool secondButton)
{
    DeviceTransport* devices = host_.devices();
    if (!devices)
        return false;
    // The active sound plays between the ends of its view. With no active sound, only normal mode
    // replays what the devices already play, from 0 with end -1.
    if (SoundChild* sound = host_.activeSound())
        devices->playSound(sound->document(), mode, secondButton, sound->viewStart(), sound->viewEnd());
    else if (mode == Device::Normal && devices->outputRunning())
        devices->playSound(*devices->playingDocument(), mode, secondButton, 0, -1);
    // Returns true even when nothing was played, because the devices took the command.
    host_.idle();
    return true;
}

void TransportCommands::playSecond()
{
    playMode(Device::Normal, true);
}

void TransportCommands::rewindActive()
{
    playMode(Device::Rewind, true);
}

void TransportCommands::fastActive()
{
    playMode(Device::Fast, true);
}

void TransportCommands::pausePlayback()
{
    if (DeviceTransport* devices = host_.devices())
        devices->togglePause();
    host_.idle();
}

int64_t TransportCommands::cursorOfActive()
{
    SoundChild* sound = host_.activeSound();
    if (!sound)
        return -1;
    // A play cursor of 0 or more wins over the record cursor.
    const int64_t played = host_.editor().transport().playCursor(sound->document());
    if (played >= 0)
        return played;
    DeviceTransport* devices = host_.devices();
    // The record cursor counts only when the devices are recording this very document.
    if (devices && devices->recordingDocument() == &sound->document())
        return devices->recordCursor();
    return -1;
}

void TransportCommands::editMarkerDropStart()
{
    const int64_t at = cursorOfActive();
    if (SoundChild* sound = host_.activeSound(); sound && at >= 0)
        sound->setSelection(at, std::max(at, sound->document().selectionEnd));
    host_.idle();
}

void TransportCommands::editMarkerDropFinish()
{
    const int64_t at = cursorOfActive();
    if (SoundChild* sound = host_.activeSound(); sound && at >= 0)
        sound->setSelection(std::min(at, sound->document().selectionStart), at);
    host_.idle();
}
