#include "app/dialogs.h"
#include "app/main_form.h"
#include "app/rate_commands.h"
#include "app/sound_child.h"
#include "base/errors.h"
#include "document/audio_editor.h"

#include "ui_crossfade.h"
#include "ui_insert_silence.h"
#include "ui_set_marker.h"

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <cmath>

// The edit commands: each runs on the active sound's document as one edit.

template <typename Edit> void TMainForm::edit(Edit&& operation)
{
    SoundChild* sound = activeSound();
    if (!sound)
        return;
    try {
        operation(sound->document());
    } catch (const Oerr::Exception& error) {
        showError(error.code());
    }
    sound->documentChanged();
    idle();
}

void TMainForm::EditUndo()
{
    edit([](AudioEditor& d) { d.undoLast(false); });
}
void TMainForm::EditRedo()
{
    edit([](AudioEditor& d) { d.redoLast(); });
}
void TMainForm::EditCut()
{
    edit([](AudioEditor& d) { d.cutToClipboard(true); });
}
void TMainForm::EditCopy()
{
    edit([](AudioEditor& d) { d.copyToClipboard(); });
}
void TMainForm::EditPaste()
{
    edit([](AudioEditor& d) { d.pasteAt(d.selectionStart, clipboard(), true); });
}
void TMainForm::EditPasteAtBeginning()
{
    edit([](AudioEditor& d) { d.pasteAt(0, clipboard(), true); });
}
void TMainForm::EditPasteAtFinish()
{
    edit([](AudioEditor& d) { d.pasteAt(d.selectionEnd, clipboard(), true); });
}
void TMainForm::EditPasteAtEnd()
{
    edit([](AudioEditor& d) { d.pasteAt(d.length(), clipboard(), true); });
}
void TMainForm::EditPasteNew()
{
    if (clipboard().length() == 0)
        return;
    auto document = std::make_unique<AudioEditor>(clipboard());
    document->selectionStart = document->selectionEnd = 0;
    document->modified = true;
    SoundChild* sound = addSound(std::move(document));
    sound->setUntitledName(QStringLiteral("Untitled%1").arg(++untitledCount_));
    sound->parentWidget()->setWindowTitle(sound->windowTitle());
    idle();
}
void TMainForm::EditMix()
{
    TMixForm form(this);
    if (form.exec() != QDialog::Accepted)
        return;
    float gain = form.gain();
    edit([gain](AudioEditor& d) { d.mixClipboard(d.selectionStart, gain, true); });
}
void TMainForm::EditOverwrite()
{
    edit([](AudioEditor& d) { d.overwriteAt(true); });
}
void TMainForm::EditReplace()
{
    edit([](AudioEditor& d) { d.replaceSelection(true); });
}
void TMainForm::EditDelete()
{
    edit([](AudioEditor& d) { d.deleteSelection(true); });
}
void TMainForm::EditTrim()
{
    edit([](AudioEditor& d) { d.trimToSelection(true); });
}
void TMainForm::EditMute()
{
    edit([](AudioEditor& d) { d.muteSelection(true); });
}
void TMainForm::EditCrossfade()
{
    TCrossfadeForm form(this);
    if (form.exec() != QDialog::Accepted)
        return;
    double duration = form.ui->Duration->value();
    int out = form.ui->FadeOutCurve->currentIndex();
    int in = form.ui->FadeInCurve->currentIndex();
    bool atEnd = form.ui->AtEnd->isChecked();
    edit([=](AudioEditor& d) { d.crossfadeClipboard(duration, out, in, atEnd); });
}
void TMainForm::EditInsertSilence()
{
    TInsertSilenceForm form(this);
    if (form.exec() != QDialog::Accepted)
        return;
    double seconds = form.ui->Length->value();
    edit([seconds](AudioEditor& d) { d.insertSilence(static_cast<int64_t>(std::llround(seconds * d.rate())), true); });
}
void TMainForm::EditSelectAll()
{
    if (SoundChild* sound = activeSound())
        sound->setSelection(0, sound->document().length());
    idle();
}
void TMainForm::EditChannel()
{
    QMenu popup(this);
    for (const char* name : { "EditChannelLeft", "EditChannelRight", "EditChannelBoth" })
        popup.addAction(action(name));
    popup.exec(QCursor::pos());
}
void TMainForm::EditChannelLeft()
{
    edit([](AudioEditor& d) { d.channelSelection = 1; });
}
void TMainForm::EditChannelRight()
{
    edit([](AudioEditor& d) { d.channelSelection = 2; });
}
void TMainForm::EditChannelBoth()
{
    edit([](AudioEditor& d) { d.channelSelection = -1; });
}
void TMainForm::EditMarkerSet()
{
    SoundChild* sound = activeSound();
    if (!sound)
        return;
    AudioEditor& d = sound->document();
    double rate = d.rate();
    TSetMarkerForm form(d.selectionStart / rate, d.selectionEnd / rate, d.length() / rate, this);
    if (form.exec() != QDialog::Accepted)
        return;
    int64_t start = std::llround(form.ui->Start->value() * rate);
    int64_t finish = std::llround(form.ui->Finish->value() * rate);
    sound->setSelection(std::min(start, finish), std::max(start, finish));
    idle();
}

void TMainForm::EffectPlaybackRate()
{
    changeRate("EffectPlaybackRate", changePlaybackRate);
}

void TMainForm::EffectResample()
{
    changeRate("EffectResample", resampleDocument);
}

// Asks for the new rate in the rate dialog titled after the command, then
// changes the active sound with change as one edit.
void TMainForm::changeRate(const char* command, bool (*change)(AudioEditor&, int, const Teller&))
{
    SoundChild* sound = activeSound();
    if (!sound)
        return;
    TRateForm form(action(command)->text().remove(QStringLiteral("...")), sound->document().rate(), this);
    if (form.exec() != QDialog::Accepted)
        return;
    int rate = form.rate();
    edit([this, rate, change](AudioEditor& d) {
        change(d, rate, [this](const std::string& text) { dialogs_->information(QString::fromStdString(text)); });
    });
}
