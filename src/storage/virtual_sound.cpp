/*
 * Builds VirtualSound on the edit list in VirtualStorage. It fills in the sound's defaults when
 * making stores, and keeps an optional overlay region, the recording in progress, behind a mutex.
 * Reader streams frames for one consumer: it caches a link and that link's start frame, and checks
 * the list's generation before each use, so any edit forces a fresh locate. Reads and peaks both
 * splice the overlay over the list: list frames before it, then the overlay's own frames, then
 * list frames after it.
 */
#include "storage/virtual_sound.h"

#include "storage/storage_context.h"

#include <algorithm>

VirtualSound::VirtualSound(StorageContext& storage, int channels, int rate, int storageKind)
    : storage_(storage), channels_(channels), rate_(rate), storageKind_(storageKind)
{
}

RegionRef VirtualSound::createStorage(int64_t length, int channels, int kind, bool growable) const
{
    // Example: createStorage(1000) on a stereo TempFileKind sound gives a stereo, growable
    // temporary-file store at the sound's rate.
    return ::createStorage(length, channels == -1 ? channels_ : channels, kind == DefaultKind ? storageKind_ : kind,
                           growable, rate_, storage_.temporaryFolder());
}

void VirtualSound::setOverlay(Region* overlay, int64_t position)
{
    std::lock_guard lock(overlayLock_);
    // The overlay takes a reference of its own, so the recording stays alive while readers use it.
    overlay_ = {RegionRef::share(overlay), position};
}

void VirtualSound::clearOverlay()
{
    std::lock_guard lock(overlayLock_);
    overlay_ = {};
}

int64_t VirtualSound::shownLength() const
{
    // A copy made under the lock; its reference keeps the region alive after the lock is released.
    Overlay shown = overlay();
    return shown.region ? std::max(length(), shown.position + shown.region->length()) : length();
}

VirtualSound::Overlay VirtualSound::overlay() const
{
    std::lock_guard lock(overlayLock_);
    return overlay_;
}

// Starts at the first link with linkStart_ 0 and the current generation, so the cache counts as
// fresh until the next edit.
VirtualSound::Reader::Reader(VirtualSound& sound)
    : sound_(sound), link_(sound.links_.begin()), generation_(sound.generation())
{
}

void VirtualSound::Reader::relocate(int64_t position)
{
    auto [link, start] = sound_.locate(position);
    link_ = link;
    linkStart_ = start;
    generation_ = sound_.generation();
}

int32_t VirtualSound::Reader::read(float* buffer, int64_t position, int32_t count)
{
    Overlay overlay = sound_.overlay();
    // Example: a 1000-frame list with a 500-frame overlay at 800 reads as 1300 frames long.
    const int64_t length
        = overlay.region ? std::max(sound_.length(), overlay.position + overlay.region->length()) : sound_.length();
    // Clamped to the frames left; a position at or past the end gives a count of 0.
    count = static_cast<int32_t>(std::clamp<int64_t>(length - position, 0, count));
    if (count == 0 || position < 0)
        return 0;

    if (overlay.region) {
        int64_t overlayEnd = overlay.position + overlay.region->length();
        if (position + count > overlay.position && overlayEnd >= position) {
            int channels = sound_.channels_;
            int32_t done = 0;
            // List frames before the overlay fill the head of the buffer. Offsets into the buffer
            // are frames times channels.
            if (position < overlay.position)
                done = readList(buffer, position, static_cast<int32_t>(overlay.position - position));
            done += overlay.region->read(buffer + static_cast<int64_t>(done) * channels,
                                         position + done - overlay.position, count - done);
            // If the overlay yields fewer frames than asked, the rest comes from the list.
            if (done < count)
                done += readList(buffer + static_cast<int64_t>(done) * channels, position + done, count - done);
            return done;
        }
    }
    return readList(buffer, position, count);
}

int32_t VirtualSound::Reader::readList(float* buffer, int64_t position, int32_t count)
{
    auto end = sound_.links_.end();
    // A changed generation, or a position outside the cached link, means the cached iterator may
    // be stale or wrong, so the link is located again.
    if (generation_ != sound_.generation() || link_ == end || position < linkStart_ ||
        position >= linkStart_ + link_->length())
        relocate(position);
    if (link_ == end)
        return 0;

    int channels = sound_.channels_;
    int32_t done = link_->region()->read(buffer, position - linkStart_, count);
    // A read that reaches a link's end continues at frame 0 of the next link. The cache moves
    // along with it, so the next sequential read starts in the right link.
    while (done < count) {
        int64_t next = linkStart_ + link_->length();
        if (++link_ == end)
            break;
        linkStart_ = next;
        int32_t got = link_->region()->read(buffer + static_cast<int64_t>(done) * channels, 0, count - done);
        // A link that yields nothing ends the read short instead of looping.
        if (got <= 0)
            break;
        done += got;
    }
    return done;
}

bool VirtualSound::Reader::peaks(int64_t start, int64_t end, FramePeaks& peaks, MissingSummaries& missing)
{
    start = std::max<int64_t>(start, 0);
    end = std::min(end, sound_.length());
    if (start >= end)
        return true;
    Overlay overlay = sound_.overlay();
    if (!overlay.region)
        return listPeaks(start, end, peaks, missing);
    // The recording shows in place of the list's frames it covers.
    const int64_t overlayEnd = overlay.position + overlay.region->length();
    // The list part before the overlay; an empty range answers true.
    bool ready = listPeaks(start, std::min(end, overlay.position), peaks, missing);
    const int64_t from = std::max(start, overlay.position), to = std::min(end, overlayEnd);
    if (from < to)
        ready &= overlay.region->peaks(from - overlay.position, to - from, peaks, missing);
    // The list part after the overlay. The &= does not short-circuit, so every part is asked even
    // after one reports a missing summary, and missing gathers every such region in one call.
    ready &= listPeaks(std::max(start, overlayEnd), end, peaks, missing);
    return ready;
}

bool VirtualSound::Reader::listPeaks(int64_t start, int64_t end, FramePeaks& peaks, MissingSummaries& missing)
{
    if (start >= end)
        return true;
    bool ready = true;
    // Peaks locate from the list each call rather than using the reader's cached link.
    auto [link, linkStart] = sound_.links_.locate(start);
    for (; link != sound_.links_.end() && linkStart < end; linkStart += link->length(), ++link) {
        const int64_t from = std::max(start, linkStart);
        const int64_t to = std::min(end, linkStart + link->length());
        ready &= link->region()->peaks(from - linkStart, to - from, peaks, missing);
    }
    return ready;
}
