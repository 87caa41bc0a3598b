/*
 * Carries out the Effect menu's two rate commands on a sound document. resampleDocument converts
 * every frame through a reader-and-resampler train and wraps the undo step that the effect
 * produced in a rate-restoring undo. changePlaybackRate keeps the frames, pushes its undo first,
 * then rescales the cue positions. Both commands stop early on an unchanged rate and warn when the
 * document's format cannot store the new rate.
 */
#include "app/rate_commands.h"

#include "document/sound_document.h"
#include "document/undo.h"
#include "pipeline/rate_conversion.h"
#include "pipeline/stream_transforms.h"
#include "pipeline/train.h"

const char* const noChangeMessage = "The effect settings would not cause any changes.\nNo processing is required.";
const char* const rateNotStoredMessage
    = "The current file format does not allow the sampling rate to be changed when saving.  You can use \"File | "
      "Save As\" to save the file under a different format to preserve the new rate.";

namespace {

void setRateChecked(SoundDocument& document, int rate, const Teller& tell)
{
    // A document without a format never gets the warning; only a format lacking the AnyRate flag
    // triggers it.
    document.setRate(rate);
    if (document.format && !(document.format->Flags() & Oap::AnyRate))
        tell(rateNotStoredMessage);
}

} // namespace

bool resampleDocument(SoundDocument& document, int rate, const Teller& tell)
{
    if (rate == document.rate()) {
        tell(noChangeMessage);
        return false;
    }
    int oldRate = document.rate();
    // The whole sound in every channel is converted, whatever is selected.
    int64_t length = document.length();
    int64_t keptStart = document.selectionStart, keptEnd = document.selectionEnd;
    int32_t keptChannel = document.channelSelection;
    // The selection is widened to the whole sound in all channels (-1) so the effect covers
    // everything. The old selection is kept so it can be restored on failure.
    document.channelSelection = -1;
    document.selectionStart = 0;
    document.selectionEnd = length;
    Train train(nullptr, makeTransform<TransformReader>(document, 0, length, -1));
    train.appendOwn(makeTransform<TransformResample>(oldRate, rate, convertedLength(length, oldRate, rate)));
    // For example, 441000 frames at 44100 Hz give 10 seconds.
    double seconds = static_cast<double>(length) / oldRate;
    if (!document.applyEffect("Частота дискретизации", train, 0, seconds)) {
        // A failed or cancelled effect puts the selection and channel back exactly as they were.
        document.selectionStart = keptStart;
        document.selectionEnd = keptEnd;
        document.channelSelection = keptChannel;
        return false;
    }
    document.channelSelection = keptChannel;
    document.pushUndo(
        std::make_unique<UndoResample>("Частота дискретизации", oldRate, document.takeNewestUndo()), false);
    setRateChecked(document, rate, tell);
    // After success the selection collapses to the start, because the old frame positions no
    // longer match the new length.
    document.selectionStart = 0;
    document.selectionEnd = 0;
    return true;
}

bool changePlaybackRate(SoundDocument& document, int rate, const Teller& tell)
{
    if (rate == document.rate()) {
        tell(noChangeMessage);
        return false;
    }
    int oldRate = document.rate();
    // Pushed before anything changes, so the undo step records the old rate and cues.
    document.pushUndo(std::make_unique<UndoRate>("Общая частота", oldRate, document), false);
    double scale = static_cast<double>(oldRate) / rate;
    // For example, going from 44100 to 22050 gives a scale of 2, so a cue at 1000 moves to 2000.
    for (int i = 0; i < document.cues.count; ++i)
        document.cues.SetPosition(i, document.cues.Get(i)->position * scale);
    setRateChecked(document, rate, tell);
    // Set here because no effect ran to mark the document as modified.
    document.modified = true;
    return true;
}
