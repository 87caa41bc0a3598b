// The operations that compute new samples: conversions on paste, mix,
// crossfade and effects. Each runs a train into a new store first and
// changes the document only when the train succeeded.
#include "document/sound_document.h"

#include "base/errors.h"
#include "base/lent_progress.h"
#include "pipeline/channel_transforms.h"
#include "pipeline/rate_conversion.h"
#include "pipeline/second_input_transforms.h"
#include "pipeline/stream_transforms.h"
#include "pipeline/train.h"

#include <cmath>

namespace {

// Maps a selected channel to the other one: 1 gives 2, and any other value gives 1.
int otherChannel(int channel)
{
    return channel == 1 ? 2 : 1;
}

} // namespace

Ofx::Progress* SoundDocument::makeProgress(const char* title, double start, double end)
{
    // A lent progress is wrapped in a LentProgress; without one the context's factory makes a new
    // one, and with neither the train runs with a null progress.
    Ofx::Progress* made = progress ? new LentProgress(*progress)
        : context_.progressFactory ? context_.progressFactory()
                                   : nullptr;
    if (made)
        made->setup(title, start, end);
    return made;
}

void SoundDocument::tell(const std::string& message)
{
    // With no asker the message is dropped.
    if (asker)
        asker->Ask(message.c_str(), Oap::AnswerOk, Oap::AnswerOk);
}

bool SoundDocument::runTrain(Train& train)
{
    // Cleared first, so lastError() after a success reads 0 rather than an earlier failure's code.
    lastError_ = 0;
    try {
        train.run();
        // False means success; callers return early on true.
        return false;
    } catch (const Oerr::Exception& error) {
        lastError_ = error.code();
        // what(): the code's message, or a refusal's own sentence (a full
        // workspace rather than the target, for one).
        if (error.code() != Oerr::Cancelled)
            tell(error.what());
    } catch (const std::exception& error) {
        // A failure outside the engine's own exceptions has no code, so Undefined stands for it.
        lastError_ = Oerr::Undefined;
        tell(error.what());
    }
    return true;
}

bool SoundDocument::pasteConverted(int64_t position, SoundDocument& source, bool recordUndo)
{
    // The store is sized from the source's whole length, converted to this document's rate by
    // framesOf.
    int64_t frames = framesOf(source);
    RegionRef store = createStorage(frames, channels(), storageKind(), false);
    Train train(makeProgress("Paste", 0, static_cast<double>(frames) / rate()),
        makeTransform<TransformReader>(source, source.selectionStart, source.selectionEnd));
    bool single = singleChannelSelected();
    // Resampling runs where fewer channels pass: before the upmix for a mono source, and after the
    // downmix or channel step for a stereo one.
    if (source.channels() == 1)
        train.appendOwn(makeTransform<TransformResample>(source.rate(), rate(), frames));
    if (source.channels() < channels())
        train.appendOwn(makeTransform<TransformToStereo>());
    else if (source.channels() > channels())
        train.appendOwn(makeTransform<TransformToMono>());
    else if (single)
        train.appendOwn(makeTransform<TransformChannelCombine>(2, 2));
    if (source.channels() == 2)
        train.appendOwn(makeTransform<TransformResample>(source.rate(), rate(), frames));
    // With one channel selected, the unselected channel of the train's output is filled from this
    // document's own samples from position onward.
    if (single)
        train.appendOwn(
            makeTransform<TransformReplaceUnusedChannel>(makeTransform<TransformReader>(*this, position, length())));
    train.appendOwn(makeTransform<TransformWriter>(store.get()));
    // The document is untouched until the train has written the whole store, so a failed or
    // cancelled train leaves no change and no undo step.
    if (runTrain(train))
        return false;

    if (recordUndo)
        this->recordUndo("Paste");
    stopReaders();
    int64_t inserted = insertRegion(store.get(), position);
    setSelection(position, position + inserted);
    // The insert pushes the unselected channel's own samples later by inserted frames while the
    // store already carries them, so inserted frames of the other channel after the insert are
    // deleted; with channelSelection 1 that is channel 2. Cues move only when both channels grew.
    if (single)
        deleteChannelRange(position + inserted, position + 2 * inserted, otherChannel(channelSelection));
    else
        cues.shiftInserted(static_cast<double>(position) / rate(), static_cast<double>(source.length()) / source.rate(),
                           &source.cues);
    return true;
}

bool SoundDocument::mixClipboard(int64_t position, float volume, bool recordUndo)
{
    SoundDocument& board = context_.clipboard();
    // An empty clipboard mixes nothing and leaves lastError unchanged.
    if (board.links().empty())
        return false;
    double seconds = static_cast<double>(board.length()) / board.rate();
    // The clipboard's duration at this rate, rounded: 22050 frames at 22050 Hz is one second,
    // which is 44100 frames here at 44100 Hz.
    int64_t frames = static_cast<int64_t>(seconds * rate() + 0.5);
    RegionRef store = createStorage(frames, channels(), storageKind(), false);
    TrainMix train(board, *this, position, frames, volume);
    double start = static_cast<double>(position) / rate();
    train.setProgress(makeProgress("Mix", start, start + seconds));
    train.appendOwn(makeTransform<TransformWriter>(store.get()));
    if (runTrain(train))
        return false;

    if (recordUndo)
        this->recordUndo("Mix");
    // The length the train actually wrote, not the estimate in frames, decides the replaced range
    // and the selection.
    int64_t mixed = store->length();
    replaceRange(store.get(), position, position + mixed);
    setSelection(position, position + mixed);
    // Clipboard cues are added, shifted by the mix start in seconds, only when both channels were
    // mixed.
    if (!singleChannelSelected())
        for (int i = 0; i < board.cues.count; ++i) {
            Oap::CuePoint cue = *board.cues.Get(i);
            cue.position += start;
            cues.Add(&cue);
        }
    return true;
}

bool SoundDocument::crossfadeClipboard(double duration, int fadeOutCurve, int fadeInCurve, bool atEnd)
{
    SoundDocument& board = context_.clipboard();
    // The fade length in each sound's own frames: 0.5 s is 22050 frames here at 44100 Hz and 24000
    // frames of a 48000 Hz clipboard.
    int64_t frames = static_cast<int64_t>(duration * rate() + 0.5);
    int64_t skipped = static_cast<int64_t>(duration * board.rate() + 0.5);
    // The fade replaces frames of the selection and of the clipboard alike:
    // longer than either, it would drop or repeat audio.
    if (frames <= 0 || frames > selectionEnd - selectionStart || skipped > board.length())
        return false;
    RegionRef store = createStorage(frames, channels(), storageKind(), false);
    TrainCrossfade train(*this, board, frames, duration, fadeOutCurve, fadeInCurve, atEnd);
    train.setProgress(makeProgress("Crossfade", 0, duration));
    train.appendOwn(makeTransform<TransformWriter>(store.get()));
    if (runTrain(train))
        return false;

    // Taken before recordUndo, so restore also pops the undo step pushed here.
    Snapshot before = snapshot();
    recordUndo("Crossfade");
    stopReaders();
    SoundDocument rest(board);
    // The pasted rest brings no cues; the clipboard's cues are added once below, from where its
    // sound starts.
    rest.cues.clear();
    // Where the clipboard's sound begins once it is in.
    const int64_t placed = atEnd ? selectionEnd - frames : selectionStart;
    bool pasted;
    // At the end, the fade replaces the selection's last frames and the clipboard after its
    // skipped head follows it. At the start, the fade replaces the selection's first frames and
    // the clipboard minus its skipped tail goes in before it.
    if (atEnd) {
        VirtualStorage::replaceRange(store.get(), placed, placed + frames);
        rest.setSelection(std::min(skipped, rest.length()), rest.length());
        rest.trimToSelection(false);
        pasted = pasteAt(placed + frames, rest, false);
    } else {
        VirtualStorage::replaceRange(store.get(), placed, placed + frames);
        rest.setSelection(0, std::max<int64_t>(rest.length() - skipped, 0));
        rest.trimToSelection(false);
        pasted = pasteAt(placed, rest, false);
    }
    // An empty rest has nothing to paste, so its failed paste is no failure; otherwise the links,
    // selection, cues and undo list return to the snapshot.
    if (!pasted && rest.length() > 0) {
        restore(before);
        return false;
    }
    selectionStart = placed;
    // The selection covers the clipboard's whole sound as placed, fade included.
    selectionEnd = placed + framesOf(board);
    if (!singleChannelSelected())
        for (int i = 0; i < board.cues.count; ++i) {
            Oap::CuePoint cue = *board.cues.Get(i);
            cue.position += static_cast<double>(selectionStart) / rate();
            cues.Add(&cue);
        }
    return true;
}

int64_t SoundDocument::applyTrain(Train& train)
{
    // applyTrain records no undo step itself and calls train.run directly, so the train's
    // exceptions reach the caller.
    RegionRef store = createStorage(0, channels(), storageKind(), true);
    train.appendOwn(makeTransform<TransformWriter>(store.get()));
    train.run();
    int64_t oldEnd = selectionEnd;
    int64_t written = store->length();
    replaceRange(store.get(), selectionStart, selectionEnd);
    // Example: a selection from 1000 to 3000 replaced by 2500 frames grows by 500, so cues from
    // the old end on move 500 / rate seconds later; a shrink moves no cues.
    int64_t grown = written - (oldEnd - selectionStart);
    if (grown > 0)
        cues.shiftInserted(static_cast<double>(oldEnd) / rate(), static_cast<double>(grown) / rate());
    selectionEnd = selectionStart + written;
    return selectionEnd;
}

bool SoundDocument::applyEffect(const char* undoName, Train& train, double progressStart, double progressEnd,
                              Ofx::Transform* head)
{
    RegionRef store = createStorage(0, channels(), storageKind(), true);
    train.setProgress(makeProgress(undoName, progressStart, progressEnd));
    train.appendOwn(makeTransform<TransformWriter>(store.get()));
    if (runTrain(train))
        return false;

    recordUndo(undoName);
    stopReaders();
    // With a head transform, the replaced range ends where the head stands: its position in
    // seconds times its rate, rounded to a frame.
    if (head)
        selectionEnd = static_cast<int64_t>(head->position() * head->rate() + 0.5);
    int64_t written = store->length();
    int64_t oldEnd = selectionEnd;
    int64_t grown = written - (selectionEnd - selectionStart);
    // Both channels, or an unchanged length, take a plain replace.
    if (!singleChannelSelected() || grown == 0) {
        VirtualStorage::replaceRange(store.get(), selectionStart, selectionEnd);
        if (grown > 0)
            cues.shiftInserted(static_cast<double>(oldEnd) / rate(), static_cast<double>(grown) / rate());
    } else if (grown > 0) {
        VirtualStorage::replaceRange(store.get(), selectionStart, selectionEnd);
        deleteChannelRange(oldEnd, oldEnd + grown, otherChannel(channelSelection));
    } else {
        // One channel shrunk: the selected channel first loses -grown frames after the new end,
        // then the shortened range is replaced. For a selection from 0 to 1000 with 800 written,
        // frames 800 to 1000 of the channel go, then 0 to 800 is replaced.
        int64_t end = selectionStart + written;
        deleteChannelRange(end, end - grown, channelSelection);
        VirtualStorage::replaceRange(store.get(), selectionStart, end);
    }
    selectionEnd = selectionStart + written;
    return true;
}
