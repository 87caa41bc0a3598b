#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/rate_commands.h"
#include "app/sound_child.h"
#include "base/errors.h"
#include "document/sound_document.h"

#include "ui_crossfade.h"
#include "ui_insert_silence.h"
#include "ui_set_marker.h"

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <cmath>

// The edit commands: each runs on the active sound's document as one edit.

template <typename Edit> void MainWindow::edit(Edit&& operation)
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

void MainWindow::editUndo()
{
    edit([](SoundDocument& d) { d.undoLast(false); });
}
void MainWindow::editRedo()
{
    edit([](SoundDocument& d) { d.redoLast(); });
}
void MainWindow::editCut()
{
    edit([](SoundDocument& d) { d.cutToClipboard(true); });
}
void MainWindow::editCopy()
{
    edit([](SoundDocument& d) { d.copyToClipboard(); });
}
void MainWindow::editPaste()
{
    edit([](SoundDocument& d) { d.pasteAt(d.selectionStart, d.context().clipboard(), true); });
}
void MainWindow::editPasteAtBeginning()
{
    edit([](SoundDocument& d) { d.pasteAt(0, d.context().clipboard(), true); });
}
void MainWindow::editPasteAtFinish()
{
    edit([](SoundDocument& d) { d.pasteAt(d.selectionEnd, d.context().clipboard(), true); });
}
void MainWindow::editPasteAtEnd()
{
    edit([](SoundDocument& d) { d.pasteAt(d.length(), d.context().clipboard(), true); });
}
void MainWindow::editPasteNew()
{
    SoundDocument& clipboard = context_.documents.clipboard();
    if (clipboard.length() == 0)
        return;
    auto document = std::make_unique<SoundDocument>(clipboard);
    document->selectionStart = document->selectionEnd = 0;
    document->modified = true;
    SoundChild* sound = addSound(std::move(document));
    nameUntitled(*sound);
    idle();
}
void MainWindow::editMix()
{
    MixDialog form(this);
    if (form.exec() != QDialog::Accepted)
        return;
    float gain = form.gain();
    edit([gain](SoundDocument& d) { d.mixClipboard(d.selectionStart, gain, true); });
}
void MainWindow::editOverwrite()
{
    edit([](SoundDocument& d) { d.overwriteAt(true); });
}
void MainWindow::editReplace()
{
    edit([](SoundDocument& d) { d.replaceSelection(true); });
}
void MainWindow::editDelete()
{
    edit([](SoundDocument& d) { d.deleteSelection(true); });
}
void MainWindow::editTrim()
{
    edit([](SoundDocument& d) { d.trimToSelection(true); });
}
void MainWindow::editMute()
{
    edit([](SoundDocument& d) { d.muteSelection(true); });
}
void MainWindow::editCrossfade()
{
    SoundChild* sound = activeSound();
    if (!sound)
        return;
    SoundDocument& document = sound->document();
    const SoundDocument& clipboard = document.context().clipboard();
    double clipboardSeconds = clipboard.rate() > 0 ? static_cast<double>(clipboard.length()) / clipboard.rate() : 0;
    double selectionSeconds = static_cast<double>(document.selectionEnd - document.selectionStart) / document.rate();
    CrossfadeDialog form(clipboardSeconds, selectionSeconds, this);
    if (form.exec() != QDialog::Accepted)
        return;
    double duration = form.duration();
    int out = form.fadeOutCurve();
    int in = form.fadeInCurve();
    bool atEnd = form.atEnd();
    edit([=](SoundDocument& d) { d.crossfadeClipboard(duration, out, in, atEnd); });
}
void MainWindow::editInsertSilence()
{
    InsertSilenceDialog form(this);
    if (form.exec() != QDialog::Accepted)
        return;
    double seconds = form.ui->Length->value();
    edit([seconds](SoundDocument& d) { d.insertSilence(static_cast<int64_t>(std::llround(seconds * d.rate())), true); });
}
void MainWindow::editSelectAll()
{
    if (SoundChild* sound = activeSound())
        sound->setSelection(0, sound->document().length());
    idle();
}
void MainWindow::editChannel()
{
    QMenu popup(this);
    for (const char* name : { "EditChannelLeft", "EditChannelRight", "EditChannelBoth" })
        popup.addAction(action(name));
    popup.exec(QCursor::pos());
}
void MainWindow::editChannelLeft()
{
    edit([](SoundDocument& d) { d.channelSelection = 1; });
}
void MainWindow::editChannelRight()
{
    edit([](SoundDocument& d) { d.channelSelection = 2; });
}
void MainWindow::editChannelBoth()
{
    edit([](SoundDocument& d) { d.channelSelection = -1; });
}
void MainWindow::editMarkerSet()
{
    SoundChild* sound = activeSound();
    if (!sound)
        return;
    SoundDocument& d = sound->document();
    double rate = d.rate();
    SetMarkerDialog form(d.selectionStart / rate, d.selectionEnd / rate, d.length() / rate, this);
    if (form.exec() != QDialog::Accepted)
        return;
    int64_t start = std::llround(form.ui->Start->value() * rate);
    int64_t finish = std::llround(form.ui->Finish->value() * rate);
    sound->setSelection(std::min(start, finish), std::max(start, finish));
    idle();
}

void MainWindow::effectPlaybackRate()
{
    changeRate("EffectPlaybackRate", changePlaybackRate);
}

void MainWindow::effectResample()
{
    changeRate("EffectResample", resampleDocument);
}

// Asks for the new rate in the rate dialog titled after the command, then
// changes the active sound with change as one edit.
void MainWindow::changeRate(const char* command, bool (*change)(SoundDocument&, int, const Teller&))
{
    SoundChild* sound = activeSound();
    if (!sound)
        return;
    RateDialog form(action(command)->text().remove(QStringLiteral("...")), sound->document().rate(), this);
    if (form.exec() != QDialog::Accepted)
        return;
    int rate = form.rate();
    edit([this, rate, change](SoundDocument& d) {
        change(d, rate, [this](const std::string& text) { dialogs_->information(QString::fromStdString(text)); });
    });
}
