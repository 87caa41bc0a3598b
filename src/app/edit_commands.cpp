/*
 * Turns the main window's edit, marker, rate and effect commands into operations on the active
 * sound's document. commands() maps each command name to its member function; most members wrap a
 * document call in edit, which finds the active sound, reports a thrown Oerr::Exception as an
 * error, then always tells the sound its document changed and lets the host run an idle pass.
 * Commands that need input first run a modal dialog and copy its answers before the edit runs;
 * cancelling returns before any change. Effect availability answers are cached per location
 * because the host asks on every idle pass.
 */
#include "app/edit_commands.h"

#include "app/dialogs.h"
#include "app/file_commands.h"
#include "app/rate_commands.h"
#include "app/sound_child.h"
#include "app/user_dialogs.h"
#include "base/errors.h"
#include "document/sound_document.h"
#include "effects/effect_manager.h"
#include "effects/pages/chain_editor.h"
#include "effects/pages/effect_settings_dialog.h"
#include "pipeline/train.h"

#include "ui_crossfade.h"
#include "ui_insert_silence.h"
#include "ui_set_marker.h"

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <cmath>

// The edit commands: each runs on the active sound's document as one edit.

EditCommands::EditCommands(CommandHost& host, FileCommands& files)
    : host_(host)
    , files_(files)
{
}

const std::vector<CommandEntry<EditCommands>>& EditCommands::commands()
{
    // Built once on the first call and shared afterwards; a command name not listed here has no
    // handler.
    static const std::vector<CommandEntry<EditCommands>> table = {
        { "EditUndo", &EditCommands::editUndo },
        { "EditRedo", &EditCommands::editRedo },
        { "EditCut", &EditCommands::editCut },
        { "EditCopy", &EditCommands::editCopy },
        { "EditPaste", &EditCommands::editPaste },
        { "EditPasteAtBeginning", &EditCommands::editPasteAtBeginning },
        { "EditPasteAtFinish", &EditCommands::editPasteAtFinish },
        { "EditPasteAtEnd", &EditCommands::editPasteAtEnd },
        { "EditPasteNew", &EditCommands::editPasteNew },
        { "EditMix", &EditCommands::editMix },
        { "EditOverwrite", &EditCommands::editOverwrite },
        { "EditReplace", &EditCommands::editReplace },
        { "EditDelete", &EditCommands::editDelete },
        { "EditTrim", &EditCommands::editTrim },
        { "EditMute", &EditCommands::editMute },
        { "EditCrossfade", &EditCommands::editCrossfade },
        { "EditInsertSilence", &EditCommands::editInsertSilence },
        { "EditSelectAll", &EditCommands::editSelectAll },
        { "EditChannel", &EditCommands::editChannel },
        { "EditChannelLeft", &EditCommands::editChannelLeft },
        { "EditChannelRight", &EditCommands::editChannelRight },
        { "EditChannelBoth", &EditCommands::editChannelBoth },
        { "EditMarkerSet", &EditCommands::editMarkerSet },
        { "EffectPlaybackRate", &EditCommands::effectPlaybackRate },
        { "EffectResample", &EditCommands::effectResample },
        { "ToolEffectChainEditor", &EditCommands::toolEffectChainEditor },
    };
    return table;
}

template <typename Edit> void EditCommands::edit(Edit&& operation)
{
    SoundChild* sound = host_.activeSound();
    // Without an active sound nothing runs and no idle pass is made.
    if (!sound)
        return;
    try {
        operation(sound->document());
    } catch (const Oerr::Exception& error) {
        // The error is shown and the refresh below still runs, so the window shows whatever state
        // the document was left in.
        host_.showError(error.code());
    }
    sound->documentChanged();
    host_.idle();
}

void EditCommands::editUndo()
{
    edit([](SoundDocument& d) { d.undoLast(false); });
}
void EditCommands::editRedo()
{
    edit([](SoundDocument& d) { d.redoLast(); });
}
void EditCommands::editCut()
{
    edit([](SoundDocument& d) { d.cutToClipboard(true); });
}
void EditCommands::editCopy()
{
    edit([](SoundDocument& d) { d.copyToClipboard(); });
}
void EditCommands::editPaste()
{
    edit([](SoundDocument& d) { d.pasteAt(d.selectionStart, d.context().clipboard(), true); });
}
void EditCommands::editPasteAtBeginning()
{
    edit([](SoundDocument& d) { d.pasteAt(0, d.context().clipboard(), true); });
}
void EditCommands::editPasteAtFinish()
{
    edit([](SoundDocument& d) { d.pasteAt(d.selectionEnd, d.context().clipboard(), true); });
}
void EditCommands::editPasteAtEnd()
{
    edit([](SoundDocument& d) { d.pasteAt(d.length(), d.context().clipboard(), true); });
}
void EditCommands::editPasteNew()
{
    SoundDocument& clipboard = host_.editor().documents.clipboard();
    // An empty clipboard opens no new window.
    if (clipboard.length() == 0)
        return;
    // The clipboard document is copied, then its cursor is put at the start and it is marked
    // modified.
    auto document = std::make_unique<SoundDocument>(clipboard);
    document->selectionStart = document->selectionEnd = 0;
    document->modified = true;
    SoundChild* sound = host_.addSound(std::move(document));
    // The new sound gets an untitled name from the file commands before the idle pass.
    files_.nameUntitled(*sound);
    host_.idle();
}
void EditCommands::editMix()
{
    MixDialog form(&host_.owner());
    if (form.exec() != QDialog::Accepted)
        return;
    // The gain is read before the edit, so the lambda needs nothing of the dialog.
    float gain = form.gain();
    edit([gain](SoundDocument& d) { d.mixClipboard(d.selectionStart, gain, true); });
}
void EditCommands::editOverwrite()
{
    edit([](SoundDocument& d) { d.overwriteAt(true); });
}
void EditCommands::editReplace()
{
    edit([](SoundDocument& d) { d.replaceSelection(true); });
}
void EditCommands::editDelete()
{
    edit([](SoundDocument& d) { d.deleteSelection(true); });
}
void EditCommands::editTrim()
{
    edit([](SoundDocument& d) { d.trimToSelection(true); });
}
void EditCommands::editMute()
{
    edit([](SoundDocument& d) { d.muteSelection(true); });
}
void EditCommands::editCrossfade()
{
    SoundChild* sound = host_.activeSound();
    if (!sound)
        return;
    SoundDocument& document = sound->document();
    const SoundDocument& clipboard = document.context().clipboard();
    // A clipboard with rate 0 counts as 0 seconds, so the dialog refuses any positive crossfade
    // length.
    double clipboardSeconds = clipboard.rate() > 0 ? static_cast<double>(clipboard.length()) / clipboard.rate() : 0;
    double selectionSeconds = static_cast<double>(document.selectionEnd - document.selectionStart) / document.rate();
    CrossfadeDialog form(clipboardSeconds, selectionSeconds, &host_.owner());
    if (form.exec() != QDialog::Accepted)
        return;
    double duration = form.duration();
    int out = form.fadeOutCurve();
    int in = form.fadeInCurve();
    bool atEnd = form.atEnd();
    // All four answers are copied into the lambda.
    edit([=](SoundDocument& d) { d.crossfadeClipboard(duration, out, in, atEnd); });
}
void EditCommands::editInsertSilence()
{
    InsertSilenceDialog form(&host_.owner());
    if (form.exec() != QDialog::Accepted)
        return;
    double seconds = form.ui->Length->value();
    // Seconds become frames at the document's rate, rounded: 1.5 s at 44100 Hz gives 66150 frames.
    edit([seconds](SoundDocument& d) { d.insertSilence(static_cast<int64_t>(std::llround(seconds * d.rate())), true); });
}
void EditCommands::editSelectAll()
{
    // Selects from frame 0 to the length; the idle pass runs even without an active sound.
    if (SoundChild* sound = host_.activeSound())
        sound->setSelection(0, sound->document().length());
    host_.idle();
}
void EditCommands::editChannel()
{
    QMenu popup(&host_.owner());
    // The popup shows the three channel actions at the mouse, and choosing one runs that action's
    // own command.
    for (const char* name : { "EditChannelLeft", "EditChannelRight", "EditChannelBoth" })
        popup.addAction(host_.action(name));
    popup.exec(QCursor::pos());
}
void EditCommands::editChannelLeft()
{
    edit([](SoundDocument& d) { d.channelSelection = 1; });
}
void EditCommands::editChannelRight()
{
    edit([](SoundDocument& d) { d.channelSelection = 2; });
}
void EditCommands::editChannelBoth()
{
    edit([](SoundDocument& d) { d.channelSelection = -1; });
}
void EditCommands::editMarkerSet()
{
    SoundChild* sound = host_.activeSound();
    if (!sound)
        return;
    SoundDocument& d = sound->document();
    double rate = d.rate();
    // The dialog works in seconds, so selection and length are divided by the rate.
    SetMarkerDialog form(d.selectionStart / rate, d.selectionEnd / rate, d.length() / rate, &host_.owner());
    if (form.exec() != QDialog::Accepted)
        return;
    int64_t start = std::llround(form.ui->Start->value() * rate);
    int64_t finish = std::llround(form.ui->Finish->value() * rate);
    // Start and finish are put in order, so a finish before the start still gives a valid
    // selection: 3.0 and 1.0 seconds at 1000 Hz select frames 1000 to 3000.
    sound->setSelection(std::min(start, finish), std::max(start, finish));
    host_.idle();
}

void EditCommands::effectPlaybackRate()
{
    changeRate("EffectPlaybackRate", changePlaybackRate);
}

void EditCommands::effectResample()
{
    changeRate("EffectResample", resampleDocument);
}

// Asks for the new rate in the rate dialog titled after the command, then
// changes the active sound with change as one edit.
void EditCommands::changeRate(const char* command, bool (*change)(SoundDocument&, int, const Teller&))
{
    SoundChild* sound = host_.activeSound();
    if (!sound)
        return;
    // The dialog's title is the command's action text with its "..." removed.
    RateDialog form(
        host_.action(command)->text().remove(QStringLiteral("...")), sound->document().rate(), &host_.owner());
    if (form.exec() != QDialog::Accepted)
        return;
    // RateDialog's OK refuses 0, so rate here lies between 1000 and 192000.
    int rate = form.rate();
    edit([this, rate, change](SoundDocument& d) {
        // Messages from the change are shown in an information dialog of the host.
        change(d, rate, [this](const std::string& text) { host_.dialogs().information(QString::fromStdString(text)); });
    });
}

bool EditCommands::effectAvailable(const char* location)
{
    // Asked on every idle pass; what the modules make does not change.
    auto [entry, fresh] = availableEffects_.try_emplace(location, false);
    // try_emplace inserts false and reports fresh only the first time a location is asked, so the
    // modules are queried once per location.
    if (fresh)
        entry->second = ::effectAvailable(host_.editor().documents.effectModules(), splitEffectLocation(location));
    return entry->second;
}

void EditCommands::runEffectCommand(const QString& location)
{
    SoundChild* sound = host_.activeSound();
    if (!sound)
        return;
    // The callback opens the effect's settings dialog, passing the train, and answers the negation
    // of showSettings' result.
    auto settings = [this](Ofx::Effect& effect, Train& train) {
        return !showSettings(effect, &host_.owner(), host_.effectDialogContext(), &train);
    };
    if (auto failure = runEffect(sound->document(), location.toStdString(), {}, settings))
        host_.dialogs().error(location + QStringLiteral(": ") + QString::fromStdString(*failure));
    sound->documentChanged();
    host_.idle();
}

void EditCommands::toolEffectChainEditor()
{
    SoundChild* sound = host_.activeSound();
    if (!sound)
        return;
    ChainEditor chain(sound->document(), host_.effectDialogContext(), &host_.owner());
    // A cancelled editor or an empty chain changes nothing.
    if (chain.exec() != QDialog::Accepted || chain.links().empty())
        return;
    // The chain's train runs on the document under chainUndoName, and any failure text is shown as
    // an error.
    if (auto failure = applyTrain(sound->document(), chain.train(), chainUndoName))
        host_.dialogs().error(QString::fromStdString(*failure));
    sound->documentChanged();
    host_.idle();
}
