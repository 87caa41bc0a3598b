// The edits that only rearrange links: no sample is read or written.
#include "document/sound_document.h"

#include "storage/region_mono_pair.h"
#include "storage/region_silence.h"

#include <algorithm>

namespace {

// Stereo from two mono regions, the given channel (1 left, 2 right) taken
// from `selected` and the other from `other`.
RegionRef joinChannels(int channel, Region* selected, Region* other, int64_t length)
{
    // Channel 1 puts selected on the left and any other value puts it on the right. Both regions
    // are read from offset 0 for length frames.
    return channel == 1 ? makeRegion<RegionMonoPair>(selected, 0, other, 0, length)
                        : makeRegion<RegionMonoPair>(other, 0, selected, 0, length);
}

int otherChannel(int channel)
{
    return channel == 1 ? 2 : 1;
}

} // namespace

void SoundDocument::setSelection(int64_t start, int64_t end)
{
    selectionStart = start;
    selectionEnd = end;
}

// Inserts the replacement before link and then erases link, so the new region takes link's place
// in the list. Callers that walk the list must take the next iterator before calling.
void SoundDocument::replaceLink(LinkIterator link, RegionRef replacement)
{
    links_.insert(link, RegionLink(std::move(replacement)));
    links_.erase(link);
    edited();
}

// Splitting at start and end first leaves every link wholly inside or wholly outside [start, end).
// With outside false the inside links are replaced, and with outside true the others are.
// replacement receives the link's region, its length and its document position.
void SoundDocument::replaceLinks(
    int64_t start, int64_t end, bool outside, const std::function<RegionRef(Region&, int64_t, int64_t)>& replacement)
{
    splitAt(start);
    splitAt(end);
    int64_t position = 0;
    for (auto link = links_.begin(); link != links_.end();) {
        int64_t length = link->length();
        bool inside = position >= start && position < end;
        // next is taken first because replaceLink erases the current link.
        auto next = std::next(link);
        if (inside != outside)
            replaceLink(link, replacement(*link->region(), length, position));
        link = next;
        position += length;
    }
}

// Inserts source's links in order from position, advancing by what insertRegion returns. With
// convertChannels each piece is made stereo for a stereo document and mono otherwise. Without it,
// the source regions are shared as they are.
void SoundDocument::insertLinksOf(const VirtualStorage& source, int64_t position, bool convertChannels)
{
    for (const RegionLink& link : source.links()) {
        Region* region = link.region();
        RegionRef piece = !convertChannels ? RegionRef::share(region)
                          : channels() == 2 ? region->monoToStereo(0, link.length())
                                            : region->stereoToMono(0, link.length());
        position += insertRegion(piece.get(), position);
    }
}

// Removes [start, end) from one channel only, keeping the length. The kept channel stays where it
// is, and the deleted channel's later frames move back by gap, with silence after them. For
// example, with length 100 and a range of 40–50, frames 40–99 take the kept channel's frames 40–99
// and the deleted channel's frames 50–99 followed by 10 silent frames.
void SoundDocument::deleteChannelRange(int64_t start, int64_t end, int channel)
{
    int64_t gap = end - start;
    int64_t oldLength = length();
    if (gap <= 0 || start >= oldLength)
        return;
    int deleted = channel - 1;
    int kept = 1 - deleted;
    splitAt(start);
    // This stereo silence of gap frames supplies the deleted channel past the old end. Offsets
    // into it run from 0 to gap − 1.
    RegionRef filler = makeRegion<RegionSilence>(gap, 2);
    // Rebuild the tail after the old end: the kept channel from where it was,
    // the deleted channel from `gap` frames later (silence past the end).
    for (int64_t position = start; position < oldLength;) {
        auto [keptLink, keptStart] = locate(position);
        int64_t keptOffset = position - keptStart;
        Region* movedRegion = filler.get();
        int64_t movedOffset = position + gap - oldLength;
        if (position + gap < oldLength) {
            auto [movedLink, movedStart] = locate(position + gap);
            movedRegion = movedLink->region();
            movedOffset = position + gap - movedStart;
        }
        // Each piece stops at the end of the kept link, of the moved region or of the old length,
        // so each view lies inside a single region.
        int64_t count = std::min({keptLink->length() - keptOffset, movedRegion->length() - movedOffset, oldLength - position});
        RegionRef keptView = keptLink->region()->channel(kept, keptOffset, count);
        RegionRef movedView = movedRegion->channel(deleted, movedOffset, count);
        RegionRef joined = joinChannels(channel, movedView.get(), keptView.get(), count);
        // Pieces are appended after oldLength, which locate is never asked about. Removing [start,
        // oldLength) afterwards leaves them in place of the old tail.
        insertRegion(joined.get(), length());
        position += count;
    }
    VirtualStorage::removeRange(start, oldLength);
}

void SoundDocument::deleteSelection(bool recordUndo)
{
    if (recordUndo)
        this->recordUndo("Delete");
    stopReaders();
    if (singleChannelSelected()) {
        deleteChannelRange(selectionStart, selectionEnd, channelSelection);
        return;
    }
    VirtualStorage::removeRange(selectionStart, selectionEnd);
    cues.shiftDeleted(static_cast<double>(selectionStart) / rate(), static_cast<double>(selectionEnd - selectionStart) / rate());
    selectionEnd = selectionStart;
}

int64_t SoundDocument::trimToSelection(bool recordUndo)
{
    if (recordUndo)
        this->recordUndo("Trim");
    stopReaders();
    int64_t start = selectionStart;
    int64_t end = selectionEnd;
    if (singleChannelSelected()) {
        int selected = channelSelection;
        // Trimming one channel silences the selected channel outside the selection and keeps the
        // other channel and the length.
        replaceLinks(start, end, true, [&](Region& region, int64_t length, int64_t) {
            RegionRef silence = makeRegion<RegionSilence>(length, 1);
            RegionRef other = region.channel(otherChannel(selected) - 1, 0, length);
            return joinChannels(selected, silence.get(), other.get(), length);
        });
        return start;
    }
    // The cue tail is dropped before the head, so end and the tail length are still in the old
    // timing. For example, in 10 s with 2–5 s selected, 5–10 s goes first, then 0–2 s, leaving 3 s
    // selected from 0.
    double seconds = rate();
    cues.shiftDeleted(end / seconds, (length() - end) / seconds);
    cues.shiftDeleted(0, start / seconds);
    cropRange(start, end);
    setSelection(0, end - start);
    return start;
}

void SoundDocument::copyToClipboard()
{
    SoundDocument& board = context_.clipboard();
    board.stopReaders();
    // The clipboard takes the whole document and is then cropped by trimToSelection.
    // channelSelection is reset first, so the crop takes the full-width path.
    board.copyFrom(*this);
    board.emptyUndoList();
    board.emptyRedoList();
    board.fileName.clear();
    board.channelSelection = -1;
    board.trimToSelection(false);
    // With one channel selected, each clipboard link becomes a mono view of that channel, and the
    // clipboard becomes mono.
    if (singleChannelSelected()) {
        int ch = channelSelection - 1;
        for (auto link = board.links_.begin(); link != board.links_.end();) {
            auto next = std::next(link);
            board.replaceLink(link, link->region()->channel(ch, 0, link->length()));
            link = next;
        }
        board.channels_ = 1;
    }
}

void SoundDocument::cutToClipboard(bool recordUndo)
{
    copyToClipboard();
    deleteSelection(recordUndo);
    // deleteSelection recorded the step as Delete, so it is renamed to show Cut.
    if (recordUndo)
        renameNewestUndo("Cut");
}

bool SoundDocument::pasteAt(int64_t position, SoundDocument& source, bool recordUndo)
{
    // An empty source changes nothing and returns false. A source at another rate goes through
    // pasteConverted.
    if (source.links().empty())
        return false;
    if (source.rate() != rate())
        return pasteConverted(position, source, recordUndo);
    // Links are shared unchanged only when neither side has a channel selected and the channel
    // counts match; otherwise each piece is converted.
    bool plain = !singleChannelSelected() && source.channelSelection == -1 && source.channels() == channels();
    if (recordUndo)
        this->recordUndo("Paste");
    stopReaders();
    insertLinksOf(source, position, !plain);
    setSelection(position, position + source.length());
    // Pasting into one channel inserts into both, then deletes the pasted range from the other
    // channel. That moves the other channel's frames back and leaves silence at its end; the cues
    // stay where they are.
    if (singleChannelSelected())
        deleteChannelRange(position, position + source.length(), otherChannel(channelSelection));
    else
        cues.shiftInserted(static_cast<double>(position) / rate(), static_cast<double>(source.length()) / source.rate(),
                           &source.cues);
    return true;
}

bool SoundDocument::replaceSelection(bool recordUndo)
{
    // The snapshot lets a failed paste, such as from an empty clipboard, undo the deletion as
    // well.
    Snapshot before = snapshot();
    if (recordUndo)
        this->recordUndo("Replace");
    int64_t selected = selectionEnd - selectionStart;
    deleteSelection(false);
    if (!pasteAt(selectionStart, context_.clipboard(), false)) {
        restore(before);
        return false;
    }
    if (singleChannelSelected()) {
        // Both channel-only steps left this many frames of silence at the end.
        int64_t silent = std::min(selected, framesOf(context_.clipboard()));
        VirtualStorage::removeRange(length() - silent, length());
    }
    return true;
}

bool SoundDocument::overwriteAt(bool recordUndo)
{
    Snapshot before = snapshot();
    if (recordUndo)
        this->recordUndo("Overwrite");
    selectionEnd = std::min(selectionStart + framesOf(context_.clipboard()), length());
    if (!replaceSelection(false)) {
        restore(before);
        return false;
    }
    return true;
}

void SoundDocument::replaceRange(Region* region, int64_t start, int64_t end, const char* undoName)
{
    if (undoName)
        recordUndo(undoName);
    stopReaders();
    VirtualStorage::replaceRange(region, start, end);
}

void SoundDocument::overwriteChannel(Region* mono, int64_t position, int channel, const char* undoName)
{
    if (undoName)
        recordUndo(undoName);
    stopReaders();
    // mono is cut off at the document's end. Each link in range gets the part of mono at its own
    // offset from position, beside that link's other channel.
    int64_t end = std::min(position + mono->length(), length());
    replaceLinks(position, end, false, [&](Region& region, int64_t length, int64_t at) {
        RegionRef selected = mono->part(at - position, length);
        RegionRef other = region.channel(otherChannel(channel) - 1, 0, length);
        return joinChannels(channel, selected.get(), other.get(), length);
    });
}

void SoundDocument::insertSilence(int64_t frames, bool recordUndo)
{
    if (frames <= 0)
        return;
    if (recordUndo)
        this->recordUndo("Insert Silence");
    stopReaders();
    int64_t start = selectionStart;
    RegionRef silence = makeRegion<RegionSilence>(frames, channels());
    insertRegion(silence.get(), start);
    // For one channel, the inserted silence is deleted again from the other channel. That channel
    // keeps its frames and gains silence at its end.
    if (singleChannelSelected())
        deleteChannelRange(start, start + frames, otherChannel(channelSelection));
    else
        cues.shiftInserted(static_cast<double>(start) / rate(), static_cast<double>(frames) / rate());
    setSelection(start, start + frames);
}

void SoundDocument::muteSelection(bool recordUndo)
{
    if (recordUndo)
        this->recordUndo("Silence");
    stopReaders();
    int64_t count = selectionEnd - selectionStart;
    if (count <= 0)
        return;
    if (singleChannelSelected()) {
        RegionRef silence = makeRegion<RegionSilence>(count, 1);
        overwriteChannel(silence.get(), selectionStart, channelSelection);
        return;
    }
    RegionRef silence = makeRegion<RegionSilence>(count, channels());
    VirtualStorage::replaceRange(silence.get(), selectionStart, selectionEnd);
}
